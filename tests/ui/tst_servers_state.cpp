// The servers tab's state over the real services (fake backend, virtual clock, scripted TCP
// connects for the latency measurements).
#include "ui/screens/home/home_screen_state.h"
#include "ui/screens/servers/servers_screen_state.h"
#include "ui_fixture.h"

#include <QSignalSpy>
#include <QTest>

using namespace morvane;
using namespace morvane::test;

namespace {

using Phase = ServersScreenState::Phase;

// Drives the servers tab's state object through loading, latency measurement, favourites and
// server choice, and checks the list model, the stored preferences and the Home tab that result. A
// test first decides what the fake backend and TCP connector will answer, then calls start() and
// waits for loaded(). Loading finishes in the real event loop, while latencies need virtual time,
// which moves only when a test advances the clock. That gap lets a test look at the list before a
// measurement has answered, and measureAll() then runs the measurements out.
struct Fixture : UiFixture {
    // The base part of the fixture is built before these members, so ui already exists when the
    // references are bound.
    ServersScreenState& state = *ui.servers();
    HomeScreenState& home = *ui.home();

    // Three connectable servers; s<id>.example.net:443 answers after the given milliseconds
    // (every attempt), a server without one never connects.
    void serveThree(const QHash<qint64, int>& latencies = {}) {
        // The loads 30, 10 and 20 differ from both id order and latency order, so a test can tell
        // which rule sorted the list: by load it reads 2, 10, 1.
        serveCatalogue(
            {server(1, QStringLiteral("Singapore 1"), QStringLiteral("Singapore"), {{"load_percent", 30}}),
             server(2, QStringLiteral("Tokyo"), QStringLiteral("Japan"), {{"load_percent", 10}}),
             server(10, QStringLiteral("New York"), QStringLiteral("United States"),
                    {{"load_percent", 20}})});
        for (auto it = latencies.cbegin(); it != latencies.cend(); ++it) {
            // One load takes three attempts per server, so six equal outcomes last for the first
            // load and one refresh.
            const auto outcome = FakeTcpConnector::Outcome::connectAfter(milliseconds(it.value()));
            connector.script(QStringLiteral("s%1.example.net").arg(it.key()), 443,
                             QList<FakeTcpConnector::Outcome>(6, outcome)); // two loads
        }
    }

    // Also returns true when the load failed, so callers check the phase afterwards. Before
    // start() the phase is already Loading, and this would wait until it times out.
    bool loaded() {
        return QTest::qWaitFor([&] { return state.phase() != Phase::Loading; });
    }

    // Runs virtual time until no measurement is left.
    bool measureAll() {
        // Returning false after each 50 ms step hands control back to the event loop, so work
        // queued by a fired timer can run and set the next one. With no timer pending it returns
        // at once, hence the call to loaded() first.
        return QTest::qWaitFor([&] {
            if (clock.pendingTimers() == 0)
                return true;
            clock.advance(50ms);
            return false;
        });
    }

    // Ids are read through the model in row order, so the result reflects the tab, search and
    // sorting in force, and a position in it is also a row number.
    QList<qint64> shownIds() const {
        QList<qint64> ids;
        QAbstractItemModel* list = state.servers();
        for (int row = 0; row < list->rowCount(); ++row)
            ids.append(list->index(row, 0).data(ServerListModel::ServerIdRole).toLongLong());
        return ids;
    }
    QStringList shownPings() const {
        QStringList pings;
        QAbstractItemModel* list = state.servers();
        for (int row = 0; row < list->rowCount(); ++row)
            pings.append(list->index(row, 0).data(ServerListModel::PingRole).toString());
        return pings;
    }
    QStringList storedFavorites(const QString& key) const {
        // The marker separates a key that was never written from a stored empty list.
        return preferences.getStringList(key).value_or(QStringList{QStringLiteral("<missing>")});
    }
};

} // namespace

class ServersStateTest : public QObject {
    Q_OBJECT

private slots:
    void favoritesKey_data() {
        QTest::addColumn<std::optional<AuthUser>>("identity");
        QTest::addColumn<QString>("key");
        AuthUser user;
        // This identity carries both ids, to show that the guest id is ignored once there is an
        // account id.
        user.id = 42;
        user.guestId = QStringLiteral("g-1");
        AuthUser guest;
        guest.guestId = QStringLiteral("  g-7 ");
        AuthUser blankGuest;
        blankGuest.guestId = QStringLiteral("   ");
        QTest::newRow("no identity") << std::optional<AuthUser>()
                                     << "morvane_favorite_server_ids_guest_local";
        QTest::newRow("account (its id wins)")
            << std::optional<AuthUser>(user) << "morvane_favorite_server_ids_user_42";
        QTest::newRow("guest, trimmed")
            << std::optional<AuthUser>(guest) << "morvane_favorite_server_ids_guest_g-7";
        QTest::newRow("blank guest id")
            << std::optional<AuthUser>(blankGuest) << "morvane_favorite_server_ids_guest_local";
        QTest::newRow("neither id") << std::optional<AuthUser>(AuthUser{})
                                    << "morvane_favorite_server_ids_guest_local";
    }
    void favoritesKey() {
        QFETCH(std::optional<AuthUser>, identity);
        QFETCH(QString, key);
        QCOMPARE(ServersScreenState::favoriteServerIdsKey(identity), key);
    }

    // Every server shows "Checking..." until its measurement answers; then the list is sorted
    // fastest first, servers without a latency last.
    void loadsThenSortsAsLatenciesArrive() {
        Fixture f;
        f.serveThree({{1, 45}, {10, 12}});
        QCOMPARE(f.state.phase(), Phase::Loading);
        f.state.start();
        QVERIFY(f.loaded());
        QCOMPARE(f.state.phase(), Phase::Loaded);
        QCOMPARE(f.shownPings(), QStringList(3, QStringLiteral("Checking...")));
        // Loads 10, 20 and 30 belong to servers 2, 10 and 1.
        QCOMPARE(f.shownIds(), (QList<qint64>{2, 10, 1})); // by load while checking
        QVERIFY(f.measureAll());
        // Server 2 has the lowest load but never connects, so it drops from first place to last.
        QCOMPARE(f.shownIds(), (QList<qint64>{10, 1, 2}));
        QCOMPARE(f.shownPings(), (QStringList{"12 ms", "45 ms", "-- ms"}));
        QVERIFY(f.logged(QStringLiteral("SERVER PING: New York s10.example.net:443 best 12ms")));
        QCOMPARE(f.state.emptyText(), QString());
    }

    void failureShowsItsTextAndRetryLoads() {
        Fixture f;
        f.backend.on("GET", QStringLiteral("/app/servers"), FakeResponse::json({{"success", false}}, 503));
        f.state.start();
        QVERIFY(f.loaded());
        QCOMPARE(f.state.phase(), Phase::Failed);
        QCOMPARE(f.state.errorText(), QStringLiteral("Failed to load servers"));
        f.serveThree();
        f.state.refresh();
        // The phase must return to Loading within refresh() itself; otherwise loaded() would see
        // the old Failed phase and return before the new answer.
        QCOMPARE(f.state.phase(), Phase::Loading);
        QVERIFY(f.loaded());
        QCOMPARE(f.state.phase(), Phase::Loaded);
        QCOMPARE(f.shownIds().size(), 3);
    }

    void emptyLines() {
        Fixture f;
        f.serveCatalogue({});
        f.state.start();
        QVERIFY(f.loaded());
        // An empty catalogue counts as a successful load, not a failure.
        QCOMPARE(f.state.phase(), Phase::Loaded);
        QCOMPARE(f.state.emptyText(), QStringLiteral("No servers found"));
        f.state.setSelectedTab(1);
        QCOMPARE(f.state.emptyText(), QStringLiteral("No favorite servers yet"));
        // With a search text the general line replaces the favourites one, even on the favourites
        // tab.
        f.state.setSearchText(QStringLiteral("tok"));
        QCOMPARE(f.state.emptyText(), QStringLiteral("No servers found"));
    }

    // Favourites are stored as decimal texts in text order; toggling twice restores the list.
    void favouritesAreStoredSortedAsText() {
        Fixture f;
        f.serveThree();
        f.state.start();
        QVERIFY(f.loaded());
        const QString key = QStringLiteral("morvane_favorite_server_ids_guest_local");
        f.state.toggleFavorite(2);
        f.state.toggleFavorite(10);
        // As text "10" comes before "2", although 2 is the smaller number.
        QCOMPARE(f.storedFavorites(key), (QStringList{"10", "2"}));
        f.state.setSelectedTab(1);
        // The shown order ignores the stored one: no latency is known yet, so load 10 comes before
        // load 20.
        QCOMPARE(f.shownIds(), (QList<qint64>{2, 10}));
        f.state.toggleFavorite(1);
        f.state.toggleFavorite(1);
        QCOMPARE(f.storedFavorites(key), (QStringList{"10", "2"}));
        f.state.toggleFavorite(2);
        QCOMPARE(f.shownIds(), (QList<qint64>{10}));
        QCOMPARE(f.storedFavorites(key), (QStringList{"10"}));
    }

    // Each identity has its own favourites; unreadable stored items are dropped, unknown ids kept.
    void favouritesFollowTheIdentity() {
        Fixture f;
        f.serveThree();
        // Stored before the sign-in, so the list is there when the identity changes.
        f.preferences.setStringList(QStringLiteral("morvane_favorite_server_ids_user_42"), {"1", "x", "77"});
        f.signInAsGuest();
        f.state.start();
        QVERIFY(f.loaded());
        f.state.toggleFavorite(2);
        QCOMPARE(f.storedFavorites(QStringLiteral("morvane_favorite_server_ids_guest_g-1")),
                 QStringList{"2"});

        f.signInAsUser();
        QCOMPARE(f.state.favoriteIds(), (QSet<qint64>{1, 77}));
        f.state.setSelectedTab(1);
        // Favourite 77 is remembered but has no row, because the catalogue lacks that server.
        QCOMPARE(f.shownIds(), QList<qint64>{1});
        f.state.toggleFavorite(10);
        // Saving writes back 77 but not the unreadable "x", again in text order.
        QCOMPARE(f.storedFavorites(QStringLiteral("morvane_favorite_server_ids_user_42")),
                 (QStringList{"1", "10", "77"}));
        QCOMPARE(f.storedFavorites(QStringLiteral("morvane_favorite_server_ids_guest_g-1")),
                 QStringList{"2"});
    }

    // Disconnected: the choice only changes the selection, then the Home tab shows.
    void choosingWhileDisconnectedSelectsAndGoesHome() {
        Fixture f;
        f.serveThree();
        f.state.start();
        QVERIFY(f.loaded());
        // Leaves the Home tab first, so that the return to it can be observed.
        f.home.setTab(HomeScreenState::ServersTab);
        f.state.chooseServer(10);
        QTRY_COMPARE(f.home.tab(), HomeScreenState::HomeTab);
        QCOMPARE(f.controller.selectedServerId(), 10);
        QVERIFY(!f.controller.isConnecting());
        QVERIFY(f.logged(QStringLiteral("Interstitial ads are skipped in Windows build")));
        const QModelIndex first = f.state.servers()->index(f.shownIds().indexOf(10), 0);
        QVERIFY(first.data(ServerListModel::SelectedRole).toBool());
    }

    // Connected: the choice reconnects through the new server before the Home tab shows.
    void choosingWhileConnectedReconnects() {
        Fixture f;
        f.signInAsUser();
        f.serveThree();
        f.state.start();
        QVERIFY(f.loaded());
        // Uses up the measurement timers, so the wait below meets the controller's settle timer
        // and not a leftover one.
        QVERIFY(f.measureAll());
        QVERIFY(f.connectNow());
        f.home.setTab(HomeScreenState::ServersTab);
        f.state.chooseServer(2);
        // Stops just before the settle wait runs out, the moment at which the tab must not have
        // changed yet.
        QVERIFY(QTest::qWaitFor([&] {
            return f.clock.pendingTimers() > 0 && f.clock.nextDelay() == VpnController::kSettleWait;
        }));
        QCOMPARE(f.home.tab(), HomeScreenState::ServersTab); // still reconnecting
        f.clock.advance(VpnController::kSettleWait);
        QTRY_COMPARE(f.home.tab(), HomeScreenState::HomeTab);
        QVERIFY(f.controller.isConnected());
        QCOMPARE(f.controller.selectedServerId(), 2);
        QCOMPARE(f.endReasons(), QStringList{"network_change"});
    }

    // A refresh measures the new list again; an answer that arrived meanwhile is kept.
    void refreshMeasuresAgain() {
        Fixture f;
        f.serveThree({{1, 45}});
        f.state.start();
        QVERIFY(f.loaded());
        QVERIFY(f.measureAll());
        const int requests = int(f.connector.requests().size());
        f.state.refresh(); // the cached catalogue serves
        QVERIFY(f.loaded());
        // Server 1 had 45 ms before the refresh, yet it too goes back to checking.
        QCOMPARE(f.shownPings(), QStringList(3, QStringLiteral("Checking...")));
        QVERIFY(f.measureAll());
        // Three servers with three attempts each make 9 new requests, counting those that never
        // connect.
        QCOMPARE(f.connector.requests().size(), requests + 9);
        // Server 1 has the highest load, so only its new latency can put it first.
        QCOMPARE(f.shownIds().first(), 1);
    }
};

QTEST_MAIN(ServersStateTest)
#include "tst_servers_state.moc"
