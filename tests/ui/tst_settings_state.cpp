/*
 * Checks the settings page's state, and the texts of the information pages, without a window: each
 * test opens the page through the navigator and then calls its methods directly. What the page
 * needs comes from the fixture's fake backend and configuration, and the effects are read back
 * from the preferences, the controller, the message bar and doubles such as the firewall, the
 * autostart entry and the URL launcher. A plan answer has to be set before open(), because opening
 * the page sends the plan request and open() returns once that request has settled. A new fixture
 * for every test and data row keeps a switch or stored value from reaching the next one.
 */
#include "ui/message_bar.h"
#include "ui/navigator.h"
#include "ui/screens/info/info_pages_state.h"
#include "ui/screens/settings/settings_screen_state.h"
#include "ui_fixture.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>

using namespace morvane;
using namespace morvane::test;

namespace {

// page is set by open() alone. A test that opens the page through nav directly leaves it on the
// earlier state, which is how two openings can be compared.
struct Fixture : UiFixture {
    // Binding to ui here is sound because the base class is fully built before this member.
    Navigator& nav = *ui.navigator();
    // The state of the page's last opening.
    SettingsScreenState* page = nullptr;

    // The answer carries no plan_status, so the page gets an error and no plan to judge.
    void serveFailingPlan() {
        backend.on("GET", QStringLiteral("/user/plan-status"),
                   FakeResponse::json({{"success", false}, {"message", "down"}}, 500));
    }
    // Opens the page and waits until its plan request has answered.
    bool open() {
        // Taken before the page opens, so that an earlier opening's request is not mistaken for
        // this one's: with one request already recorded, the wait below needs the count to reach
        // two.
        const int before = backend.count("GET", QStringLiteral("/user/plan-status"));
        // The cast gives null for a state of another type, and open() then returns false without
        // waiting.
        page = qobject_cast<SettingsScreenState*>(nav.open(Navigator::Page::Settings));
        // A recorded request is not yet an answered one, so settle(0) is asked as well, and only
        // after the count has gone up.
        return page && QTest::qWaitFor(
            [&] { return backend.count("GET", QStringLiteral("/user/plan-status")) > before && settle(0); });
    }
};

} // namespace

class SettingsStateTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Fixture> f;

private slots:
    void init() { f = std::make_unique<Fixture>(); }
    void cleanup() { f.reset(); }

    // The switch is offered to paid plans only, in any letter case, and never after a failure.
    void switchOnlyForPaidPlans_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("shown");
        QTest::newRow("plus") << "plus" << true;
        QTest::newRow("Pro") << "Pro" << true;
        QTest::newRow("ULTRA") << "ULTRA" << true;
        QTest::newRow("free") << "free" << false;
        QTest::newRow("guest") << "guest" << false;
        QTest::newRow("trial") << "trial" << false;
        // The empty code is never served as a plan; it tells the test to set up the failing answer
        // instead.
        QTest::newRow("failed request") << "" << false;
    }
    void switchOnlyForPaidPlans() {
        QFETCH(QString, code);
        QFETCH(bool, shown);
        if (code.isEmpty())
            f->serveFailingPlan();
        else
            f->servePlan(Fixture::plan(code));
        QVERIFY(f->open());
        // A hidden switch is also what a page shows before its plan is known, so the false rows
        // mean something only because open() has already waited for the answer.
        QTRY_COMPARE(f->page->showAutoReconnect(), shown);
    }

    // An announced plan change while the page is open shows the switch without reopening; a new
    // opening starts without it until the plan answers.
    void planChangeWhileOpenShowsTheSwitch() {
        f->servePlan(Fixture::plan(QStringLiteral("free")));
        QVERIFY(f->open());
        QVERIFY(!f->page->showAutoReconnect());
        // Replaces the free answer. The open page learns of it through the fetch on the next line,
        // which goes through the plan service and not through the page.
        f->servePlan(Fixture::plan(QStringLiteral("plus")));
        run(f->plans.getPlanStatus(true)); // raises planVersion
        QTRY_VERIFY(f->page->showAutoReconnect());

        // f->page still points to the state just closed, and the check after the next fetch reads
        // it: it keeps the true it got from the plus plan although the backend now says free.
        f->nav.back();
        f->servePlan(Fixture::plan(QStringLiteral("free")));
        run(f->plans.getPlanStatus(true)); // not shown: no request of its own, nothing changes
        QVERIFY(f->page->showAutoReconnect());
        // Held back so that the time between opening and answer can be looked at. open() is no use
        // here, as it would wait for an answer that does not come until releaseHeld().
        f->backend.on("GET", QStringLiteral("/user/plan-status"),
                      FakeResponse::heldUntilReleased(
                          FakeResponse::json({{"success", true}, {"plan_status", Fixture::plan("ultra")}})));
        auto* again = qobject_cast<SettingsScreenState*>(f->nav.open(Navigator::Page::Settings));
        QVERIFY(again && again != f->page);
        // The request must have reached the backend first; otherwise releaseHeld() would have
        // nothing to let go.
        QVERIFY(QTest::qWaitFor([&] { return f->backend.heldCount() == 1; }));
        QVERIFY(!again->showAutoReconnect());
        f->backend.releaseHeld();
        QTRY_VERIFY(again->showAutoReconnect());
    }

    // The switch drives the controller, which keeps the value: a reopened page shows it off.
    void switchFollowsAndDrivesTheController() {
        QVERIFY(f->open());
        QVERIFY(f->page->autoReconnectEnabled());
        QSignalSpy changed(f->page, &SettingsScreenState::autoReconnectEnabledChanged);
        f->page->setAutoReconnectEnabled(false);
        QVERIFY(!f->controller.alwaysAutoReconnectEnabled());
        QVERIFY(!f->page->autoReconnectEnabled());
        // One change gives one signal, even though the controller holds the value and the page
        // only shows it.
        QCOMPARE(changed.count(), 1);
        f->nav.back();
        QVERIFY(f->open());
        QVERIFY(!f->page->autoReconnectEnabled());
        // A missing preference would read as true here and fail, so this proves that false was
        // really written.
        QCOMPARE(f->preferences.getBool(VpnController::Keys::alwaysAutoReconnectEnabled).value_or(true),
                 false);
    }

    void versionFooter_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("build");
        QTest::addColumn<QString>("expected");
        QTest::newRow("known") << "1.0.3"
                               << "7"
                               << "Version 1.0.3+7";
        // With neither name nor build the footer is the bare word, with no trailing space and no
        // plus sign.
        QTest::newRow("unknown") << ""
                                 << ""
                                 << "Version";
    }
    void versionFooter() {
        QVERIFY(f->open());
        QFETCH(QString, name);
        QFETCH(QString, build);
        QFETCH(QString, expected);
        // Set after the page is open, so the text has to be worked out when it is asked for and
        // not stored at opening.
        f->package = PackageInfo{name, build};
        QCOMPARE(f->page->versionText(), expected);
    }

    void tilesOpenTheirPagesAndLinks() {
        QVERIFY(f->open());
        // Made after open(), so the settings page's own opening is not among the four counted
        // below.
        QSignalSpy opened(&f->nav, &Navigator::openRequested);
        f->page->openPlans();
        f->page->openPrivacy();
        f->page->openSupport();
        f->page->openAbout();
        QCOMPARE(opened.count(), 4);
        const QList<Navigator::Page> expected{Navigator::Page::Plans, Navigator::Page::Privacy,
                                              Navigator::Page::Support, Navigator::Page::About};
        for (int i = 0; i < 4; ++i)
            QCOMPARE(opened.at(i).at(0).value<Navigator::Page>(), expected.at(i));
        // Changed while the page is open: rateApp() has to read the address at the time of the
        // tap.
        f->config.storeUrl = QStringLiteral("https://store.example/app");
        f->page->rateApp();
        QCOMPARE(f->urlLauncher.opened, QList<QUrl>{QUrl(QStringLiteral("https://store.example/app"))});
    }

    // The log folder: offered once there is a log file, and opened as that file's folder.
    void logFolderOpensTheFoldersOfTheLogFile() {
        QVERIFY(f->open());
        QVERIFY(!f->page->logFolderAvailable());
        // With no log file the call does nothing, even when made without asking
        // logFolderAvailable() first.
        f->page->openLogFolder();
        QVERIFY(f->urlLauncher.openedFolders.isEmpty());

        QVERIFY(f->logger.openFile(f->dir.filePath(QStringLiteral("logs/morvane-vpn.log"))));
        // The page is closed and opened again, so the availability checked next belongs to an
        // opening made after the log file exists.
        f->nav.back();
        QVERIFY(f->open());
        QVERIFY(f->page->logFolderAvailable());
        f->page->openLogFolder();
        QCOMPARE(
            f->urlLauncher.openedFolders,
            QList<QUrl>{QUrl::fromLocalFile(QDir(f->dir.path()).absoluteFilePath(QStringLiteral("logs")))});
        // The launcher records folders and links in separate lists; a folder opened as an ordinary
        // link would turn up in this one.
        QVERIFY(f->urlLauncher.opened.isEmpty());
    }

    // Launch at login shows what the system holds each time the page opens; a refused change
    // leaves the switch as the system has it and says why.
    void launchAtLoginShowsTheSystem() {
        f->autostart.enabled = true; // set elsewhere before the page opened
        QVERIFY(f->open());
        QVERIFY(f->page->launchAtLoginAvailable());
        QVERIFY(f->page->launchAtLogin());
        f->page->setLaunchAtLogin(false);
        QVERIFY(!f->autostart.enabled);
        QVERIFY(!f->page->launchAtLogin());

        // The entry is off at this point, so a refused switch-on has to leave the page showing
        // off.
        f->autostart.refuse = true;
        f->page->setLaunchAtLogin(true);
        QVERIFY(!f->page->launchAtLogin());
        QCOMPARE(f->ui.messages()->text(), QStringLiteral("The desktop refused the change"));
    }

    void desktopNoticesSwitch() {
        QVERIFY(f->open());
        QVERIFY(f->page->desktopNoticesEnabled()); // on unless switched off
        QSignalSpy changed(f->page, &SettingsScreenState::desktopNoticesEnabledChanged);
        f->page->setDesktopNoticesEnabled(false);
        // The key is spelled out, so renaming it, which would lose the choice already stored,
        // fails here.
        QCOMPARE(f->preferences.getBool(QStringLiteral("desktop_notifications_enabled")), std::optional<bool>(false));
        QVERIFY(!f->page->desktopNoticesEnabled());
        // Setting the value it already has must not signal again; the count below stays at one.
        f->page->setDesktopNoticesEnabled(false);
        QCOMPARE(changed.size(), 1);
    }

    // Turned on only where the firewall may be changed; otherwise the message bar says why and the
    // switch stays off. Off lifts a block in place.
    void blockSwitch() {
        QVERIFY(f->open());
        QVERIFY(!f->page->blockInternetOnDrop()); // off unless turned on
        // A non-empty refusal makes the firewall double turn the change down, and its text becomes
        // the end of the message checked below.
        f->firewall.refusal = QStringLiteral("changing the firewall needs administrator rights (run Morvane VPN as root)");
        f->page->setBlockInternetOnDrop(true);
        // The change is not finished when the setter returns, so the test waits for the busy flag
        // to drop before it reads the result.
        QTRY_VERIFY(!f->page->blockSwitchBusy());
        QVERIFY(!f->page->blockInternetOnDrop());
        // A refused attempt stores nothing at all, which differs from the stored false that
        // switching off leaves at the end.
        QVERIFY(!f->preferences.contains(QStringLiteral("block_internet_on_drop")));
        QCOMPARE(f->ui.messages()->text(), QStringLiteral("Cannot block the internet when the VPN drops: changing "
                                                          "the firewall needs administrator rights (run Morvane "
                                                          "VPN as root)"));
        f->ui.messages()->dismiss(); // its timer would stand in the connect's way

        f->firewall.refusal.clear();
        f->page->setBlockInternetOnDrop(true);
        // Both are waited for together: the switch has to be on and the change has to be over.
        QTRY_VERIFY(f->page->blockInternetOnDrop() && !f->page->blockSwitchBusy());
        QCOMPARE(f->preferences.getBool(QStringLiteral("block_internet_on_drop")), std::optional<bool>(true));

        QVERIFY(f->connectNow());
        // The switch alone is not checked against the firewall; the block is looked for once a
        // connection is up.
        QVERIFY(f->firewall.inPlace);
        f->page->setBlockInternetOnDrop(false);
        QTRY_VERIFY(!f->page->blockInternetOnDrop() && !f->page->blockSwitchBusy());
        QCOMPARE(f->preferences.getBool(QStringLiteral("block_internet_on_drop")), std::optional<bool>(false));
        QVERIFY(!f->firewall.inPlace);
        QVERIFY(f->controller.isConnected()); // the connection itself goes on
    }

    // The report goes to the chosen file, readable by this user only; the message bar says where,
    // or why it could not be written.
    void diagnosticsAreSavedWhereChosen() {
        QVERIFY(f->open());
        QVERIFY(f->page->diagnosticsAvailable());
        QVERIFY(f->page->suggestedDiagnosticsFile().fileName().startsWith(QStringLiteral("morvane-vpn-diagnostics-")));
        QSignalSpy asked(f->page, &SettingsScreenState::diagnosticsFileRequested);
        // Choosing only asks for a file and offers the suggested one. Nothing is written until
        // saveDiagnostics() is called with the answer.
        f->page->chooseDiagnosticsFile();
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked.first().first().toUrl(), f->page->suggestedDiagnosticsFile());
        const QString path = f->dir.filePath(QStringLiteral("diag.txt"));
        f->page->saveDiagnostics(QUrl::fromLocalFile(path));
        QFile file(path);
        // Read straight after the call, so saveDiagnostics() has to have written and closed the
        // whole report before it returns.
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), f->diagnosticsText.toUtf8());
        QVERIFY(test::othersCannotRead(path));
        QCOMPARE(f->ui.messages()->text(), QStringLiteral("Diagnostics saved to ") + QDir::toNativeSeparators(path));

        // The missing folder is not created; the write fails and the message bar takes the reason.
        f->page->saveDiagnostics(QUrl::fromLocalFile(f->dir.filePath(QStringLiteral("no-such-folder/diag.txt"))));
        QVERIFY(f->ui.messages()->text().startsWith(QStringLiteral("Could not save the diagnostics: ")));
    }

    // The information pages take every address and contact from the configuration.
    void infoTextsComeFromTheConfiguration() {
        f->config.websiteUrl = QStringLiteral("https://site.example");
        f->config.supportEmail = QStringLiteral("help@site.example");
        f->config.adminEmail = QStringLiteral("admin@site.example");
        f->config.telegramHandle = QStringLiteral("sitehelp");
        const auto* page = qobject_cast<InfoPagesState*>(f->nav.open(Navigator::Page::About));
        QVERIFY(page);
        const InfoPagesState& info = *page;
        QCOMPARE(info.supportLines(), QStringList({"Email: help@site.example", "Admin: admin@site.example",
                                                   "Website: https://site.example", "Telegram: @sitehelp"}));
        const QStringList about = info.aboutText().split(QLatin1Char('\n'));
        // The lines are checked by position, so one added, removed or moved has to be followed by
        // the indexes below.
        QCOMPARE(about.size(), 14);
        QCOMPARE(about.at(0), QStringLiteral("Fast, secure and reliable VPN service"));
        QCOMPARE(about.at(4), QStringLiteral("• Secure Connection"));
        QCOMPARE(about.at(9), QStringLiteral("Website: https://site.example"));
        QCOMPARE(about.at(10), QStringLiteral("Support: help@site.example"));
        QCOMPARE(about.at(11), QStringLiteral("Admin: admin@site.example"));
        QCOMPARE(about.at(13), QStringLiteral("Thank you for using Morvane VPN."));
        // The same open page is asked again, so the texts are built on each call. The @ is added
        // only when absent: "sitehelp" became "@sitehelp", while "@already" keeps its single one.
        f->config.telegramHandle = QStringLiteral("@already");
        QCOMPARE(info.supportLines().at(3), QStringLiteral("Telegram: @already"));
        QCOMPARE(info.privacyText().split(QLatin1Char('\n')).at(2),
                 QStringLiteral("We do not collect browsing activity."));
    }
};

QTEST_MAIN(SettingsStateTest)
#include "tst_settings_state.moc"
