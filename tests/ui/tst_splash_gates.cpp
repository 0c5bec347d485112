#include "ui/dialogs/gate_dialogs.h"
#include "ui/dialogs/gate_presenter.h"
#include "ui/message_bar.h"
#include "ui/navigator.h"
#include "ui/screens/splash/splash_screen_state.h"
#include "ui_fixture.h"

#include <QSignalSpy>

Q_IMPORT_QML_PLUGIN(MorvanePlugin)

using namespace morvane;
using namespace morvane::test;

namespace {

struct SplashFixture : UiFixture {
    SplashScreenState& splash = *ui.splash();
    GateDialogs& gate = *ui.gate();
    MessageBar& messages = *ui.messages();
    QSignalSpy replaced{ui.navigator(), &Navigator::replaceRootRequested};

    int settingsFetches() const { return backend.count("GET", QStringLiteral("/app/settings")); }
    // Starts the splash and runs its wait; the check is then on its way.
    bool runWait() {
        splash.start();
        if (!waitForWait(SplashScreenState::kWait))
            return false;
        clock.advance(SplashScreenState::kWait);
        return true;
    }
    QList<Navigator::Page> replacements() const {
        QList<Navigator::Page> pages;
        for (const QList<QVariant>& args : replaced)
            pages.append(args.at(0).value<Navigator::Page>());
        return pages;
    }
};

const QList<Navigator::Page> kHome{Navigator::Page::Home};

} // namespace

class SplashGatesTest : public QObject {
    Q_OBJECT

    std::unique_ptr<SplashFixture> f;

private slots:
    void init() { f = std::make_unique<SplashFixture>(); }
    void cleanup() { f.reset(); }

    void splashGoesHomeAfterItsWaitAndTheCheck() {
        f->splash.start();
        f->splash.start(); // once only
        QVERIFY(f->waitForWait(SplashScreenState::kWait));
        f->clock.advance(SplashScreenState::kWait - 1ms);
        QVERIFY(f->settle(1));
        QCOMPARE(f->settingsFetches(), 0);
        f->clock.advance(1ms);
        QTRY_COMPARE(f->replacements(), kHome);
        QVERIFY(f->settingsFetches() >= 1); // the check; the home tab then asks for its banner
        QVERIFY(!f->splash.shown());
        QVERIFY(!f->messages.visible());
        QVERIFY(!f->gate.shown());
    }

    // Settings unreachable: the message, and the home screen all the same (the gates fail open).
    void unreachableSettingsStillLeadHome() {
        f->backend.on("GET", QStringLiteral("/app/settings"), FakeResponse::json({{"success", false}}, 500));
        QVERIFY(f->runWait());
        QTRY_COMPARE(f->replacements(), kHome);
        QVERIFY(f->messages.visible());
        QCOMPARE(f->messages.text(), QStringLiteral("Failed to load app settings"));
        QVERIFY(f->logged(QStringLiteral("APP SETTINGS CHECK ERROR: Failed to load app settings")));
        f->clock.advance(MessageBar::kDuration);
        QVERIFY(!f->messages.visible());
    }

    void aGateKeepsTheSplashForGood_data() {
        QTest::addColumn<QString>("forceUpdate");
        QTest::addColumn<GateDialogs::Kind>("kind");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");
        QTest::newRow("maintenance, no message")
            << R"({"android_maintenance_enabled": 1, "android_maintenance_message": ""})"
            << GateDialogs::Kind::Maintenance << "Maintenance Mode"
            << "Morvane VPN is currently under maintenance. Please try again later.";
        QTest::newRow("maintenance wins over an update")
            << R"({"android_maintenance_enabled": true, "android_maintenance_message": "Back at noon",
                   "android_force_update_enabled": true, "android_min_version_code": 13})"
            << GateDialogs::Kind::Maintenance << "Maintenance Mode"
            << "Back at noon";
        QTest::newRow("build 12 below 13")
            << R"({"android_force_update_enabled": true, "android_min_version_code": 13,
                   "android_update_title": "New build", "android_update_message": "Please update"})"
            << GateDialogs::Kind::ForceUpdate << "New build"
            << "Please update";
    }
    void aGateKeepsTheSplashForGood() {
        QFETCH(QString, forceUpdate);
        QFETCH(GateDialogs::Kind, kind);
        QFETCH(QString, title);
        QFETCH(QString, message);
        f->serveSettings(Json::parse(forceUpdate.toStdString()));
        QSignalSpy changed(&f->gate, &GateDialogs::changed);
        QVERIFY(f->runWait());
        QTRY_COMPARE(changed.size(), 1);
        QCOMPARE(f->gate.kind(), kind);
        QVERIFY(f->gate.shown());
        QCOMPARE(f->gate.title(), title);
        QCOMPARE(f->gate.message(), message);
        QCOMPARE(f->gate.hasUpdateButton(), kind == GateDialogs::Kind::ForceUpdate);
        QCOMPARE(GateDialogs::updateButtonText(), QStringLiteral("Update Now"));
        QVERIFY(f->settle(0));
        f->clock.advance(1h);
        QVERIFY(f->replacements().isEmpty());
        QVERIFY(f->splash.shown());

        // Nothing takes the dialog down or swaps it: not "Update Now", not a later check that finds
        // the gates open, not one that finds the other gate.
        f->gate.updateNow();
        GatePresenter root(f->gate, f->messages, [] { return true; });
        f->serveSettings(Json::object());
        run(f->forceUpdate.check(&root, false));
        f->serveSettings({{"android_force_update_enabled", true}, {"android_min_version_code", 99}});
        run(f->forceUpdate.check(&root, false));
        f->gate.showMaintenance(QStringLiteral("Other"), QStringLiteral("Other"));
        QCOMPARE(changed.size(), 1);
        QCOMPARE(f->gate.kind(), kind);
        QCOMPARE(f->gate.title(), title);
    }

    void updateNowOpensTheUpdatePage_data() {
        QTest::addColumn<QString>("url");
        QTest::newRow("address") << "https://example.com/get";
        QTest::newRow("empty address") << "";
    }
    void updateNowOpensTheUpdatePage() {
        QFETCH(QString, url);
        f->serveSettings({{"android_force_update_enabled", true},
                          {"android_min_version_code", 13},
                          {"android_update_url", toStd(url)}});
        QVERIFY(f->runWait());
        QTRY_VERIFY(f->gate.shown());
        f->gate.updateNow();
        f->gate.updateNow();
        QCOMPARE(f->urlLauncher.opened.size(), url.isEmpty() ? 0 : 2);
        if (!url.isEmpty())
            QCOMPARE(f->urlLauncher.opened.first(), QUrl(url));
        QCOMPARE(f->gate.kind(), GateDialogs::Kind::ForceUpdate); // the dialog stays
    }

    // A splash that has gone (another root page laid) no longer acts: not after its wait, not
    // after the check.
    void aSplashThatWentStaysQuiet_data() {
        QTest::addColumn<bool>("duringTheCheck");
        QTest::newRow("gone during the wait") << false;
        QTest::newRow("gone during the check") << true;
    }
    void aSplashThatWentStaysQuiet() {
        QFETCH(bool, duringTheCheck);
        FakeResponse maintenance =
            FakeResponse::json({{"success", true},
                                {"ads", Json::object()},
                                {"force_update", {{"android_maintenance_enabled", true}}}});
        // Still on its way when the page goes.
        f->backend.on("GET", QStringLiteral("/app/settings"), FakeResponse::heldUntilReleased(maintenance));
        f->splash.start();
        QVERIFY(f->waitForWait(SplashScreenState::kWait));
        // Any page but the splash will do; one that loads nothing keeps the count of requests the
        // splash's own.
        const QList<Navigator::Page> other{Navigator::Page::Login};
        if (duringTheCheck) {
            f->clock.advance(SplashScreenState::kWait);
            f->ui.navigator()->replaceRoot(other.first());
        } else {
            f->ui.navigator()->replaceRoot(other.first());
            f->clock.advance(SplashScreenState::kWait);
        }
        QVERIFY(!f->splash.shown());
        if (duringTheCheck)
            QTRY_COMPARE(f->backend.heldCount(), 1);
        f->backend.releaseHeld();
        QVERIFY(f->settle(0));
        QCOMPARE(f->settingsFetches(), duringTheCheck ? 1 : 0);
        QCOMPARE(f->replacements(), other); // the test's own, none of the splash's
        QVERIFY(!f->gate.shown());
    }

    void messageBarShowsForFourSeconds() {
        MessageBar& bar = f->messages;
        QSignalSpy serial(&bar, &MessageBar::serialChanged);
        bar.show(QStringLiteral("A"));
        QVERIFY(bar.visible());
        QCOMPARE(bar.text(), QStringLiteral("A"));
        f->clock.advance(MessageBar::kDuration - 1ms);
        QVERIFY(bar.visible());
        f->clock.advance(1ms);
        QVERIFY(!bar.visible());
        QCOMPARE(bar.text(), QStringLiteral("A")); // kept while the bar animates away

        // A new message replaces the one showing at once, and its four seconds start over.
        bar.show(QStringLiteral("B"));
        f->clock.advance(3s);
        bar.show(QStringLiteral("C"));
        QCOMPARE(bar.text(), QStringLiteral("C"));
        f->clock.advance(3s);
        QVERIFY(bar.visible());
        f->clock.advance(1s);
        QVERIFY(!bar.visible());

        // The same text again is a new message.
        bar.show(QStringLiteral("C"));
        QCOMPARE(serial.size(), 4);
        bar.dismiss();
        QVERIFY(!bar.visible());
        QCOMPARE(f->clock.pendingTimers(), 0);
    }

    void messageBarQueue() {
        MessageBar& bar = f->messages;
        bar.enqueue(QStringLiteral("A")); // nothing showing: at once
        QCOMPARE(bar.text(), QStringLiteral("A"));
        f->clock.advance(1s);
        bar.enqueue(QStringLiteral("B"));
        bar.enqueue(QStringLiteral("C"));
        QCOMPARE(bar.text(), QStringLiteral("A"));
        QCOMPARE(bar.queued(), 2);
        f->clock.advance(3s);
        QCOMPARE(bar.text(), QStringLiteral("B")); // A's four seconds are over
        QVERIFY(bar.visible());
        bar.dismiss();
        QCOMPARE(bar.text(), QStringLiteral("C")); // the user closed B
        // A replacing message takes over at once; what waits keeps its turn after it.
        bar.enqueue(QStringLiteral("D"));
        bar.show(QStringLiteral("E"));
        QCOMPARE(bar.text(), QStringLiteral("E"));
        f->clock.advance(MessageBar::kDuration);
        QCOMPARE(bar.text(), QStringLiteral("D"));
        f->clock.advance(MessageBar::kDuration);
        QVERIFY(!bar.visible());
        QCOMPARE(bar.queued(), 0);
    }
};

QTEST_MAIN(SplashGatesTest)
#include "tst_splash_gates.moc"
