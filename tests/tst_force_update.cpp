#include "core/logger.h"
#include "platform/url_launcher.h"
#include "services/ads_state.h"
#include "services/api_client.h"
#include "services/app_settings_service.h"
#include "services/force_update_service.h"
#include "support/fake_backend.h"
#include "support/fake_clock.h"
#include "support/test_support.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace morvane;
using namespace morvane::test;

namespace {

// Stands in for the screen and writes each call as one string, the kind first and then the
// arguments, joined by "|". Comparing the whole list therefore also proves that nothing else was
// shown and that the order was right.
class RecordingPresenter final : public ForceUpdatePresenter {
public:
    // A test sets this to false to act as a screen that still exists but is no longer visible.
    bool shown = true;
    QStringList calls;
    // The button callback of the last update dialog. It is empty until such a dialog has been
    // requested, so test it before calling it.
    std::function<void()> updateNow;

    bool isShown() const override { return shown; }
    void showMaintenanceDialog(const QString& title, const QString& message) override {
        calls << "maintenance|" + title + "|" + message;
    }
    void showForceUpdateDialog(const QString& title, const QString& message,
                               std::function<void()> onUpdateNow) override {
        calls << "update|" + title + "|" + message;
        updateNow = std::move(onUpdateNow);
    }
    // The duration is recorded as a bare count of milliseconds, so a message shown for four
    // seconds ends in "|4000".
    void showErrorMessage(const QString& text, std::chrono::milliseconds duration) override {
        calls << "message|" + text + "|" + QString::number(duration.count());
    }
};

// Keeps the addresses instead of opening them, so no browser starts during a test. open() reports
// success, while openFolder() refuses and records nothing.
class RecordingLauncher final : public UrlLauncher {
public:
    QList<QUrl> opened;
    bool open(const QUrl& url) override {
        opened << url;
        return true;
    }
    bool openFolder(const QUrl&) override { return false; }
};

// Wraps the two parts in a successful settings answer. Leaving out ads sends an empty object,
// which makes the ads settings take their defaults.
FakeResponse settingsAnswer(const Json& forceUpdate, const Json& ads = Json::object()) {
    return FakeResponse::json({{"success", true}, {"ads", ads}, {"force_update", forceUpdate}});
}

} // namespace

// Holds the chain of fakes and services that the tests share. The settings service works on the
// same ads object as the test, so a change to ads.planAdsEnabled after construction still affects
// bannerEnabled().
class ForceUpdateTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeBackend> backend;
    std::unique_ptr<FakeClock> clock;
    std::unique_ptr<Logger> logger;
    std::unique_ptr<ApiClient> api;
    AdsState ads;
    std::unique_ptr<AppSettingsService> settings;
    RecordingLauncher launcher;
    std::unique_ptr<RecordingPresenter> screen;

    // The service remembers whether it has shown its dialog, so each service made here stands for
    // a fresh run of the app. Tests that depend on the version gate pass their own build number.
    std::unique_ptr<ForceUpdateService> makeService(const QString& buildNumber = QStringLiteral("11")) {
        return std::make_unique<ForceUpdateService>(*settings, *logger, launcher,
                                                    PackageInfo{QStringLiteral("1.0.0"), buildNumber});
    }

private slots:
    // Qt Test calls this before each test function and again before each data row, so no cached
    // settings, log lines or recorded calls carry over. The order matters: the logger and the API
    // client need the clock, and the settings service needs the client.
    void init() {
        backend = std::make_unique<FakeBackend>();
        clock = std::make_unique<FakeClock>();
        logger = std::make_unique<Logger>(*clock);
        // Without capture the tests could not read the log lines back through captured().
        logger->setCapture(true);
        api = std::make_unique<ApiClient>(backend->baseUrl(), *clock);
        ads = AdsState();
        settings = std::make_unique<AppSettingsService>(*api, *clock, ads);
        launcher.opened.clear();
        screen = std::make_unique<RecordingPresenter>();
    }

    // Checks how loosely typed fields are read. An answer with nothing but the success flag must
    // equal a default AppSettings.
    void settingsRecord() {
        backend->on("GET", "/app/settings", FakeResponse::json({{"success", true}}));
        QCOMPARE(run(settings->fetchSettings()), AppSettings());

        // Registering the same path again replaces the earlier answer. The fields are deliberately
        // of mixed types: text for a flag and a number, a number for a text, a null, and a text
        // where the ads object belongs.
        backend->on("GET", "/app/settings",
                    FakeResponse::json({{"success", true},
                                        {"ads", "not an object"},
                                        {"limits", {{"x", 1}}},
                                        {"force_update",
                                         {{"android_force_update_enabled", "TRUE"},
                                          {"android_min_version_code", "40"},
                                          {"android_update_title", " Hurry "},
                                          {"android_update_message", 7},
                                          {"android_update_url", "https://example.com/get"},
                                          {"android_maintenance_enabled", 0},
                                          {"android_maintenance_message", nullptr}}}}));
        // The forced fetch is needed because no time has passed since the first one, and a plain
        // fetch would return the cached defaults.
        const AppSettings s = run(settings->fetchSettings(true));
        // The unusable ads value counts as absent rather than failing the whole answer, so both
        // ads flags keep their defaults, one true and one false.
        QCOMPARE(s.adsEnabled, true);
        QCOMPARE(s.rewardedEnabled, false);
        QCOMPARE(s.androidForceUpdateEnabled, true);
        QCOMPARE(s.androidMinVersionCode, 40);
        // Text is kept as sent, with its outer spaces. The number 7 in the next field becomes the
        // text "7".
        QCOMPARE(s.androidUpdateTitle, QStringLiteral(" Hurry "));
        QCOMPARE(s.androidUpdateMessage, QStringLiteral("7"));
        QCOMPARE(s.androidUpdateUrl, QStringLiteral("https://example.com/get"));
        QCOMPARE(s.androidMaintenanceEnabled, false);
        // A null message reads as an empty string, not as the word "null".
        QCOMPARE(s.androidMaintenanceMessage, QString());
        // A GET request has no body, so it must not announce a content type.
        QVERIFY(!backend->requests().last().hasHeader("Content-Type"));
    }

    // An answer is reused for 15 minutes. The backend's answer changes from 5 to 6 right after the
    // first fetch, so the value returned shows whether the cache or the backend supplied it.
    void settingsCacheWindowInVirtualTime() {
        backend->on("GET", "/app/settings", settingsAnswer({{"android_min_version_code", 5}}));
        run(settings->fetchSettings());
        backend->on("GET", "/app/settings", settingsAnswer({{"android_min_version_code", 6}}));

        // One millisecond before the limit the old value 5 is still returned and the request count
        // stays at 1.
        clock->advance(15min - 1ms);
        QCOMPARE(run(settings->fetchSettings()).androidMinVersionCode, 5);
        QCOMPARE(backend->count("GET", "/app/settings"), 1);

        // Forcing goes to the backend although the cached answer is still within its window.
        QCOMPARE(run(settings->fetchSettings(true)).androidMinVersionCode, 6);
        QCOMPARE(backend->count("GET", "/app/settings"), 2);

        // Exactly 15 minutes after the forced fetch, a plain fetch must ask the backend again.
        clock->advance(15min);
        run(settings->fetchSettings());
        QCOMPARE(backend->count("GET", "/app/settings"), 3);
    }

    void settingsFailures_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("error");
        // The status is judged before the body: a 500 with valid JSON and a 503 with HTML give the
        // same error, not a format error.
        QTest::newRow("server error") << 500 << R"({"success": false, "message": "down"})"
                                      << "Failed to load app settings";
        QTest::newRow("html page") << 503 << "<html></html>"
                                   << "Failed to load app settings";
        // The success flag must be a real boolean. The text "true" is refused here, although the
        // force update flags accept it.
        QTest::newRow("success as text") << 200 << R"({"success": "true"})"
                                         << "Invalid app settings response";
        QTest::newRow("not JSON") << 200 << "<html></html>"
                                  << "JSON format error";
        QTest::newRow("not an object") << 200 << "[true]"
                                       << "TypeError";
    }
    void settingsFailures() {
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(QString, error);
        // A good answer is cached first, so that the end of the test can show that a failed
        // refresh leaves it in place.
        backend->on("GET", "/app/settings", settingsAnswer({{"android_min_version_code", 5}}));
        run(settings->fetchSettings());
        backend->on("GET", "/app/settings", FakeResponse::text(body.toUtf8(), status, "application/json"));
        const QString failure = failureOf(settings->fetchSettings(true));
        // Compares just the start of the message, which leaves room for details after it.
        QVERIFY2(failure.startsWith(error), qPrintable(failure));
        QCOMPARE(settings->cachedSettings()->androidMinVersionCode, 5);
    }

    void bannerEnabled_data() {
        QTest::addColumn<bool>("fetched");
        QTest::addColumn<QString>("adsObject");
        QTest::addColumn<bool>("planAds");
        QTest::addColumn<bool>("banner");
        // With no settings fetched yet the banner stays off, even if the plan has ads.
        QTest::newRow("nothing fetched") << false << "{}" << true << false;
        QTest::newRow("defaults and plan ads") << true << "{}" << true << true;
        QTest::newRow("plan without ads")
            << true << R"({"ads_enabled": true, "banner_enabled": true})" << false << false;
        QTest::newRow("admob off by 0") << true << R"({"admob_enabled": 0})" << true << false;
        // The banner flag is on when absent, as the defaults row shows. An unrecognised value such
        // as "yes" turns it off instead of falling back to that default.
        QTest::newRow("banner yes is false") << true << R"({"banner_enabled": "yes"})" << true << false;
        QTest::newRow("ads 1 is true") << true << R"({"ads_enabled": 1})" << true << true;
    }
    void bannerEnabled() {
        QFETCH(bool, fetched);
        QFETCH(QString, adsObject);
        QFETCH(bool, planAds);
        QFETCH(bool, banner);
        ads.planAdsEnabled = planAds;
        if (fetched) {
            // The ads object is written as JSON text in the rows so that 0, 1 and "yes" reach the
            // service with their own JSON types.
            backend->on("GET", "/app/settings", settingsAnswer(Json::object(), parseJson(adsObject)));
            run(settings->fetchSettings());
        }
        QCOMPARE(settings->bannerEnabled(), banner);
    }

    // The settings form of the boolean decides whether the gate applies.
    void maintenanceFlagForms_data() {
        QTest::addColumn<QString>("flag");
        QTest::addColumn<bool>("dialog");
        QTest::newRow("true") << "true" << true;
        QTest::newRow("1") << "1" << true;
        QTest::newRow("text 1") << R"("1")" << true;
        QTest::newRow("text True") << R"("True")" << true;
        // Truth is matched narrowly: other non-zero numbers do not count, and neither does 1.0,
        // although it equals 1.
        QTest::newRow("2") << "2" << false;
        QTest::newRow("text yes") << R"("yes")" << false;
        QTest::newRow("1.0") << "1.0" << false;
        QTest::newRow("null") << "null" << false;
    }
    void maintenanceFlagForms() {
        QFETCH(QString, flag);
        QFETCH(bool, dialog);
        backend->on("GET", "/app/settings",
                    settingsAnswer({{"android_maintenance_enabled", parseJson(flag)},
                                    {"android_maintenance_message", "Back at 10:00"}}));
        auto service = makeService();
        // The result tells whether the settings were obtained, not whether the gate is open, so it
        // holds for both kinds of row.
        QVERIFY(run(service->check(screen.get())));
        QCOMPARE(service->updateBlocked(), dialog);
        QCOMPARE(screen->calls,
                 dialog ? QStringList{"maintenance|Maintenance Mode|Back at 10:00"} : QStringList());
    }

    void forceUpdateGate_data() {
        QTest::addColumn<QString>("buildNumber");
        QTest::addColumn<QString>("forceUpdate");
        QTest::addColumn<bool>("dialog");
        QTest::addColumn<QString>("logLine");
        // The gate closes when the flag is on and the current build is below the minimum: 11 is
        // below 12, while 12 is not.
        QTest::newRow("older build")
            << "11"
            << R"({"android_force_update_enabled": true, "android_min_version_code": 12})" << true
            << "FORCE UPDATE CHECK: current=11 min=12 enabled=true";
        QTest::newRow("same build")
            << "12"
            << R"({"android_force_update_enabled": true, "android_min_version_code": 12})" << false
            << "FORCE UPDATE CHECK: current=12 min=12 enabled=true";
        QTest::newRow("gate off") << "11"
                                  << R"({"android_force_update_enabled": 2, "android_min_version_code": 12})"
                                  << false << "FORCE UPDATE CHECK: current=11 min=12 enabled=false";
        // Build "1.0" is not a whole number and is taken as 1. The minimum arrives as the text "2"
        // and is read as 2, so 1 is below 2 and the dialog appears.
        QTest::newRow("unreadable build counts as 1")
            << "1.0"
            << R"({"android_force_update_enabled": "true", "android_min_version_code": "2"})" << true
            << "FORCE UPDATE CHECK: current=1 min=2 enabled=true";
        QTest::newRow("defaults") << "abc"
                                  << "{}" << false << "FORCE UPDATE CHECK: current=1 min=1 enabled=false";
    }
    void forceUpdateGate() {
        QFETCH(QString, buildNumber);
        QFETCH(QString, forceUpdate);
        QFETCH(bool, dialog);
        QFETCH(QString, logLine);
        // The title and message are added here so that the rows hold nothing but the fields that
        // decide the gate.
        Json gate = parseJson(forceUpdate);
        gate["android_update_title"] = "New version";
        gate["android_update_message"] = "Please update.";
        backend->on("GET", "/app/settings", settingsAnswer(gate));
        auto service = makeService(buildNumber);
        QVERIFY(run(service->check(screen.get())));
        // One line is logged whether or not the gate closes, and it shows the values after
        // parsing, not the raw input.
        QCOMPARE(logger->captured(), QStringList{logLine});
        QCOMPARE(service->updateBlocked(), dialog);
        QCOMPARE(service->dialogShown(), dialog);
        QCOMPARE(screen->calls, dialog ? QStringList{"update|New version|Please update."} : QStringList());
    }

    // Build 11 is far below 99, so the update gate would close too, yet the maintenance dialog is
    // the single one shown. The empty message is replaced by the built-in text.
    void maintenanceWinsOverForceUpdate() {
        backend->on("GET", "/app/settings",
                    settingsAnswer({{"android_force_update_enabled", true},
                                    {"android_min_version_code", 99},
                                    {"android_maintenance_enabled", true},
                                    {"android_maintenance_message", ""}}));
        auto service = makeService();
        run(service->check(screen.get()));
        QCOMPARE(
            screen->calls,
            QStringList{"maintenance|Maintenance Mode|Morvane VPN is currently under maintenance. Please try "
                        "again later."});
        QVERIFY(service->updateBlocked());
    }

    // Being blocked and having shown a dialog are separate states: the first follows the latest
    // check, the second stays set for the life of the service.
    void oneBlockingDialogPerRun() {
        auto service = makeService("11");
        backend->on(
            "GET", "/app/settings",
            settingsAnswer({{"android_force_update_enabled", true}, {"android_min_version_code", 12}}));
        run(service->check(screen.get()));
        QCOMPARE(screen->calls.size(), 1);

        // A later check finds maintenance on: blocked again, but no second dialog.
        backend->on("GET", "/app/settings", settingsAnswer({{"android_maintenance_enabled", true}}));
        run(service->check(screen.get(), false));
        QVERIFY(service->updateBlocked());
        QCOMPARE(screen->calls.size(), 1);

        // Gates open again: no longer blocked, but the run has had its dialog.
        backend->on("GET", "/app/settings", settingsAnswer(Json::object()));
        run(service->check(screen.get(), false));
        QVERIFY(!service->updateBlocked());
        QVERIFY(service->dialogShown());
        // The clock stands still in this test, so a check that used the cache would leave the
        // count at 1 and miss both changes.
        QCOMPARE(backend->count("GET", "/app/settings"), 3); // every check fetches afresh
    }

    void updateNowOpensTheUrl_data() {
        QTest::addColumn<QString>("url");
        QTest::newRow("with url") << "https://example.com/download";
        QTest::newRow("empty url") << "";
    }
    void updateNowOpensTheUrl() {
        QFETCH(QString, url);
        backend->on("GET", "/app/settings",
                    settingsAnswer({{"android_force_update_enabled", true},
                                    {"android_min_version_code", 12},
                                    {"android_update_url", toStd(url)}}));
        auto service = makeService("11");
        run(service->check(screen.get()));
        // Calling an empty std::function throws, so its presence is checked first. The callback is
        // supplied even when the address is empty.
        QVERIFY(screen->updateNow);
        screen->updateNow();
        screen->updateNow(); // the dialog stays open, so the button can be pressed again
        // Each press opens the address once more, which gives two entries. With an empty address a
        // press does nothing.
        QCOMPARE(launcher.opened, url.isEmpty() ? QList<QUrl>() : QList<QUrl>({QUrl(url), QUrl(url)}));
    }

    void failedCheckFailsOpen_data() {
        QTest::addColumn<bool>("showErrorSnackBar");
        QTest::newRow("splash") << true;
        QTest::newRow("periodic") << false;
    }
    void failedCheckFailsOpen() {
        QFETCH(bool, showErrorSnackBar);
        auto service = makeService();
        // The service is blocked first, so that the failed check has a block to lift. Starting
        // unblocked would prove nothing.
        backend->on("GET", "/app/settings", settingsAnswer({{"android_maintenance_enabled", true}}));
        run(service->check(screen.get()));
        QVERIFY(service->updateBlocked());
        // Clears what the first check recorded, so the comparisons below see the failed check
        // alone.
        screen->calls.clear();
        logger->clearCaptured();

        backend->on("GET", "/app/settings", FakeResponse::json({{"success", false}}, 500));
        // A failed fetch yields no settings and lifts the block, so a backend outage does not lock
        // users out.
        QCOMPARE(run(service->check(screen.get(), showErrorSnackBar)), std::nullopt);
        QVERIFY(!service->updateBlocked());
        QCOMPARE(logger->captured(), QStringList{"APP SETTINGS CHECK ERROR: Failed to load app settings"});
        // The error is logged in both cases, but the user sees it just when the caller asks for
        // it.
        QCOMPARE(screen->calls,
                 showErrorSnackBar ? QStringList{"message|Failed to load app settings|4000"} : QStringList());
    }

    // A hidden screen gets neither a dialog nor an error message, though the first check still
    // returns its settings. Since dialogShown() stays false, the one dialog of the run is not used
    // up.
    void screenNoLongerShown() {
        auto service = makeService();
        screen->shown = false;
        backend->on("GET", "/app/settings", settingsAnswer({{"android_maintenance_enabled", true}}));
        QVERIFY(run(service->check(screen.get())));
        backend->on("GET", "/app/settings", FakeResponse::json({{"success", false}}, 500));
        QVERIFY(!run(service->check(screen.get())));
        QVERIFY(screen->calls.isEmpty());
        QVERIFY(!service->updateBlocked());
        QVERIFY(!service->dialogShown());
    }

    void screenDestroyedWhileFetching() {
        auto service = makeService();
        // The answer is held back so that the screen can be destroyed while the check is waiting
        // for it.
        backend->on("GET", "/app/settings",
                    FakeResponse::heldUntilReleased(settingsAnswer({{"android_maintenance_enabled", true}})));
        auto pending = start(service->check(screen.get()));
        // Waits until the request has reached the backend. Destroying the screen earlier would not
        // test the moment in the middle of the fetch.
        QTRY_COMPARE(backend->heldCount(), 1);
        screen.reset();
        backend->releaseHeld();
        QVERIFY(pending->wait());
        // Two levels are tested: the check has finished, and it has returned settings. The loss of
        // the screen must not count as a failed fetch.
        QVERIFY(pending->value && *pending->value);
        QVERIFY(!service->dialogShown());
    }

    void onlyWebAddressesAreLaunched_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("web");
        QTest::newRow("https") << "https://example.com/app" << true;
        // QUrl turns the scheme into lower case, so capitals in the address make no difference.
        QTest::newRow("http") << "HTTP://example.com" << true;
        QTest::newRow("file") << "file:///C:/Windows/System32/calc.exe" << false;
        QTest::newRow("unc path") << "\\\\server\\share\\setup.exe" << false;
        QTest::newRow("custom scheme") << "ms-settings:network" << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        // A web scheme alone is not enough; the address must name a host as well.
        QTest::newRow("no host") << "https://" << false;
        QTest::newRow("empty") << "" << false;
    }
    void onlyWebAddressesAreLaunched() {
        QFETCH(QString, url);
        QFETCH(bool, web);
        // Tests the decision by itself, so the accepted addresses do not open a browser.
        QCOMPARE(DesktopUrlLauncher::isWebAddress(QUrl(url)), web);
    }

    // Only an existing local folder is handed to the desktop (the cases that would be are not run
    // here: they open a file manager).
    void folderLauncherRefusesEverythingButFolders() {
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("tool.sh")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // This local object hides the recording launcher of the fixture, so the real class is
        // tested here.
        DesktopUrlLauncher launcher;
        // Being local and existing is not enough: tool.sh is a file, and handing a file to the
        // desktop could run it.
        QVERIFY(!launcher.openFolder(QUrl::fromLocalFile(file.fileName())));
        QVERIFY(!launcher.openFolder(QUrl::fromLocalFile(dir.filePath(QStringLiteral("missing")))));
        QVERIFY(!launcher.openFolder(QUrl(QStringLiteral("https://example.com/"))));
        QVERIFY(!launcher.openFolder(QUrl()));
        QVERIFY(!launcher.open(QUrl::fromLocalFile(dir.path()))); // and open() takes no folder
    }
};

// The application object created here provides the event loop that the waiting in these tests
// relies on.
QTEST_GUILESS_MAIN(ForceUpdateTest)
#include "tst_force_update.moc"
