/*
 * Checks the navigation drawer against a fake backend: what its header shows for each kind of
 * identity, where its entries lead, and how logging out ends. A test first puts an identity in
 * place through a sign-in, then opens the drawer with show() and reads its texts or triggers an
 * entry. Page entries are observed as Navigator signals, while tab entries are read back from the
 * home screen state. Logout is asynchronous, so those tests wait on busy() before looking at the
 * result.
 */
#include "ui/navigator.h"
#include "ui/screens/home/home_screen_state.h"
#include "ui/shell/drawer_state.h"
#include "ui_fixture.h"

#include <QSignalSpy>
#include <QTest>

using namespace morvane;
using namespace morvane::test;

namespace {

// The references point into the base's ui, which is constructed before them and lives as long as
// the fixture.
struct Fixture : UiFixture {
    DrawerState& drawer = *ui.drawer();
    Navigator& navigator = *ui.navigator();

    // Signs in through the real e-mail sign-in with the given "user" object.
    void signInWith(const Json& user) {
        Json answer = {{"success", true}, {"token", "user-token-0042"}};
        answer["user"] = user;
        // The answer has to be queued before login() sends its request.
        backend.enqueue("POST", QStringLiteral("/users/login"), FakeResponse::json(answer));
        run(auth.login(QStringLiteral("mya@example.com"), QStringLiteral("secret-password")));
    }
};

// Takes base by value, so the caller's object stays unchanged; a key present in both ends up with
// the value from extra.
Json with(Json base, const Json& extra) {
    for (const auto& [key, value] : extra.items())
        base[key] = value;
    return base;
}

// Reads the page from the first argument of each recorded signal, in emission order, so a
// comparison checks the sequence as well as the set.
QList<Navigator::Page> pagesOf(const QSignalSpy& spy) {
    QList<Navigator::Page> pages;
    for (const QList<QVariant>& arguments : spy)
        pages.append(arguments.first().value<Navigator::Page>());
    return pages;
}

} // namespace

class DrawerStateTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Fixture> f;

private slots:
    // Qt Test calls this before each data row too, so no identity carries over from one header()
    // row to the next.
    void init() { f = std::make_unique<Fixture>(); }
    void cleanup() { f.reset(); }

    void header_data() {
        QTest::addColumn<QString>("identity");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("button");
        // "none" matches no branch in header(), so nobody signs in. The button still reads
        // "Logout", because only a guest gets "Login".
        QTest::newRow("none") << "none"
                              << "Morvane VPN"
                              << "Guest User"
                              << "Logout";
        QTest::newRow("guest") << "guest"
                               << "Guest"
                               << "Guest User"
                               << "Login";
        QTest::newRow("account without a name") << "no name"
                                                << "Morvane VPN"
                                                << "mya@example.com"
                                                << "Logout";
        // A name of two spaces counts as missing and falls back to the same text as no name at
        // all.
        QTest::newRow("account with a blank name") << "blank name"
                                                   << "Morvane VPN"
                                                   << "mya@example.com"
                                                   << "Logout";
        QTest::newRow("account") << "account"
                                 << "Mya Mya"
                                 << "mya@example.com"
                                 << "Logout";
    }
    void header() {
        QFETCH(QString, identity);
        QFETCH(QString, name);
        QFETCH(QString, email);
        QFETCH(QString, button);
        Json user = {{"id", 42}, {"type", "user"}, {"email", "mya@example.com"}};
        if (identity == QLatin1String("guest"))
            f->signInAsGuest();
        else if (identity == QLatin1String("no name"))
            f->signInWith(user);
        else if (identity == QLatin1String("blank name"))
            f->signInWith(with(user, {{"full_name", "  "}}));
        else if (identity == QLatin1String("account"))
            f->signInWith(with(user, {{"full_name", "Mya Mya"}}));

        f->drawer.show();
        QVERIFY(f->drawer.isOpen());
        QCOMPARE(f->drawer.nameText(), name);
        QCOMPARE(f->drawer.emailText(), email);
        QCOMPARE(f->drawer.buttonText(), button);
        // The guest row alone expects "Login", so the button text doubles as the expected guest
        // flag.
        QCOMPARE(f->drawer.isGuest(), button == QLatin1String("Login"));
    }

    void entries() {
        QSignalSpy opened(&f->navigator, &Navigator::openRequested);
        f->drawer.show();

        // Page entries lay their page over the home screen; the menu stays open underneath.
        f->drawer.openSettings();
        f->drawer.openSupport();
        f->drawer.openAbout();
        // The menu is already open when the identity changes. Without this sign-in the button
        // would be "Logout", and activating it would not ask for the Login page.
        f->signInAsGuest();
        f->drawer.activateButton(); // "Login"
        QCOMPARE(pagesOf(opened), (QList<Navigator::Page>{Navigator::Page::Settings, Navigator::Page::Support,
                                                          Navigator::Page::About, Navigator::Page::Login}));
        QVERIFY(f->drawer.isOpen());

        // A tab entry closes the menu and shows the tab.
        f->drawer.go(HomeScreenState::ServersTab);
        QVERIFY(!f->drawer.isOpen());
        QCOMPARE(f->ui.home()->tab(), HomeScreenState::ServersTab);
        // Still the four page requests from above: switching tabs does not go through
        // openRequested.
        QCOMPARE(opened.count(), 4);
    }

    void logoutSignsOutToAGuestAndCloses() {
        f->signInWith({{"id", 42}, {"type", "user"}, {"email", "mya@example.com"}, {"full_name", "Mya Mya"}});
        f->backend.on("POST", QStringLiteral("/users/guest-login"),
                      FakeResponse::json(Fixture::guestAnswer()));
        f->drawer.show();
        QCOMPARE(f->drawer.buttonText(), QStringLiteral("Logout"));

        f->drawer.activateButton();
        // busy() is already true when activateButton() returns, which is what lets the second call
        // below be dropped.
        QVERIFY(f->drawer.busy());
        f->drawer.logout(); // ignored while the first runs
        QTRY_VERIFY(!f->drawer.busy());
        QVERIFY(!f->drawer.isOpen());
        // One request for two logout calls shows that the second never reached the backend.
        QCOMPARE(f->backend.count("POST", "/users/guest-login"), 1);
        QCOMPARE(f->auth.currentUser()->type, QStringLiteral("guest"));

        // Opened again, it shows the guest.
        f->drawer.show();
        QCOMPARE(f->drawer.nameText(), QStringLiteral("Guest"));
        QCOMPARE(f->drawer.buttonText(), QStringLiteral("Login"));
    }

    void aFailedLogoutLeavesTheMenuOpen() {
        f->signInWith({{"id", 42}, {"type", "user"}, {"email", "mya@example.com"}});
        f->backend.on("POST", QStringLiteral("/users/guest-login"),
                      FakeResponse::json({{"success", false}, {"message", "Guest login failed"}}, 500));
        f->drawer.show();
        f->drawer.logout();
        QTRY_VERIFY(!f->drawer.busy());
        QVERIFY(f->drawer.isOpen());

        // Its next opening shows whatever identity is current: none.
        f->drawer.close();
        f->drawer.show();
        QCOMPARE(f->drawer.nameText(), QStringLiteral("Morvane VPN"));
        QCOMPARE(f->drawer.emailText(), QStringLiteral("Guest User"));
    }
};

QTEST_MAIN(DrawerStateTest)
#include "tst_drawer_state.moc"
