// What saving preferences costs the event loop, on the disk the build is on (where a data folder
// would be, not a memory-backed /tmp). A save happens on the event loop; rewriting the file waits
// for the disk.
#include "platform/preferences.h"
#include "bench_support.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace morvane;

namespace {

// A signed-in user's preferences after a few sessions: identity, the selected server, the read
// notifications.
struct Rig {
    QTemporaryDir dir{QCoreApplication::applicationDirPath() + QStringLiteral("/bench-preferences-XXXXXX")};
    IniPreferences preferences{dir.filePath(QStringLiteral("preferences.ini"))};

    Rig() {
        QStringList readKeys;
        for (int i = 0; i < 40; ++i)
            readKeys.append(QStringLiteral("id:%1").arg(1000 + i));
        preferences.setString(QStringLiteral("auth_type"), QStringLiteral("user"));
        preferences.setInt(QStringLiteral("user_id"), 42);
        preferences.setString(QStringLiteral("email"), QStringLiteral("mya@example.com"));
        preferences.setString(QStringLiteral("full_name"), QStringLiteral("Mya Mya"));
        preferences.setString(QStringLiteral("device_id"),
                              QStringLiteral("d7c4a0b2-61f3-4e8a-9c55-0a1b2c3d4e5f"));
        preferences.setStringList(QStringLiteral("read_notification_keys_user_42"), readKeys);
        selectServer(1);
        preferences.flush();
    }

    // What choosing a server writes (the selected server, then the last connected one).
    void selectServer(qint64 id) {
        preferences.setInt(QStringLiteral("server_id"), id);
        preferences.setString(QStringLiteral("server_name"), QStringLiteral("Singapore %1").arg(id));
        preferences.setString(QStringLiteral("server_country"), QStringLiteral("Singapore"));
        preferences.setString(QStringLiteral("server_flag"), QStringLiteral("🇸🇬"));
        preferences.setString(QStringLiteral("server_host"), QStringLiteral("sg%1.example.test").arg(id));
        preferences.setString(QStringLiteral("server_ip"), QStringLiteral("203.0.113.%1").arg(id % 250));
        preferences.setBool(QStringLiteral("server_premium"), id % 2 == 0);
        preferences.setStringList(QStringLiteral("server_vpn_types"), {QStringLiteral("vless")});
        preferences.setStringList(QStringLiteral("server_ports"),
                                  {QStringLiteral("443"), QStringLiteral("8443")});
        preferences.setString(QStringLiteral("server_ping"), QStringLiteral("%1 ms").arg(id % 300));
        preferences.setInt(QStringLiteral("last_connected_server_id"), id);
        preferences.setString(QStringLiteral("last_connected_region"), QStringLiteral("Asia"));
    }
};

// One key saved, as the event loop pays for it when it happens.
void BM_SaveOneKey(benchmark::State& state) {
    Rig rig;
    qint64 value = 0;
    for (auto _ : state)
        rig.preferences.setInt(QStringLiteral("connect_started_at"), 1767225600000 + ++value);
    rig.preferences.flush();
}
BENCHMARK(BM_SaveOneKey)->UseRealTime()->Unit(benchmark::kMicrosecond);

// A server choice (12 keys) until it is in the file: every save, then the file written.
void BM_SaveServerChoiceToDisk(benchmark::State& state) {
    Rig rig;
    qint64 id = 1;
    for (auto _ : state) {
        rig.selectServer(++id);
        rig.preferences.flush();
    }
}
BENCHMARK(BM_SaveServerChoiceToDisk)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    return morvane::bench::runBenchmarks(argc, argv);
}
