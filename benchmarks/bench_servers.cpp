// The servers tab with a 5,000-server catalogue, as the real screen in an offscreen window over
// the services of the window tests (fake backend on loopback, virtual clock, scripted TCP
// connects). Times are the GUI thread's own CPU time (its event-loop work: the in-process backend
// answering, reading and parsing the catalogue, the model and its sort, the delegates, one
// rendered frame); the wall time is a counter beside it.
//   Catalogue to a shown list: target under 150 ms; beside it the tab's own part (the catalogue
//   already cached, from the screen's creation) and the repository's part alone (fetch and parse,
//   no screen).
//   5,000 latency answers applied: target under 200 ms in total, each answer a row move. The
//   answers are handed to the tab as its checks hand them (the virtual clock that runs the checks
//   in the tests costs far more than the tab and is left out).
//   Delegates: only the visible rows have one, whatever the catalogue's size.
#include "ui/screens/servers/servers_screen_state.h"
#include "ui_fixture.h"
#include "bench_support.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <benchmark/benchmark.h>
#include <ctime>

Q_IMPORT_QML_PLUGIN(MorvanePlugin)

using namespace morvane;
using namespace morvane::test;

namespace {

double threadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

using morvane::bench::residentKiB;

Json catalogue(int count) {
    static const char* const countries[] = {"Singapore", "Thailand", "Japan", "United States", "Germany"};
    Json servers = Json::array();
    for (int i = 1; i <= count; ++i) {
        Json s =
            ControllerFixture::server(i, QStringLiteral("Server %1").arg(i), QLatin1String(countries[i % 5]));
        s["load_percent"] = i % 100;
        s["priority_order"] = i % 10;
        s["is_premium"] = i % 3 == 0;
        servers.push_back(std::move(s));
    }
    return servers;
}

// The services, the servers tab in a 420 x 760 window, and a catalogue of `count` servers. The
// latency checks start but never answer by themselves (virtual time stands still): a benchmark
// hands the answers in.
struct Bench {
    UiFixture f;
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    QQuickItem* list = nullptr;
    ServersScreenState& state = *f.ui.servers();

    // The screen starts loading as soon as it is created; with `held`, the backend keeps the
    // catalogue until releaseHeld(), so that a benchmark can time the load from the answer on.
    explicit Bench(int count, bool held = false, bool withWindow = true) {
        Json body = {{"success", true}};
        body["servers"] = catalogue(count);
        f.backend.on("GET", QStringLiteral("/app/servers"),
                     held ? FakeResponse::heldUntilReleased(FakeResponse::json(body)) : FakeResponse::json(body));
        if (withWindow)
            open();
    }

    // Creates the window with the screen, which starts loading at once.
    void open() {
        UiContext::prepareEngine(engine);
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Morvane\nWindow { width: 420; height: 760; visible: true\n"
                          "ServersScreen { anchors.fill: parent } }",
                          QUrl(QStringLiteral("qrc:/bench/ServersBench.qml")));
        window.reset(qobject_cast<QQuickWindow*>(component.create()));
        if (!window) {
            qWarning() << component.errors();
            return;
        }
        list = findList(window->contentItem());
    }

    static QQuickItem* findList(QQuickItem* item) {
        if (item->objectName() == QStringLiteral("serverList"))
            return item;
        for (QQuickItem* child : item->childItems()) {
            if (QQuickItem* found = findList(child))
                return found;
        }
        return nullptr;
    }

    bool loaded(int count) {
        return QTest::qWaitFor(
            [&] {
                return state.phase() == ServersScreenState::Phase::Loaded &&
                       list->property("count").toInt() == count;
            },
            30000);
    }
    // Draws one frame of the window.
    bool frame() {
        QSignalSpy swapped(window.get(), &QQuickWindow::frameSwapped);
        window->update();
        return swapped.wait(5000);
    }
    // Draws frames until the list has made every card it shows (a list that has just become
    // visible may size itself, and add cards, a frame later).
    bool framesUntilSettled() {
        for (int cards = -1; cards != delegates();) {
            cards = delegates();
            if (!frame())
                return false;
        }
        return true;
    }
    // The server cards that exist now.
    int delegates() const {
        auto* content = list->property("contentItem").value<QQuickItem*>();
        int cards = 0;
        for (QQuickItem* child : content->childItems())
            cards += child->objectName().startsWith(QStringLiteral("serverCard"));
        return cards;
    }
};

// Answers for every server, "<5..300> ms", in random order.
std::vector<std::pair<qint64, QString>> latencyAnswers(int count, QRandomGenerator& random) {
    std::vector<std::pair<qint64, QString>> answers;
    for (int id = 1; id <= count; ++id)
        answers.emplace_back(id, QStringLiteral("%1 ms").arg(5 + random.bounded(296)));
    std::shuffle(answers.begin(), answers.end(), random);
    return answers;
}

void BM_CatalogueToShownList(benchmark::State& state) {
    const int count = int(state.range(0));
    double wallMs = 0;
    int delegates = 0;
    for (auto _ : state) {
        // A new window and services each time, so the catalogue is not cached. The screen has asked
        // for it on its creation; the time runs from the backend's answer to the drawn list.
        Bench bench(count, true);
        if (!bench.list || !bench.frame() ||
            !QTest::qWaitFor([&] { return bench.f.backend.heldCount() == 1; }, 30000)) {
            state.SkipWithError("the screen did not load");
            return;
        }
        QElapsedTimer wall;
        wall.start();
        const double cpu = threadCpuSeconds();
        bench.f.backend.releaseHeld();
        if (!bench.loaded(count) || !bench.framesUntilSettled()) {
            state.SkipWithError("the list did not load");
            return;
        }
        state.SetIterationTime(threadCpuSeconds() - cpu);
        wallMs += wall.nsecsElapsed() / 1e6;
        delegates = bench.delegates();
    }
    state.counters["wall_ms"] = benchmark::Counter(wallMs, benchmark::Counter::kAvgIterations);
    state.counters["delegates"] = delegates;
}
BENCHMARK(BM_CatalogueToShownList)->Arg(5000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The tab's own part: the catalogue already in the repository's cache, from the screen's creation
// to the frame that shows the list (the screen's objects, model, sort, 5,000 latency checks asked
// for, delegates, drawing).
void BM_CachedCatalogueToShownList(benchmark::State& state) {
    const int count = int(state.range(0));
    double wallMs = 0;
    int delegates = 0, measuring = 0;
    for (auto _ : state) {
        Bench bench(count, false, false);
        bool cached = false;
        QCoro::connect(bench.f.servers.getServers(), qApp, [&](const QList<VpnServer>&) { cached = true; });
        if (!QTest::qWaitFor([&] { return cached; }, 30000)) {
            state.SkipWithError("no catalogue");
            return;
        }
        const int requests = bench.f.backend.count("GET", QStringLiteral("/app/servers"));
        QElapsedTimer wall;
        wall.start();
        const double cpu = threadCpuSeconds();
        bench.open();
        if (!bench.list || !bench.loaded(count) || !bench.framesUntilSettled()) {
            state.SkipWithError("the list did not load");
            return;
        }
        state.SetIterationTime(threadCpuSeconds() - cpu);
        wallMs += wall.nsecsElapsed() / 1e6;
        if (bench.f.backend.count("GET", QStringLiteral("/app/servers")) != requests) {
            state.SkipWithError("the screen fetched the catalogue again");
            return;
        }
        delegates = bench.delegates();
        measuring = bench.f.latency.running();
    }
    state.counters["wall_ms"] = benchmark::Counter(wallMs, benchmark::Counter::kAvgIterations);
    state.counters["delegates"] = delegates;
    state.counters["measuring"] = measuring;
}
BENCHMARK(BM_CachedCatalogueToShownList)
    ->Arg(5000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// The yardstick: the same catalogue fetched and parsed by the repository alone, no screen.
void BM_CatalogueFetchOnly(benchmark::State& state) {
    const int count = int(state.range(0));
    for (auto _ : state) {
        Bench bench(count, false, false); // no screen, whose own load would run beside this one
        const double cpu = threadCpuSeconds();
        bool done = false;
        QCoro::connect(bench.f.servers.getServers(), qApp, [&](const QList<VpnServer>&) { done = true; });
        if (!QTest::qWaitFor([&] { return done; }, 30000)) {
            state.SkipWithError("no catalogue");
            return;
        }
        state.SetIterationTime(threadCpuSeconds() - cpu);
    }
}
BENCHMARK(BM_CatalogueFetchOnly)->Arg(5000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_LatencyAnswers(benchmark::State& state) {
    const int count = int(state.range(0));
    QRandomGenerator random(11);
    double wallMs = 0;
    qint64 moves = 0, resets = 0;
    for (auto _ : state) {
        Bench bench(count);
        bench.state.start();
        if (!bench.list || !bench.loaded(count) || !bench.frame()) {
            state.SkipWithError("the list did not load");
            return;
        }
        QAbstractItemModel* shown = bench.state.servers();
        moves = resets = 0;
        QObject::connect(shown, &QAbstractItemModel::rowsMoved, [&] { ++moves; });
        QObject::connect(shown, &QAbstractItemModel::modelReset, [&] { ++resets; });
        QObject::connect(shown, &QAbstractItemModel::layoutChanged, [&] { ++resets; });
        const auto answers = latencyAnswers(count, random);
        QElapsedTimer wall;
        wall.start();
        const double cpu = threadCpuSeconds();
        for (const auto& [id, text] : answers)
            bench.state.applyLatency(id, text);
        if (!bench.frame()) {
            state.SkipWithError("no frame");
            return;
        }
        state.SetIterationTime(threadCpuSeconds() - cpu);
        wallMs += wall.nsecsElapsed() / 1e6;
    }
    state.counters["wall_ms"] = benchmark::Counter(wallMs, benchmark::Counter::kAvgIterations);
    state.counters["row_moves"] = double(moves);
    state.counters["resets_or_layouts"] = double(resets);
}
BENCHMARK(BM_LatencyAnswers)->Arg(5000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// Delegates after loading and while scrolling through the whole list a screen at a time, and the
// resident memory that scrolling adds: the same for 500 and 5,000 servers.
void BM_DelegatesOnlyForVisibleRows(benchmark::State& state) {
    const int count = int(state.range(0));
    QRandomGenerator random(5);
    Bench bench(count);
    bench.state.start();
    if (!bench.list || !bench.loaded(count)) {
        state.SkipWithError("the list did not load");
        return;
    }
    for (const auto& [id, text] : latencyAnswers(count, random))
        bench.state.applyLatency(id, text);
    bench.frame();
    const int afterLoad = bench.delegates();
    int most = 0;
    const qint64 before = residentKiB();
    for (auto _ : state) {
        const double contentHeight = bench.list->property("contentHeight").toDouble();
        for (double y = 0; y < contentHeight; y += 700) {
            bench.list->setProperty("contentY", y);
            bench.frame();
            most = std::max(most, bench.delegates());
        }
        bench.list->setProperty("contentY", 0.0);
        bench.frame();
    }
    state.counters["delegates_loaded"] = afterLoad;
    state.counters["delegates_max"] = most;
    state.counters["rss_growth_KiB"] = double(residentKiB() - before);
}
BENCHMARK(BM_DelegatesOnlyForVisibleRows)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

int main(int argc, char** argv) {
    morvane::bench::useOffscreenSoftwareQuick();
    QGuiApplication app(argc, argv);
    return morvane::bench::runBenchmarks(argc, argv);
}
