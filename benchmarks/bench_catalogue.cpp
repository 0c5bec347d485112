// Parsing the server catalogue: 5,000 servers with 3 endpoints each, from the body text to the
// records, every log line written to a real log file. Target: under 100 ms on one core for the
// whole way from the text.
#include "core/json.h"
#include "core/logger.h"
#include "platform/clock.h"
#include "services/api_client.h"
#include "services/server_repository.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace morvane;

namespace {

QString catalogueBody(int serverCount) {
    static const char* const countries[] = {"Singapore", "Thailand", "Japan", "United States", "Germany"};
    Json servers = Json::array();
    for (int i = 0; i < serverCount; ++i) {
        Json endpoints = Json::array();
        for (int e = 0; e < 3; ++e) {
            endpoints.push_back(
                {{"label", "Endpoint " + std::to_string(e)},
                 {"protocol", "vless"},
                 {"host", "s" + std::to_string(i) + ".example.net"},
                 {"ip", "203.0.113." + std::to_string(i % 250)},
                 {"port", 443 + e},
                 {"uuid", "3f6c1a52-0d7e-4b8a-9c61-" + std::to_string(100000000000 + i)},
                 {"flow", "xtls-rprx-vision"},
                 {"network", "tcp"},
                 {"security", "reality"},
                 {"sni", "www.example.com"},
                 {"public_key", "Zm9vYmFyYmF6cXV4cXV1eGNvcmdlZ3JhdWx0Z2FycGx5d2FsZG8"},
                 {"short_id", "6ba85179e30d4fc2"},
                 {"fingerprint", "chrome"},
                 {"fragment", {{"enabled", e == 0}, {"length", "80-250"}, {"interval", "10-100"}}},
                 {"is_active", e != 2},
                 {"priority_order", 3 - e}});
        }
        servers.push_back({{"id", i},
                           {"server_name", "Server " + std::to_string(i)},
                           {"country", countries[i % 5]},
                           {"region", "Asia"},
                           {"host", "s" + std::to_string(i) + ".example.net"},
                           {"ip", "203.0.113." + std::to_string(i % 250)},
                           {"is_premium", i % 3 == 0},
                           {"vpn_types", {"vless"}},
                           {"ports", {443, 8443, "2053"}},
                           {"priority_order", i % 10},
                           {"status", "ACTIVE"},
                           {"load_percent", i % 100},
                           {"online_users", i % 700},
                           {"health_status", "healthy"},
                           {"endpoints", std::move(endpoints)}});
    }
    return dumpJson(Json{{"success", true}, {"servers", std::move(servers)}});
}

// A logger writing to a real log file in a temporary folder.
struct LogFile {
    QTemporaryDir dir;
    SystemClock clock;
    Logger logger{clock};

    bool open(benchmark::State& state) {
        if (logger.openFile(dir.filePath(QStringLiteral("logs/morvane-vpn.log"))))
            return true;
        state.SkipWithError("cannot open the log file");
        return false;
    }
};

// From the decoded body to the records, with every log line in the log file.
void BM_ParseCatalogueWithLogFile(benchmark::State& state) {
    const Json body = ApiClient::decodeStrict(catalogueBody(int(state.range(0))));
    LogFile log;
    if (!log.open(state))
        return;
    Logger& logger = log.logger;
    for (auto _ : state) {
        QList<VpnServer> servers = ServerRepository::parseCatalogue(body, logger);
        benchmark::DoNotOptimize(servers);
    }
}
BENCHMARK(BM_ParseCatalogueWithLogFile)->Arg(5000)->Unit(benchmark::kMillisecond);

// The whole way from the body text, JSON reading included: the target.
void BM_DecodeAndParseCatalogueWithLogFile(benchmark::State& state) {
    const QString body = catalogueBody(int(state.range(0)));
    LogFile log;
    if (!log.open(state))
        return;
    Logger& logger = log.logger;
    for (auto _ : state) {
        QList<VpnServer> servers = ServerRepository::parseCatalogue(body, logger);
        benchmark::DoNotOptimize(servers);
    }
}
BENCHMARK(BM_DecodeAndParseCatalogueWithLogFile)->Arg(5000)->Unit(benchmark::kMillisecond);

// The same through the general reader (a whole JSON document first), as the client did before.
void BM_DecodeAndParseCatalogueGeneralReader(benchmark::State& state) {
    const QString body = catalogueBody(int(state.range(0)));
    LogFile log;
    if (!log.open(state))
        return;
    Logger& logger = log.logger;
    for (auto _ : state) {
        QList<VpnServer> servers = ServerRepository::parseCatalogue(ApiClient::decodeStrict(body), logger);
        benchmark::DoNotOptimize(servers);
    }
}
BENCHMARK(BM_DecodeAndParseCatalogueGeneralReader)->Arg(5000)->Unit(benchmark::kMillisecond);

// What a streaming (SAX) reader over the general reader's tokenizer could at best reach: the
// tokenizing alone, with a handler that keeps nothing.
struct DiscardingHandler : nlohmann::json_sax<Json> {
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return true; }
    bool key(string_t&) override { return true; }
    bool end_object() override { return true; }
    bool start_array(std::size_t) override { return true; }
    bool end_array() override { return true; }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }
};

void BM_TokenizeCatalogueOnly(benchmark::State& state) {
    const QString body = catalogueBody(int(state.range(0)));
    for (auto _ : state) {
        const QByteArray utf8 = body.toUtf8();
        DiscardingHandler handler;
        benchmark::DoNotOptimize(Json::sax_parse(utf8.constData(), utf8.constData() + utf8.size(), &handler));
    }
}
BENCHMARK(BM_TokenizeCatalogueOnly)->Arg(5000)->Unit(benchmark::kMillisecond);

// The JSON reading alone (8 MB of text).
void BM_DecodeCatalogue(benchmark::State& state) {
    const QString body = catalogueBody(int(state.range(0)));
    for (auto _ : state) {
        Json json = ApiClient::decodeStrict(body);
        benchmark::DoNotOptimize(json);
    }
    state.SetBytesProcessed(qint64(state.iterations()) * body.toUtf8().size());
}
BENCHMARK(BM_DecodeCatalogue)->Arg(5000)->Unit(benchmark::kMillisecond);

// The log lines alone: as many as the catalogue writes (5 a server).
void BM_LogLines(benchmark::State& state) {
    LogFile log;
    if (!log.open(state))
        return;
    Logger& logger = log.logger;
    const QString line = QStringLiteral("ENDPOINT PARSE: Endpoint 0 protocol=vless "
                                        "host=s1234.example.net:443 active=true priority=3 fragment=true");
    for (auto _ : state)
        for (int i = 0; i < state.range(0); ++i)
            logger.log(line);
}
BENCHMARK(BM_LogLines)->Arg(25000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
