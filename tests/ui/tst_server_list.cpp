// The servers tab's list: the catalogue model, the favourites/search filter and the sort that
// moves rows as latencies arrive.
#include "ui/screens/servers/server_list_filter.h"
#include "ui/screens/servers/server_list_model.h"
#include "ui/screens/servers/server_list_sort.h"

#include <QAbstractItemModelTester>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <numeric>

using namespace morvane;

namespace {

// Feeds a catalogue model through a filter and a sort, and checks what comes out at the sorted
// end. Tests describe servers as short seeds, Chain turns them into a loaded catalogue, and
// changes then enter through the model or the filter. The expected order is either written out by
// hand or recomputed from the filter's rows by consistent(). Signal spies check the manner of a
// change as well: rows should move, appear or vanish singly, without a model reset.
struct Seed {
    qint64 id;
    // Seeds that give only an id tie on load and priority, so latency and then catalogue position
    // decide their order.
    qint64 load = 0;
    qint64 priority = 999;
    QString name = {};
    QString country = {};
    QString region = {};
};

// An empty text means "not given": the name becomes "Server 3" for id 3, while country and region
// keep whatever VpnServer starts with.
VpnServer serverOf(const Seed& seed) {
    VpnServer server;
    server.id = seed.id;
    server.loadPercent = seed.load;
    server.priorityOrder = seed.priority;
    server.serverName = seed.name.isEmpty() ? QStringLiteral("Server %1").arg(seed.id) : seed.name;
    if (!seed.country.isEmpty())
        server.country = seed.country;
    if (!seed.region.isEmpty())
        server.region = seed.region;
    return server;
}

// The three models as the tab chains them, each watched by Qt's model tester.
struct Chain {
    // Members are destroyed in reverse order, so the testers go before the models they point at,
    // and each proxy goes before its source.
    ServerListModel model;
    ServerListFilter filter;
    ServerListSort sorted;
    QAbstractItemModelTester modelTester{&model, QAbstractItemModelTester::FailureReportingMode::QtTest};
    QAbstractItemModelTester filterTester{&filter, QAbstractItemModelTester::FailureReportingMode::QtTest};
    QAbstractItemModelTester sortTester{&sorted, QAbstractItemModelTester::FailureReportingMode::QtTest};

    explicit Chain(const QList<Seed>& seeds = {}) {
        // The proxies are linked before the catalogue is set, so the load itself travels through
        // the whole chain under the testers' eyes.
        filter.setSourceModel(&model);
        sorted.setSourceModel(&filter);
        QList<VpnServer> servers;
        for (const Seed& seed : seeds)
            servers.append(serverOf(seed));
        model.setServers(servers);
    }

    QList<qint64> shownIds() const {
        QList<qint64> ids;
        for (int row = 0; row < sorted.rowCount(); ++row)
            ids.append(sorted.index(row, 0).data(ServerListModel::ServerIdRole).toLongLong());
        return ids;
    }
    // Every mapping agrees with itself, and the order is the one a full sort would give.
    bool consistent() const {
        QList<int> rows;
        for (int row = 0; row < sorted.rowCount(); ++row) {
            const QModelIndex source = sorted.mapToSource(sorted.index(row, 0));
            // Going to the filter's row and back must end on the same row; a stale mapping in
            // either direction shows up here.
            if (sorted.mapFromSource(source).row() != row)
                return false;
            rows.append(source.row());
        }
        // Tuples compare from left to right: latency score, load, priority, then the filter's row.
        // The last part makes every key unique, so std::sort, which is not stable, can still give
        // only one order.
        const auto key = [this](int filterRow) {
            const QModelIndex i = filter.index(filterRow, 0);
            return std::tuple(i.data(ServerListModel::LatencyScoreRole).toInt(),
                              i.data(ServerListModel::LoadRole).toLongLong(),
                              i.data(ServerListModel::PriorityRole).toLongLong(), filterRow);
        };
        QList<int> expected(filter.rowCount());
        std::iota(expected.begin(), expected.end(), 0);
        std::sort(expected.begin(), expected.end(), [&](int a, int b) { return key(a) < key(b); });
        // A lost or doubled row fails too, because the lists then differ in length or content.
        return rows == expected;
    }
};

} // namespace

class ServerListTest : public QObject {
    Q_OBJECT

private slots:
    void latencyScore_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("score");
        // A lower score sorts higher. Measured times come first, a server still being checked
        // scores 999998, and one without latency 999999.
        QTest::newRow("measured") << QStringLiteral("45 ms") << 45;
        QTest::newRow("zero") << QStringLiteral("0 ms") << 0;
        QTest::newRow("digits only") << QStringLiteral("1,200 ms") << 1200;
        QTest::newRow("no latency") << QStringLiteral("-- ms") << 999999;
        QTest::newRow("checking") << QStringLiteral("Checking...") << 999998;
        QTest::newRow("empty") << QString() << 999999;
        // These 21 digits do not fit in 64 bits; the score must end at the cap and not wrap round
        // to a small number that would sort first.
        QTest::newRow("huge number is capped") << QStringLiteral("123456789012345678901 ms") << 999999;
    }
    void latencyScore() {
        QFETCH(QString, text);
        QFETCH(int, score);
        QCOMPARE(ServerListModel::latencyScore(text), score);
    }

    // Latencies arrive one by one; the list ends in the order of its three keys.
    void sortKeys_data() {
        QTest::addColumn<QList<Seed>>("seeds");
        QTest::addColumn<QStringList>("pings"); // one per seed, in catalogue order; "" = still checking
        QTest::addColumn<QList<qint64>>("order");
        QTest::newRow("fastest first") << QList<Seed>{{1}, {2}, {3}}
                                       << QStringList{"45 ms", "12 ms", "300 ms"} << QList<qint64>{2, 1, 3};
        // The scores are 999999, 999998 and 80, which gives 3, 2, 1.
        QTest::newRow("checking between measured and none")
            << QList<Seed>{{1}, {2}, {3}} << QStringList{"-- ms", "", "80 ms"} << QList<qint64>{3, 2, 1};
        QTest::newRow("equal latency: lower load first")
            << QList<Seed>{{1, 50}, {2, 10}} << QStringList{"-- ms", "-- ms"} << QList<qint64>{2, 1};
        QTest::newRow("equal load: lower priority first")
            << QList<Seed>{{1, 10, 5}, {2, 10, 1}} << QStringList{"-- ms", "-- ms"} << QList<qint64>{2, 1};
        QTest::newRow("latency beats load")
            << QList<Seed>{{1, 90}, {2, 0}} << QStringList{"20 ms", "21 ms"} << QList<qint64>{1, 2};
        // Loads of 20 go before 30, and between the two 20s priority 2 goes before 9.
        QTest::newRow("checking: by load, then priority")
            << QList<Seed>{{1, 30, 1}, {2, 20, 9}, {3, 20, 2}} << QStringList{"", "", ""}
            << QList<qint64>{3, 2, 1};
        // The ids are out of numeric order on purpose: a fallback to id would give 3, 4, 5 and
        // fail.
        QTest::newRow("equal in every key: catalogue order")
            << QList<Seed>{{5, 1, 1}, {3, 1, 1}, {4, 1, 1}} << QStringList{"7 ms", "7 ms", "7 ms"}
            << QList<qint64>{5, 3, 4};
    }
    void sortKeys() {
        QFETCH(QList<Seed>, seeds);
        QFETCH(QStringList, pings);
        QFETCH(QList<qint64>, order);
        Chain chain(seeds);
        // The spies start after the chain is loaded, so signals from the first fill are not
        // counted.
        QSignalSpy resets(&chain.sorted, &QAbstractItemModel::modelReset);
        QSignalSpy layouts(&chain.sorted, &QAbstractItemModel::layoutChanged);
        for (int i = 0; i < seeds.size(); ++i) {
            // An empty ping means no answer is sent, which leaves that row checking. The order is
            // verified after every step, so a wrong state in between cannot hide behind a correct
            // end.
            if (!pings[i].isEmpty())
                chain.model.setPing(seeds[i].id, pings[i]);
            QVERIFY(chain.consistent());
        }
        QCOMPARE(chain.shownIds(), order);
        QCOMPARE(resets.count(), 0);
        QCOMPARE(layouts.count(), 0);
    }

    // Many answers in any order: every one is a move (or nothing), and the order is always sorted.
    void answersInAnyOrderKeepTheListSorted() {
        QList<Seed> seeds;
        // The fixed seed repeats the same loads, priorities, shuffle and pings on every run, so a
        // failure can be reproduced.
        QRandomGenerator random(12);
        // Five loads times three priorities make 15 pairs for 300 servers, so ties down to the
        // catalogue position are plentiful.
        for (int id = 1; id <= 300; ++id)
            seeds.append({id, random.bounded(5), random.bounded(3)});
        Chain chain(seeds);
        QSignalSpy moves(&chain.sorted, &QAbstractItemModel::rowsMoved);
        QSignalSpy resets(&chain.sorted, &QAbstractItemModel::modelReset);
        QList<qint64> ids;
        for (const Seed& seed : seeds)
            ids.append(seed.id);
        std::shuffle(ids.begin(), ids.end(), random);
        for (const qint64 id : ids) {
            // The range is 0 to 39, and 0 stands for no latency in this round.
            const int ms = int(random.bounded(40));
            chain.model.setPing(id, ms == 0 ? QStringLiteral("-- ms") : QStringLiteral("%1 ms").arg(ms));
        }
        QVERIFY(chain.consistent());
        // An answer may leave its row where it is, so the count of moves has a lower bound and no
        // exact value.
        QVERIFY(moves.count() > 100);
        QCOMPARE(resets.count(), 0);
        // A second round of answers re-sorts the sorted list.
        for (const qint64 id : ids)
            chain.model.setPing(id, QStringLiteral("%1 ms").arg(random.bounded(40)));
        // Here a drawn 0 is sent as "0 ms", the best score, so rows can also climb from the bottom
        // to the top.
        QVERIFY(chain.consistent());
    }

    void filter_data() {
        QTest::addColumn<bool>("favoritesOnly");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QList<qint64>>("shown");
        QTest::newRow("all") << false << QString() << QList<qint64>{1, 2, 3, 4};
        QTest::newRow("name") << false << QStringLiteral("frank") << QList<qint64>{4};
        QTest::newRow("country, any case") << false << QStringLiteral("JAPAN") << QList<qint64>{2};
        QTest::newRow("name and country") << false << QStringLiteral("sing") << QList<qint64>{1};
        QTest::newRow("region (city)") << false << QStringLiteral("hesse") << QList<qint64>{4};
        // The blanks must be trimmed: "  york " with them kept occurs in none of the texts.
        QTest::newRow("blanks around") << false << QStringLiteral("  york ") << QList<qint64>{3};
        QTest::newRow("nothing matches") << false << QStringLiteral("mars") << QList<qint64>{};
        QTest::newRow("favourites") << true << QString() << QList<qint64>{2, 3};
        QTest::newRow("favourites, searched") << true << QStringLiteral("tok") << QList<qint64>{2};
        // Singapore matches the search but is no favourite; a row has to pass both conditions.
        QTest::newRow("search outside favourites") << true << QStringLiteral("sing") << QList<qint64>{};
    }
    void filter() {
        QFETCH(bool, favoritesOnly);
        QFETCH(QString, search);
        QFETCH(QList<qint64>, shown);
        // Loads rise with the ids and no pings are sent, so the sort leaves catalogue order and
        // the result depends on the filter alone.
        Chain chain({{1, 1, 1, "Singapore 1", "Singapore", "Asia"},
                     {2, 2, 1, "Tokyo", "Japan", "Kanto"},
                     {3, 3, 1, "New York", "United States", "New York"},
                     {4, 4, 1, "Frankfurt", "Germany", "Hesse"}});
        chain.model.setFavorites({2, 3, 99}); // 99 is not in the catalogue: kept, not shown
        chain.filter.setFavoritesOnly(favoritesOnly);
        chain.filter.setSearchText(search);
        QCOMPARE(chain.shownIds(), shown);
        QVERIFY(chain.consistent());
        // Back to everything.
        chain.filter.setFavoritesOnly(false);
        // Both conditions are now lifted, so rows hidden by either one must return in their sorted
        // places.
        chain.filter.setSearchText(QString());
        QCOMPARE(chain.shownIds(), (QList<qint64>{1, 2, 3, 4}));
    }

    // On the Favorites tab a toggled heart takes its row away at once, as a removal; favourites
    // coming back are inserted in their sorted place.
    void favouritesComeAndGoAsSingleRows() {
        Chain chain({{1, 10}, {2, 20}, {3, 30}});
        chain.model.setFavorites({1, 2, 3});
        chain.filter.setFavoritesOnly(true);
        QSignalSpy removed(&chain.sorted, &QAbstractItemModel::rowsRemoved);
        QSignalSpy inserted(&chain.sorted, &QAbstractItemModel::rowsInserted);
        QSignalSpy resets(&chain.sorted, &QAbstractItemModel::modelReset);
        chain.model.setFavorites({1, 3});
        QCOMPARE(chain.shownIds(), (QList<qint64>{1, 3}));
        QCOMPARE(removed.count(), 1);
        // Server 3 now leads with score 5. Server 2 comes back still checking with load 20, so it
        // belongs after server 1 with load 10: 3, 1, 2.
        chain.model.setPing(3, QStringLiteral("5 ms"));
        chain.model.setFavorites({1, 2, 3});
        QCOMPARE(chain.shownIds(), (QList<qint64>{3, 1, 2}));
        QCOMPARE(inserted.count(), 1);
        QCOMPARE(resets.count(), 0);
        QVERIFY(chain.consistent());
    }

    // The selected server keeps its highlight and its row follows it as the list re-sorts, so
    // a view's current item and a persistent index stay on that server.
    void selectionSurvivesResort() {
        Chain chain({{1}, {2}, {3}, {4}, {5}});
        chain.model.setSelectedId(4);
        // With all keys equal the catalogue order holds, so row 3 is server 4. The persistent
        // index is updated by the model as rows move, which a plain QModelIndex is not.
        const QPersistentModelIndex selected = chain.sorted.index(3, 0);
        QCOMPARE(selected.data(ServerListModel::ServerIdRole).toLongLong(), 4);
        QVERIFY(selected.data(ServerListModel::SelectedRole).toBool());

        chain.model.setPing(4, QStringLiteral("9 ms"));
        QCOMPARE(selected.row(), 0);
        // 3 ms overtakes the 9 ms of server 4 and pushes it to row 1; the "-- ms" for server 5
        // sorts last and does not touch it.
        chain.model.setPing(2, QStringLiteral("3 ms"));
        chain.model.setPing(5, QStringLiteral("-- ms"));
        QCOMPARE(selected.row(), 1);
        QCOMPARE(selected.data(ServerListModel::ServerIdRole).toLongLong(), 4);
        QVERIFY(selected.data(ServerListModel::SelectedRole).toBool());
        // Counting over all rows catches a highlight left behind on another server.
        int highlighted = 0;
        for (int row = 0; row < chain.sorted.rowCount(); ++row)
            highlighted += chain.sorted.index(row, 0).data(ServerListModel::SelectedRole).toBool();
        QCOMPARE(highlighted, 1);

        // Server 2 is at row 0 with 3 ms. The persistent index still points at server 4, which
        // must lose the highlight.
        chain.model.setSelectedId(2);
        QVERIFY(!selected.data(ServerListModel::SelectedRole).toBool());
        QVERIFY(chain.sorted.index(0, 0).data(ServerListModel::SelectedRole).toBool());
    }

    // A new catalogue keeps the answers it is given and shows "Checking..." for the rest.
    void newCatalogueKeepsKnownAnswers() {
        Chain chain({{1}, {2}});
        // Server 1 is dropped, 2 stays without an answer and 3 arrives with 8 ms, so 3 sorts ahead
        // of 2.
        chain.model.setServers({serverOf({2}), serverOf({3})}, {{3, QStringLiteral("8 ms")}});
        QCOMPARE(chain.shownIds(), (QList<qint64>{3, 2}));
        QCOMPARE(chain.sorted.index(1, 0).data(ServerListModel::PingLineRole).toString(),
                 QStringLiteral("Ping: Checking..."));
        QCOMPARE(chain.sorted.index(0, 0).data(ServerListModel::PingLineRole).toString(),
                 QStringLiteral("Ping: 8 ms"));
        // A late answer for a dropped server must neither bring it back nor disturb the rows.
        chain.model.setPing(1, QStringLiteral("1 ms")); // no longer listed
        QCOMPARE(chain.shownIds(), (QList<qint64>{3, 2}));
    }
};

QTEST_GUILESS_MAIN(ServerListTest)
#include "tst_server_list.moc"
