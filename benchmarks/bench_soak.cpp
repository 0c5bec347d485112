// A day of use, in virtual time: the real window drawn offscreen over the screenshot tool's
// services (the demo service in this process with a 5,000-server catalogue, the engine, the
// traffic counters and the TCP connects played by doubles), through 24 virtual hours. Every ten
// minutes a connect by the power button and, five minutes later, its disconnect; every minute a
// latency measurement; the plan, the settings and the notifications on the application's own
// timers; the notifications, settings and plans pages opened and closed every ten minutes, the
// servers tab shown every hour; the log written to a real file.
//   Targets: after the first hour the process's resident memory grows by at most 5 MiB; the log
//   stays within its rotation. Each virtual hour's resident size is a counter (rss_h<N>_MiB), and
//   beside it the heap the allocator has handed out (heap_in_use_h<N>_MiB).
#include "demo_client.h"
#include "ui/app/vpn_app_state.h"
#include "ui/navigator.h"
#include "ui/screens/home/home_screen_state.h"
#include "ui/screens/home/home_tab_state.h"
#include "ui/screens/servers/servers_screen_state.h"
#include "ui/screens/splash/splash_screen_state.h"
#include "bench_support.h"

#include <QDir>
#include <QDirIterator>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>
#include <benchmark/benchmark.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

Q_IMPORT_QML_PLUGIN(MorvanePlugin)

using namespace morvane;
using namespace morvane::test;

namespace {

constexpr int kCatalogueServers = 5000;

// What the allocator has handed out and not had back (glibc); -1 elsewhere.
double heapInUseMiB() {
#ifdef __GLIBC__
    return double(mallinfo2().uordblks) / (1024.0 * 1024.0);
#else
    return -1;
#endif
}

using morvane::bench::residentMiB;

// The resident size once the allocator has handed its free pages back (glibc): what stays in use,
// without the room an allocator keeps after a short peak such as the catalogue's read.
double trimmedResidentMiB() {
#ifdef __GLIBC__
    malloc_trim(0);
#endif
    return residentMiB();
}

struct LogFiles {
    qint64 bytes = 0;
    int files = 0;
};

LogFiles logFiles(const QString& folder) {
    LogFiles out;
    for (QDirIterator it(folder, QDir::Files); it.hasNext();) {
        it.next();
        out.bytes += it.fileInfo().size();
        ++out.files;
    }
    return out;
}

class DayOfUse {
public:
    DayOfUse() : m_client(options()) {}

    bool start() {
        bool signedIn = false;
        QCoro::connect(m_client.auth->login(m_client.demo.demoEmail(), QStringLiteral("soak-only")), qApp,
                       [&] { signedIn = true; });
        if (!wait([&] { return signedIn && m_client.auth->isRegisteredUser(); }))
            return fail("could not sign in to the demo service");
        // Every endpoint answers the latency check in 40 ms.
        m_client.connector.setDefault(FakeTcpConnector::Outcome::connectAfter(40ms));
        m_client.controller->init();
        UiContext::prepareEngine(m_engine);
        m_engine.load(QUrl(QStringLiteral("qrc:/Morvane/Main.qml")));
        m_window = m_engine.rootObjects().isEmpty()
                       ? nullptr
                       : qobject_cast<QQuickWindow*>(m_engine.rootObjects().first());
        if (!m_window)
            return fail("the window did not load");
        m_window->resize(420, 760);
        m_window->show();
        m_client.ui->splash()->start();
        m_client.ui->app()->start();
        advance(1400ms);
        return wait([&] {
                   return m_client.ui->navigator()->depth() == 0 && !m_client.forceUpdate->updateBlocked();
               }) ||
               fail("the home screen did not come");
    }

    // One virtual minute of use.
    bool minute(int index) {
        const int step = index % 10;
        HomeTabState& home = *m_client.ui->homeTab();
        VpnController& vpn = *m_client.controller;
        if (step == 0 && !vpn.isConnected()) {
            home.handleTap();
            if (!wait([&] { return vpn.isConnecting() || vpn.isConnected(); }))
                return fail("the power button did not start a connect");
            for (int i = 0; i < 20 && !(vpn.isConnected() && vpn.activeSessionId()); ++i)
                advance(1s);
            if (!vpn.isConnected())
                return fail(qPrintable(QStringLiteral("no connection: ") + vpn.statusMessage()));
        } else if (step == 5 && vpn.isConnected()) {
            home.handleTap();
            for (int i = 0; i < 20 && (vpn.isConnected() || home.busy()); ++i)
                advance(1s);
            if (vpn.isConnected())
                return fail("the power button did not disconnect");
        } else if (step == 2 || step == 3 || step == 7) {
            Navigator& navigator = *m_client.ui->navigator();
            const Navigator::Page page = step == 2   ? Navigator::Page::Notifications
                                         : step == 3 ? Navigator::Page::Settings
                                                     : Navigator::Page::Plans;
            const QPointer<QObject> state = navigator.open(page);
            advance(2s);
            navigator.back();
            // The page leaves after its closing transition, which runs in real time as a user sees it.
            if (!wait([&] { return state.isNull(); }))
                return fail("a closed page stayed");
        } else if (step == 8 && index % 60 == 8) {
            m_client.ui->home()->setTab(HomeScreenState::ServersTab);
            for (int i = 0; i < 30 && m_client.ui->servers()->phase() != ServersScreenState::Phase::Loaded;
                 ++i)
                advance(1s);
            advance(10s); // the latencies of the whole catalogue come in
            m_client.ui->home()->setTab(HomeScreenState::HomeTab);
        }
        // The latency of the chosen server, as a home screen that shows it measures it.
        QCoro::connect(m_client.latency->measureMilliseconds(selectedServer()), qApp,
                       [](std::optional<int>) {});
        const qint64 minuteEnd = m_minuteStart + 60'000;
        while (m_client.clock.nowMs() < minuteEnd)
            advance(1s);
        m_minuteStart = minuteEnd;
        return true;
    }

    // Draws a frame, as the window does while it is shown.
    void frame() {
        m_window->grabWindow();
        settle();
    }

    QString logFolder() const { return m_client.dir.filePath(QStringLiteral("logs")); }
    const QString& failure() const { return m_failure; }

private:
    static demo::DemoOptions options() {
        demo::DemoOptions out;
        out.demoPassword = QStringLiteral("soak-only");
        out.extraServers = kCatalogueServers - 6;
        return out;
    }

    VpnServer selectedServer() const {
        VpnServer server;
        server.serverName = m_client.controller->selectedServerName();
        VpnEndpoint endpoint;
        endpoint.host = QStringLiteral("127.0.0.1");
        endpoint.port = 9;
        server.endpoints = {endpoint};
        return server;
    }

    // Virtual time moves on only once the in-process service has answered what is in flight, so a
    // request's time-out never runs ahead of its answer.
    void advance(milliseconds by) {
        m_client.clock.advance(by);
        settle();
    }
    // Outside a running event loop, what was handed to deleteLater (every answered reply) goes
    // only when asked for: delivered here as the window's event loop does after each pass.
    void settle() {
        QCoreApplication::processEvents();
        if (!QTest::qWaitFor([&] { return m_client.api->requestsInFlight() == 0; }, 10000))
            m_failure = QStringLiteral("requests still in flight after 10 s");
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    bool wait(const std::function<bool()>& condition) { return QTest::qWaitFor(condition, 20000); }
    bool fail(const QString& why) {
        m_failure = why;
        return false;
    }

    Client m_client;
    QQmlApplicationEngine m_engine;
    QQuickWindow* m_window = nullptr;
    qint64 m_minuteStart = 0;
    QString m_failure;
};

void BM_DayOfUse(benchmark::State& state) {
    const int hours = int(state.range(0));
    for (auto _ : state) {
        DayOfUse day;
        if (!day.start()) {
            state.SkipWithError(qPrintable(day.failure()));
            return;
        }
        std::vector<double> hourly;
        std::vector<double> live{heapInUseMiB()};
        hourly.push_back(residentMiB());
        std::vector<double> trimmed{trimmedResidentMiB()};
        qint64 mostLog = 0;
        int mostLogFiles = 0;
        for (int minute = 0; minute < hours * 60; ++minute) {
            if (!day.minute(minute)) {
                state.SkipWithError(qPrintable(day.failure()));
                return;
            }
            if (minute % 60 == 59) {
                day.frame();
                hourly.push_back(residentMiB());
                live.push_back(heapInUseMiB());
                trimmed.push_back(trimmedResidentMiB());
                const LogFiles log = logFiles(day.logFolder());
                mostLog = std::max(mostLog, log.bytes);
                mostLogFiles = std::max(mostLogFiles, log.files);
            }
        }
        for (size_t h = 0; h < hourly.size(); ++h) {
            state.counters["rss_h" + std::to_string(h) + "_MiB"] = hourly[h];
            state.counters["heap_in_use_h" + std::to_string(h) + "_MiB"] = live[h];
            state.counters["rss_trimmed_h" + std::to_string(h) + "_MiB"] = trimmed[h];
        }
        const double afterFirstHour = hourly.size() > 1 ? hourly[1] : hourly[0];
        const double most = *std::max_element(hourly.begin() + (hourly.size() > 1 ? 1 : 0), hourly.end());
        state.counters["rss_growth_after_first_hour_MiB"] = most - afterFirstHour;
        state.counters["rss_end_growth_after_first_hour_MiB"] = hourly.back() - afterFirstHour;
        const double trimmedAfterFirstHour = trimmed.size() > 1 ? trimmed[1] : trimmed[0];
        state.counters["rss_trimmed_growth_after_first_hour_MiB"] =
            *std::max_element(trimmed.begin() + (trimmed.size() > 1 ? 1 : 0), trimmed.end()) -
            trimmedAfterFirstHour;
        state.counters["log_most_MiB"] = double(mostLog) / (1024.0 * 1024.0);
        state.counters["log_bound_MiB"] =
            double((Logger::kRotatedFiles + 1) * Logger::kMaxFileBytes) / (1024.0 * 1024.0);
        state.counters["log_files_most"] = mostLogFiles;
    }
}
BENCHMARK(BM_DayOfUse)->Arg(24)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv) {
    morvane::bench::useOffscreenSoftwareQuick();
    QGuiApplication app(argc, argv);
    return morvane::bench::runBenchmarks(argc, argv);
}
