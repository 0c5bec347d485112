// Renders the window's main states to PNG files, against the demo service running in this process,
// with the tunnel engine and the traffic counters played by doubles and time run by a virtual
// clock. scripts/screenshots.sh runs it.
#include "demo_client.h"
#include "app/app_lifecycle.h"
#include "app/remote_refresh.h"
#include "core/app_config.h"
#include "core/logger.h"
#include "demo_backend.h"
#include "platform/autostart.h"
#include "platform/preferences.h"
#include "platform/system_info.h"
#include "platform/url_launcher.h"
#include "services/ads_state.h"
#include "services/api_client.h"
#include "services/app_settings_service.h"
#include "services/auth_service.h"
#include "services/force_update_service.h"
#include "services/interstitial_ad_service.h"
#include "services/kill_switch.h"
#include "services/notification_service.h"
#include "services/plan_service.h"
#include "services/reward_ad_service.h"
#include "services/server_latency_service.h"
#include "services/server_repository.h"
#include "services/session_service.h"
#include "services/user_connect.h"
#include "services/vpn_controller.h"
#include "support/doubles.h"
#include "support/fake_clock.h"
#include "support/fake_connectivity_monitor.h"
#include "support/fake_firewall_block.h"
#include "support/fake_tcp_connector.h"
#include "support/fake_traffic_stats.h"
#include "support/fake_vpn_engine.h"
#include "ui/app/vpn_app_state.h"
#include "ui/message_bar.h"
#include "ui/navigator.h"
#include "ui/screens/auth/forgot_password_screen_state.h"
#include "ui/screens/auth/login_screen_state.h"
#include "ui/screens/auth/register_screen_state.h"
#include "ui/screens/auth/sign_in_pages.h"
#include "ui/screens/home/home_screen_state.h"
#include "ui/screens/home/home_tab_state.h"
#include "ui/screens/profile/account_deletion.h"
#include "ui/screens/profile/change_password_dialog.h"
#include "ui/screens/profile/profile_screen_state.h"
#include "ui/screens/servers/servers_screen_state.h"
#include "ui/screens/settings/settings_screen_state.h"
#include "ui/screens/splash/splash_screen_state.h"
#include "ui/shell/drawer_state.h"
#include "ui/ui_context.h"

#include <QCommandLineParser>
#include <QDir>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>
#include <QtQml/QQmlExtensionPlugin>
#include <cstdio>

// Leads one client through a fixed script and saves a picture of the window at each stop. A stop
// changes something through a service or a screen's state, waits for the condition that shows it
// has happened, lets the page settle and calls shoot(). Two kinds of time run side by side: the
// waits spin the event loop in real time, while timers on the client's clock move only when main()
// advances it. Each stop starts from what the one before left behind, so their order matters:
// connected, blocked, signed out to a guest, closing.
Q_IMPORT_QML_PLUGIN(MorvanePlugin)

using namespace morvane;
using namespace morvane::test;

namespace {

// A clean-up step of a service that takes its time.
QCoro::Task<> waitLong(Clock& clock) {
    // One hour of virtual time. Nothing advances the clock once this step is waiting, so it does
    // not end while the last picture is taken.
    co_await clock.sleep(1h);
}

// A translation into no language: every text 40 % longer and its letters accented, inside brackets
// that show where a text was cut off. A "%1" and the like stay as they are, for the value filled in.
class PseudoTranslator final : public QTranslator {
public:
    // No translation file is loaded, so the base class would report itself empty, and
    // installTranslator() stops short and returns false for an empty translator.
    bool isEmpty() const override { return false; }

    // The context, the disambiguation and the plural count are ignored: the same source text gives
    // the same result wherever it is shown.
    QString translate(const char*, const char* source, const char*, int) const override {
        return pseudo(QString::fromUtf8(source));
    }

    // Works line by line, so each line of a longer text gets its own brackets and padding and the
    // line breaks stay where they were. "Settings" becomes "[Šéttîñgš ]".
    static QString pseudo(const QString& text) {
        // Paired with `accented` by position: the letter at index 4 here, n, becomes the one at
        // index 4 there, ñ. Both strings need the same length and order, or letters are swapped
        // wrongly or the index runs past the end.
        static const QString plain = QStringLiteral("aceinorsuyACEINORSUY");
        static const QString accented = QStringLiteral("àçéîñöŕšüýÀÇÉÎÑÖŔŠÜÝ");
        static const QString filler = QStringLiteral(" ļōŕēm ĩpşũm ďōļōŕ şĩţ āmēţ");
        QStringList lines;
        for (const QString& line : text.split(QLatin1Char('\n'))) {
            // An empty line gets no brackets, so blank lines between paragraphs stay blank and an
            // empty text stays empty.
            if (line.isEmpty()) {
                lines << line;
                continue;
            }
            QString shown = QStringLiteral("[");
            for (qsizetype i = 0; i < line.size(); ++i) {
                const QChar c = line[i];
                // Copies the sign and its first digit together. In "%12" the 2 then takes the
                // ordinary path below, which leaves it alone because digits are not in `plain`. A
                // lone "%" is copied in the same way.
                if (c == QLatin1Char('%') && i + 1 < line.size() && line[i + 1].isDigit()) {
                    shown += c;
                    shown += line[++i];
                    continue;
                }
                const qsizetype at = plain.indexOf(c);
                shown += at >= 0 ? accented[at] : c;
            }
            // The brackets are two of the extra 40 %.
            const qsizetype extra = std::max<qsizetype>(0, (line.size() * 4 + 5) / 10 - 2);
            // The + 5 rounds to the nearest whole character. A line of 20 gets (80 + 5) / 10 - 2 =
            // 6 characters of padding, 28 in all with the brackets. A line of 3 would get 1 - 2 =
            // -1, which is raised to 0, so it ends up 5 long.
            QString padding;
            // Appends the whole filler until there is enough, then left() cuts it to the exact
            // length. With `extra` at 0 the loop does not run.
            while (padding.size() < extra)
                padding += filler;
            lines << shown + padding.left(extra) + QLatin1Char(']');
        }
        return lines.join(QLatin1Char('\n'));
    }
};

// Allows ten real seconds and runs the event loop meanwhile, which the demo service in this
// process needs in order to answer. It returns false on a time-out. The sign-in checks that
// result; the other calls go on to the next step, so the picture then shows the state that was
// reached.
bool waitFor(const std::function<bool()>& condition) {
    return QTest::qWaitFor(condition, 10000);
}

// Lets the backend answer and the page settle (animations and image loads run in real time).
void settle(int ms = 600) {
    // Runs the event loop for real milliseconds and leaves the virtual clock alone, so a countdown
    // or a delay in the client stands still however long this takes.
    QTest::qWait(ms);
}

// The path goes to standard output once the file is written, a failure to standard error. A false
// result does not stop the run: the caller keeps it for the exit code.
bool shoot(QQuickWindow* window, const QString& file) {
    const QImage image = window->grabWindow();
    if (image.isNull() || !image.save(file)) {
        std::fprintf(stderr, "could not write %s\n", qPrintable(file));
        return false;
    }
    std::printf("%s\n", qPrintable(file));
    return true;
}

// Searches the visual tree depth first and returns the first match, so of two items with the same
// name the earlier one wins. Walking childItems() also finds items that are not QObject children
// of the window. `root` must not be null.
QQuickItem* itemNamed(QQuickItem* root, const QString& name) {
    if (root->objectName() == name)
        return root;
    for (QQuickItem* child : root->childItems()) {
        if (QQuickItem* found = itemNamed(child, name))
            return found;
    }
    return nullptr;
}

// Scrolls a page's list to its end, or back to its top.
void scroll(QQuickWindow* window, const QString& name, bool toEnd) {
    // The end is the content's height less the visible height: content of 1500 in a list of 700
    // scrolls to 800. A name that is not in the scene changes nothing.
    if (QQuickItem* list = itemNamed(window->contentItem(), name))
        list->setProperty("contentY", toEnd ? list->property("contentHeight").toReal() - list->height() : 0.0);
}

// Every demo server answers the latency check in its own time, Bangkok not at all.
void scriptLatencies(Client& client) {
    // The list arrives through a callback, so a flag rather than its size tells that it is there:
    // an empty list ends the wait too.
    QList<VpnServer> servers;
    bool loaded = false;
    QCoro::connect(client.servers->getServers(), qApp, [&](QList<VpnServer> list) {
        servers = std::move(list);
        loaded = true;
    });
    waitFor([&] { return loaded; });
    // Keyed by the server names the demo service hands out. A server renamed there drops out of
    // this table and is treated like Bangkok.
    const QHash<QString, int> latencies{{QStringLiteral("Singapore 1"), 38},
                                        {QStringLiteral("Singapore 2"), 41},
                                        {QStringLiteral("Tokyo"), 72},
                                        {QStringLiteral("New York"), 214},
                                        {QStringLiteral("Seoul"), 163}};
    for (const VpnServer& server : servers) {
        if (!latencies.contains(server.serverName))
            continue;
        // Tokyo's active endpoints each get three connects that succeed after 72 ms. The connector
        // runs on the virtual clock, so these delays pass when main() advances it, not while it
        // settles.
        const auto outcome =
            FakeTcpConnector::Outcome::connectAfter(milliseconds(latencies[server.serverName]));
        for (const VpnEndpoint& endpoint : server.endpoints) {
            if (endpoint.isActive)
                client.connector.script(endpoint.host, quint16(endpoint.port), {outcome, outcome, outcome});
        }
    }
}

} // namespace

// Returns 0 when every picture of the chosen run was written, and 1 when one was not, the sign-in
// failed or the window did not load.
int main(int argc, char* argv[]) {
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption(
        {QStringLiteral("out"), QStringLiteral("Folder for the PNG files."), QStringLiteral("DIR")});
    parser.addOption(
        {QStringLiteral("gate"), QStringLiteral("Render the maintenance gate instead of the main states.")});
    parser.addOption(
        {QStringLiteral("demo-engine"),
         QStringLiteral("Render the home screen connected through a demo engine instead of the main "
                        "states.")});
    parser.addOption({QStringLiteral("pseudo"),
                      QStringLiteral("Show every fixed text pseudo-translated: 40 % longer, accented.")});
    parser.process(app);
    // Qt keeps a pointer to an installed translator, so it lives as long as main(). It is
    // installed before the services and the window are made, so the texts they translate from then
    // on pass through it.
    PseudoTranslator pseudo;
    if (parser.isSet(QStringLiteral("pseudo")))
        QCoreApplication::installTranslator(&pseudo);
    const QDir out(parser.value(QStringLiteral("out")).isEmpty() ? QStringLiteral(".")
                                                                 : parser.value(QStringLiteral("out")));
    // QImage::save() does not create folders, so the whole path is made here first.
    QDir().mkpath(out.path());
    const bool gate = parser.isSet(QStringLiteral("gate"));
    const bool demoEngine = parser.isSet(QStringLiteral("demo-engine"));

    demo::DemoOptions options;
    options.demoPassword = QStringLiteral("screenshots-only");
    options.maintenance = gate;
    Client client(options);
    client.config.demoEngine = demoEngine;

    // The maintenance run skips the sign-in and the latency script: it returns after the gate's
    // picture, before an account or a server is needed.
    if (!gate) {
        auto login = client.auth->login(client.demo.demoEmail(), options.demoPassword);
        bool signedIn = false;
        // The task can be moved but not copied, so it is handed over. The callback says only that
        // the login has ended, not how, which is why the wait below also asks for a registered
        // user.
        QCoro::connect(std::move(login), &app, [&] { signedIn = true; });
        if (!waitFor([&] { return signedIn && client.auth->isRegisteredUser(); })) {
            std::fprintf(stderr, "could not sign in to the demo service\n");
            return 1;
        }
    }
    // Has to come before the servers tab is first shown, since that showing starts the
    // measurements.
    if (!gate)
        scriptLatencies(client);
    client.controller->init();

    // Declared after `client`, so it is destroyed first and the QML objects are gone before the
    // services and the context they use.
    QQmlApplicationEngine engine;
    UiContext::prepareEngine(engine);
    engine.load(QUrl(QStringLiteral("qrc:/Morvane/Main.qml")));
    // A QML file that fails to load leaves no root object, and a root that is not a window makes
    // the cast null. Both end the run just below.
    auto* window =
        engine.rootObjects().isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    if (!window)
        return 1;
    window->resize(420, 760);
    client.ui->splash()->start(); // as the client does once its start-up has run
    settle(1000);
    bool ok = shoot(window, out.filePath(QStringLiteral("splash.png")));

    // No virtual time has passed since the splash started, so the real second of settling could
    // not end it. These 1400 ms are the whole of its wait.
    client.clock.advance(1400ms);
    if (gate) {
        waitFor([&] { return client.forceUpdate->updateBlocked(); });
        settle();
        // shoot() stands to the left of && so that the picture is taken even when an earlier one
        // failed, while `ok` still remembers the failure. The later lines keep the same order.
        ok = shoot(window, out.filePath(QStringLiteral("gate-maintenance.png"))) && ok;
        return ok ? 0 : 1;
    }

    waitFor([&] { return client.ui->navigator()->depth() == 0 && !client.forceUpdate->updateBlocked(); });
    settle(1500);
    ok = shoot(window, out.filePath(QStringLiteral("home-disconnected.png"))) && ok;

    // A look at the servers tab: its first showing loads the catalogue and measures the latencies
    // while the connection below comes up.
    client.ui->home()->setTab(HomeScreenState::ServersTab);
    // Loaded means that the catalogue has arrived. The latencies are still open here, because
    // their answers need virtual time.
    waitFor([&] { return client.ui->servers()->phase() == ServersScreenState::Phase::Loaded; });
    client.ui->home()->setTab(HomeScreenState::HomeTab);
    settle();

    // Connecting: the engine takes ten (virtual) seconds to bring the tunnel up.
    client.engine.setConnectDelay(10s);
    // The tap comes after the delay is set, so this start uses it. With the clock standing still,
    // the client stays in its connecting state for as long as the picture needs.
    client.ui->homeTab()->handleTap();
    waitFor([&] { return client.controller->isConnecting(); });
    settle();
    ok = shoot(window, out.filePath(QStringLiteral("home-connecting.png"))) && ok;

    client.clock.advance(10s);
    // The engine has come up, but the controller reaches its own wait a little later, through the
    // event loop. Advancing before that timer exists would pass it by, and the wait would then
    // begin with nobody to end it. The test on the delay makes sure that it is the next timer due.
    waitFor([&] {
        return client.clock.pendingTimers() > 0 && client.clock.nextDelay() == VpnController::kSettleWait;
    });
    client.clock.advance(VpnController::kSettleWait);
    // The session comes from the demo service over real time, so being connected does not yet mean
    // that an id is there.
    waitFor(
        [&] { return client.controller->isConnected() && client.controller->activeSessionId().has_value(); });
    // A minute and a bit of traffic.
    qint64 rx = 1000, tx = 500;
    // The counters are totals, so each round adds to them: after 75 rounds rx is 1,000 + 75 x
    // 2,400,000 = 180,001,000. They are set before the clock moves, so a reading made in that
    // second sees the new value. The short real wait lets the woken code run before the next
    // second; one jump of 75 s would not give it a reading per step.
    for (int second = 0; second < 75; ++second) {
        rx += 2'400'000;
        tx += 310'000;
        client.traffic.setCounters(rx, tx);
        client.clock.advance(1s);
        QTest::qWait(5);
    }
    settle(1200);
    // This run ends with its fourth picture, after the splash, the disconnected and the connecting
    // home screen.
    if (demoEngine) {
        ok = shoot(window, out.filePath(QStringLiteral("home-demo-engine.png"))) && ok;
        return ok ? 0 : 1;
    }
    ok = shoot(window, out.filePath(QStringLiteral("home-connected.png"))) && ok;

    // The servers tab, every latency measured, one favourite.
    client.ui->home()->setTab(HomeScreenState::ServersTab);
    // toggleFavorite() takes an id, which the service assigns, so the server is looked up by its
    // name.
    for (const VpnServer& server : client.ui->servers()->model().servers()) {
        if (server.serverName == QStringLiteral("Tokyo"))
            client.ui->servers()->toggleFavorite(server.id);
    }
    settle(1200);
    ok = shoot(window, out.filePath(QStringLiteral("servers.png"))) && ok;
    client.ui->home()->setTab(HomeScreenState::HomeTab);
    settle();

    client.ui->drawer()->show();
    settle(800);
    ok = shoot(window, out.filePath(QStringLiteral("side-menu.png"))) && ok;

    // The other tabs and the pages over the home screen.
    client.ui->drawer()->close();
    client.ui->home()->setTab(HomeScreenState::PremiumTab);
    settle(1000);
    ok = shoot(window, out.filePath(QStringLiteral("premium.png"))) && ok;
    // The list stays at its end when the tab is left. The guest's picture further down scrolls it
    // back to the top.
    scroll(window, QStringLiteral("premiumScroll"), true);
    settle(300);
    ok = shoot(window, out.filePath(QStringLiteral("premium-links.png"))) && ok;
    // The same page laid over the home screen (from Settings), made when it opens.
    client.ui->navigator()->open(Navigator::Page::Plans);
    settle(1000);
    ok = shoot(window, out.filePath(QStringLiteral("plans.png"))) && ok;
    client.ui->navigator()->back();
    settle(600);
    client.ui->home()->setTab(HomeScreenState::HomeTab);

    // The block switch on (its tile is in the ON THIS COMPUTER part of the settings).
    QCoro::connect(client.controller->setBlockInternetOnDrop(true), &app, [](const QString&) {});
    // Waits for the setting and for the rules in the firewall double. The settings pictures show
    // the first, and the drop played further down needs the second to be in place already.
    waitFor([&] { return client.controller->blockInternetOnDrop() && client.firewall.inPlace.has_value(); });

    Navigator& navigator = *client.ui->navigator();
    const std::pair<Navigator::Page, const char*> pages[] = {
        {Navigator::Page::Notifications, "notifications.png"}, {Navigator::Page::Settings, "settings.png"},
        {Navigator::Page::About, "about.png"},                 {Navigator::Page::Support, "support.png"},
        {Navigator::Page::Privacy, "privacy.png"},
    };
    // Each page is closed before the next one opens, so they do not pile up over the home screen.
    for (const auto& [page, file] : pages) {
        if (page == Navigator::Page::Notifications)
            client.ui->home()->openNotifications();
        else
            navigator.open(page);
        settle(1200);
        ok = shoot(window, out.filePath(QString::fromLatin1(file))) && ok;
        if (page == Navigator::Page::Settings) {
            // Settings gives two pictures, one from its top and one from its end, where the tile
            // of the block switch is.
            scroll(window, QStringLiteral("settingsScroll"), true);
            settle(300);
            ok = shoot(window, out.filePath(QStringLiteral("settings-computer.png"))) && ok;
        }
        navigator.back();
        settle(500);
    }

    // sing-box dies under the block, and the first reconnect fails at once: the block holds while
    // the next one waits.
    client.engine.setConnectDelay(0ms);
    // One failed start, scripted before the exit below because the reconnect that follows it uses
    // it up. The zero delay set above makes that failure come without any virtual time passing.
    client.engine.script({false});
    client.engine.exitByItself(137);
    client.clock.advance(0ms);
    // The countdown runs on the virtual clock, so it stays at its first value, 10 s, while the
    // picture is taken.
    waitFor([&] { return client.controller->statusMessage().endsWith(QStringLiteral("Reconnecting in 10s...")); });
    settle(1200);
    ok = shoot(window, out.filePath(QStringLiteral("home-blocked.png"))) && ok;
    // The power button lifts it.
    client.ui->homeTab()->handleTap();
    // The lifting has to be finished before the next lines put a new block in place, or it could
    // take that one away as well.
    waitFor([&] { return !client.ui->homeTab()->busy() && !client.firewall.inPlace; });

    // A block left by a client that was killed, found at the next start.
    client.firewall.inPlace = BlockRules{};
    // The rules were written straight into the firewall double, without the kill switch of this
    // client knowing. init() has already run once before the window was loaded; calling it again
    // plays the next start.
    client.controller->init();
    waitFor([&] { return client.ui->homeTab()->leftoverOffer(); });
    settle(1000);
    ok = shoot(window, out.filePath(QStringLiteral("home-leftover-block.png"))) && ok;
    client.ui->homeTab()->handleTap();
    // The tap accepts the offer. Waiting for the block to go keeps it out of the pictures that
    // follow.
    waitFor([&] { return !client.ui->homeTab()->busy() && !client.firewall.inPlace; });
    settle(500);

    // The profile of the signed-in account, its sheets and its dialogs.
    ProfileScreenState& profile = *client.ui->profile();
    client.ui->home()->setTab(HomeScreenState::ProfileTab);
    settle(1000);
    ok = shoot(window, out.filePath(QStringLiteral("profile-user.png"))) && ok;
    // Takes the method that opens a sheet as a pointer to member, so the three sheets share the
    // same steps.
    const auto shootSheet = [&](void (ProfileScreenState::*open)(), const char* file) {
        (profile.*open)();
        waitFor([&] { return profile.sheet() != ProfileScreenState::Sheet::NoSheet; });
        settle(800);
        ok = shoot(window, out.filePath(QString::fromLatin1(file))) && ok;
        // Closed before the next call, because the wait above accepts any open sheet and would
        // pass at once on one left over.
        profile.closeSheet();
        settle(400);
    };
    shootSheet(&ProfileScreenState::showAccountInformation, "profile-account-sheet.png");
    shootSheet(&ProfileScreenState::showSubscription, "profile-subscription-sheet.png");
    shootSheet(&ProfileScreenState::showUsageStatistics, "profile-usage-sheet.png");
    profile.requestLogout();
    settle(800);
    ok = shoot(window, out.filePath(QStringLiteral("profile-logout-dialog.png"))) && ok;
    // Answering no keeps the account signed in, which the password and deletion dialogs below
    // still need.
    profile.answerLogout(false);
    settle(400);
    // The password dialog with a check that failed, the fields filled as typed.
    profile.changePassword();
    settle(400);
    const std::pair<const char*, const char*> typed[] = {{"currentPasswordField", "old-pass"},
                                                         {"newPasswordField", "secret1"},
                                                         {"confirmPasswordField", "secret2"}};
    // Fills the fields for the picture. submit() does not read them but gets the same values as
    // arguments, so the two lists have to agree. The new password and its confirmation differ on
    // purpose, which makes the check fail and keeps the dialog open.
    for (const auto& [field, text] : typed) {
        if (QQuickItem* item = itemNamed(window->contentItem(), QString::fromLatin1(field)))
            item->setProperty("text", QString::fromLatin1(text));
    }
    profile.passwordDialog()->submit(QStringLiteral("old-pass"), QStringLiteral("secret1"),
                                     QStringLiteral("secret2"));
    settle(600);
    ok = shoot(window, out.filePath(QStringLiteral("profile-change-password.png"))) && ok;
    profile.passwordDialog()->cancel();
    settle(400);
    profile.deletion()->start();
    settle(800);
    ok = shoot(window, out.filePath(QStringLiteral("profile-delete-confirm.png"))) && ok;
    // Agreeing leads to the dialog that asks for a code. It is cancelled after its picture, so the
    // demo account stays: the login and reset pages below use its address again.
    profile.deletion()->answer(true);
    waitFor([&] { return profile.deletion()->codeDialogOpen(); });
    settle(800);
    ok = shoot(window, out.filePath(QStringLiteral("profile-delete-code.png"))) && ok;
    profile.deletion()->cancelCode();
    client.ui->messages()->dismiss();
    client.ui->messages()->dismiss();
    client.ui->home()->setTab(HomeScreenState::HomeTab);
    settle(400);

    // A guest's plan card, with the way to sign in.
    bool guest = false;
    // The client remains a guest from here to the end, so pictures that need the account belong
    // above this line.
    QCoro::connect(client.auth->logoutToGuest(), &app, [&] { guest = true; });
    waitFor([&] { return guest; });
    client.ui->home()->setTab(HomeScreenState::PremiumTab);
    scroll(window, QStringLiteral("premiumScroll"), false);
    settle(1000);
    ok = shoot(window, out.filePath(QStringLiteral("premium-guest.png"))) && ok;
    client.ui->home()->setTab(HomeScreenState::ProfileTab);
    settle(1000);
    ok = shoot(window, out.filePath(QStringLiteral("profile-guest.png"))) && ok;
    client.ui->home()->setTab(HomeScreenState::HomeTab);

    // The sign-in pages, as the guest reaches them; the reset page in each of its stages.
    {
        // open() hands back the state of the page it opens. Here and for the two pages below, that
        // pointer is used only until back() closes the page.
        LoginScreenState* login = navigator.open<LoginScreenState>(Navigator::Page::Login);
        settle(1000);
        ok = shoot(window, out.filePath(QStringLiteral("login.png"))) && ok;
        login->setEmail(client.demo.demoEmail());
        login->setPassword(QStringLiteral("not-the-password"));
        login->login();
        // A wrong password is refused by the demo service, so the page stops loading but the
        // client is still a guest.
        waitFor([&] { return !login->loading(); });
        settle(600);
        ok = shoot(window, out.filePath(QStringLiteral("login-failed.png"))) && ok;
        client.ui->messages()->dismiss();
        navigator.back();
        settle(500);

        RegisterScreenState* registration = navigator.open<RegisterScreenState>(Navigator::Page::Register);
        registration->googleLogin();
        settle(1000);
        ok = shoot(window, out.filePath(QStringLiteral("register.png"))) && ok;
        client.ui->messages()->dismiss();
        navigator.back();
        settle(500);

        QString resetCode;
        // The demo service announces the code in its log instead of sending a mail. The connection
        // is made before the request so that the line is not missed.
        QObject::connect(&client.demo, &demo::DemoBackend::logLine, &app, [&](const QString& line) {
            static const QRegularExpression code(QStringLiteral("reset code for .*: (\\d{6})"));
            if (const auto match = code.match(line); match.hasMatch())
                resetCode = match.captured(1);
        });
        ForgotPasswordScreenState* reset =
            navigator.open<ForgotPasswordScreenState>(Navigator::Page::ForgotPassword);
        settle(1000);
        ok = shoot(window, out.filePath(QStringLiteral("reset-request.png"))) && ok;
        reset->setEmail(client.demo.demoEmail());
        reset->requestReset();
        // The page changes on the service's answer and the code comes through the log, in either
        // order, so both are awaited.
        waitFor([&] {
            return reset->stage() == ForgotPasswordScreenState::Stage::Verify && !resetCode.isEmpty();
        });
        // Four of the six digits show the field half filled. The whole code is set after the
        // picture, just before it is verified.
        reset->setCode(resetCode.left(4));
        settle(600);
        ok = shoot(window, out.filePath(QStringLiteral("reset-verify.png"))) && ok;
        client.ui->messages()->dismiss();
        reset->setCode(resetCode);
        reset->verifyCode();
        waitFor([&] { return reset->stage() == ForgotPasswordScreenState::Stage::NewPassword; });
        // Typed but not submitted: the picture shows the filled field and the demo account keeps
        // its password.
        reset->setNewPassword(QStringLiteral("new-password"));
        settle(600);
        ok = shoot(window, out.filePath(QStringLiteral("reset-new-password.png"))) && ok;
        client.ui->messages()->dismiss();
        navigator.back();
        settle(500);
    }

    // Closing while the service is slow to answer: the clean-up's first step waits (virtual time
    // stands still here).
    client.ui->drawer()->close();
    // Registered just before the last picture because a close that waits on this step does not
    // finish, so no stop could follow it.
    client.lifecycle.addCleanupStep(
        {QStringLiteral("SCREENSHOT CLEANUP: "), [&client] { return waitLong(client.clock); }});
    client.ui->app()->requestClose();
    settle(800);
    ok = shoot(window, out.filePath(QStringLiteral("closing.png"))) && ok;
    // One failed picture anywhere in the run is enough for 1, though the others were still
    // written.
    return ok ? 0 : 1;
}
