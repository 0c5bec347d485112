// The window as it looks and as assistive tools read it: the typeface, the palette of the stock
// controls, where the message bar sits, the pull-to-refresh indicators, the servers list's first
// position, an accessible name on every control of every page, and the texts table the screens
// take their fixed texts from.
#include "screen_window.h"
#include "ui/app/vpn_app_state.h"
#include "ui/message_bar.h"
#include "ui/navigator.h"
#include "ui/screens/home/home_screen_state.h"
#include "ui/screens/home/home_tab_state.h"
#include "ui/screens/notifications/notifications_screen_state.h"
#include "ui/screens/premium/premium_screen_state.h"
#include "ui/screens/profile/account_deletion.h"
#include "ui/screens/profile/change_password_dialog.h"
#include "ui/screens/profile/profile_screen_state.h"
#include "ui/shell/drawer_state.h"
#include "ui/texts.h"
#include "ui_fixture.h"

#include <QAccessible>
#include <QDirIterator>
#include <QFile>
#include <QFontInfo>
#include <QMetaProperty>
#include <QQuickItem>
#include <QTest>

Q_IMPORT_QML_PLUGIN(MorvanePlugin)

using namespace morvane;
using namespace morvane::test;

namespace {

// The controls a user operates: each needs a name that a screen reader can say.
bool isOperable(QAccessible::Role role) {
    switch (role) {
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::Slider:
    case QAccessible::SpinBox:
    case QAccessible::Link:
    case QAccessible::MenuItem:
    case QAccessible::PageTab:
    case QAccessible::ButtonMenu:
        return true;
    default:
        return false;
    }
}

// "role objectName" of every shown control under `node` that has no accessible name.
void collectUnnamed(QAccessibleInterface* node, QStringList& unnamed, int depth = 0) {
    if (!node || depth > 64)
        return;
    if (node->state().invisible)
        return;
    if (isOperable(node->role()) && node->text(QAccessible::Name).trimmed().isEmpty()) {
        const QObject* object = node->object();
        unnamed << QStringLiteral("%1 %2 (%3)")
                       .arg(int(node->role()))
                       .arg(object ? object->objectName() : QString())
                       .arg(object ? QString::fromLatin1(object->metaObject()->className()) : QString());
    }
    for (int i = 0; i < node->childCount(); ++i)
        collectUnnamed(node->child(i), unnamed, depth + 1);
}

} // namespace

class WindowLookTest : public QObject {
    Q_OBJECT

private slots:
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral("qrc:/|QML|Binding"))); }

    // Plain Text items too draw in the bundled face, not the system's.
    void textsUseTheBundledTypeface() {
        UiFixture f;
        Window w(f);
        QVERIFY(w.passSplash());
        QQuickItem* caption = w.item(QStringLiteral("powerCaption"));
        QVERIFY(caption);
        const QFont font = caption->property("font").value<QFont>();
        QCOMPARE(QFontInfo(font).family(), QStringLiteral("Roboto"));
    }

    // The stock controls take the dark palette: a spinner draws in the accent, not Qt's dark grey.
    void stockControlsUseTheDarkPalette() {
        UiFixture f;
        f.backend.on("GET", QStringLiteral("/app/servers"),
                     FakeResponse::heldUntilReleased(FakeResponse::json({{"success", true}, {"servers", Json::array()}})));
        Window w(f);
        QVERIFY(w.passSplash());
        f.ui.home()->setTab(HomeScreenState::ServersTab);
        QTRY_VERIFY(w.shown(QStringLiteral("serversLoading")));
        QObject* palette = w.item(QStringLiteral("serversLoading"))->property("palette").value<QObject*>();
        QVERIFY(palette);
        QCOMPARE(palette->property("dark").value<QColor>(), QColor(QStringLiteral("#12B5FF")));
        QCOMPARE(palette->property("window").value<QColor>(), QColor(QStringLiteral("#020711")));
        f.backend.releaseHeld();
    }

    // Each plan shows in its colour, which the theme gives the tone the plan's state names: the
    // current plan's card, and the fixed cards of the paid plans.
    void plansShowInTheirColours_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("guest") << "guest" << QColor(QStringLiteral("#64748B"));
        QTest::newRow("free") << "free" << QColor(QStringLiteral("#058BFF"));
        QTest::newRow("plus") << "plus" << QColor(QStringLiteral("#22C55E"));
        QTest::newRow("pro") << "pro" << QColor(QStringLiteral("#7C3AED"));
        QTest::newRow("ultra") << "ultra" << QColor(QStringLiteral("#F59E0B"));
    }
    void plansShowInTheirColours() {
        QFETCH(QString, code);
        QFETCH(QColor, colour);
        UiFixture f;
        if (code == QLatin1String("guest"))
            f.signInAsGuest();
        else
            f.signInAsUser();
        f.servePlan(UiFixture::plan(code));
        Window w(f);
        QVERIFY(w.passSplash());
        f.ui.home()->setTab(HomeScreenState::PremiumTab);
        const auto tint = [&](const char* name) {
            const QQuickItem* item = w.item(QLatin1String(name));
            return item ? item->property("tint").value<QColor>() : QColor();
        };
        QTRY_COMPARE(f.ui.premium()->planCode(), code);
        QCOMPARE(tint("currentPlanCard"), colour);
        QCOMPARE(tint("planCardPLUS"), QColor(QStringLiteral("#22C55E")));
        QCOMPARE(tint("planCardPRO"), QColor(QStringLiteral("#7C3AED")));
        QCOMPARE(tint("planCardULTRA"), QColor(QStringLiteral("#F59E0B")));
    }

    // The bar sits above the bottom bar on the home screen, and at the window's bottom elsewhere,
    // where nothing is under it.
    void messageBarSitsAboveTheBottomBarOnlyWhereThereIsOne() {
        UiFixture f;
        Window w(f);
        QVERIFY(w.passSplash());
        const auto barBottom = [&] {
            const QObject* bar = w.window->findChild<QObject*>(QStringLiteral("messageBar"));
            return bar ? w.window->height() - (bar->property("y").toReal() + bar->property("height").toReal())
                       : -1.0;
        };
        f.ui.messages()->show(QStringLiteral("On the home screen"));
        QTRY_VERIFY(barBottom() >= 64); // the bottom bar's height
        f.ui.navigator()->open(Navigator::Page::Login);
        QTRY_VERIFY(barBottom() > 0 && barBottom() < 40);
        f.ui.navigator()->back();
        QTRY_VERIFY(barBottom() >= 64);
    }

    // The power button's waves move only while someone can see them.
    void wavesStopWhileTheyCannotBeSeen() {
        UiFixture f;
        Window w(f);
        QVERIFY(w.passSplash());
        const auto moving = [&] {
            const QQuickItem* waves = w.item(QStringLiteral("powerWaves"));
            return waves && waves->property("moving").toBool();
        };
        QTRY_VERIFY(moving());
        f.ui.navigator()->open(Navigator::Page::Settings);
        QTRY_VERIFY(!moving());
        f.ui.navigator()->back();
        QTRY_VERIFY(moving());
        f.ui.home()->setTab(HomeScreenState::ServersTab);
        QTRY_VERIFY(!moving());
        f.ui.home()->setTab(HomeScreenState::HomeTab);
        QTRY_VERIFY(moving());
        f.ui.app()->setWindowCovered(true);
        QTRY_VERIFY(!moving());
        f.ui.app()->setWindowCovered(false);
        QTRY_VERIFY(moving());
    }

    // A pulled refresh shows its indicator until its load has ended, on Home and on the
    // notifications page.
    void pullIndicatorsStayUntilTheLoadEnds() {
        UiFixture f;
        Window w(f);
        QVERIFY(w.passSplash());
        // An indicator of `page` is shown, and lies where the page's scrolling view is on screen
        // (not above its top, clipped away).
        const auto indicatorShown = [&](QQuickItem* page) {
            QQuickItem* view = nullptr;
            for (QQuickItem* item : page->findChildren<QQuickItem*>())
                if (item->inherits("QQuickFlickable") && item->isVisible() && !view)
                    view = item;
            for (QQuickItem* item : page->findChildren<QQuickItem*>(QStringLiteral("pullRefreshIndicator"))) {
                if (!item->isVisible())
                    continue;
                const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
                const QRectF area = view ? view->mapRectToScene(QRectF(0, 0, view->width(), view->height()))
                                         : page->mapRectToScene(QRectF(0, 0, page->width(), page->height()));
                if (area.contains(centre))
                    return true;
            }
            return false;
        };
        QQuickItem* home = w.item(QStringLiteral("homeTab"));
        QVERIFY(home);
        QVERIFY(!indicatorShown(home));
        // A tunnel found running: the refresh looks its server up in the catalogue, held back here.
        f.engine.setRunning(true);
        f.preferences.setInt(VpnController::Keys::lastConnectedServerId, 7);
        f.backend.on("GET", QStringLiteral("/app/servers"),
                     FakeResponse::heldUntilReleased(
                         FakeResponse::json({{"success", true}, {"servers", {UiFixture::singaporeServer()}}})));
        f.ui.homeTab()->refresh();
        QVERIFY(f.ui.homeTab()->refreshing());
        QTRY_VERIFY(indicatorShown(home));
        QTRY_VERIFY(f.backend.heldCount() >= 1);
        QVERIFY(indicatorShown(home));
        f.backend.releaseHeld();
        QTRY_VERIFY_WITH_TIMEOUT(!f.ui.homeTab()->refreshing(), 30000);
        QTRY_VERIFY(!indicatorShown(home));
        f.engine.setRunning(false);

        f.backend.on("GET", QStringLiteral("/app/notifications"),
                     FakeResponse::heldUntilReleased(
                         FakeResponse::json({{"success", true}, {"notifications", Json::array()}})));
        f.ui.home()->openNotifications();
        QTRY_VERIFY(w.item(QStringLiteral("notificationsList")));
        QTRY_VERIFY(f.backend.heldCount() >= 1);
        f.backend.releaseHeld();
        NotificationsScreenState& notifications =
            *qobject_cast<NotificationsScreenState*>(f.ui.navigator()->pages().back().logic.data());
        QTRY_COMPARE(notifications.body(), NotificationsScreenState::Body::Empty);
        QQuickItem* page = w.item(QStringLiteral("notificationsList"))->parentItem();
        f.clock.advance(61s); // past the list's cache
        notifications.pullRefresh();
        QTRY_VERIFY(indicatorShown(page));
        QVERIFY(w.shown(QStringLiteral("notificationsSpinner")));
        QTRY_VERIFY(f.backend.heldCount() >= 1);
        QVERIFY(indicatorShown(page)); // still loading
        f.backend.releaseHeld();
        QTRY_VERIFY(!indicatorShown(page));
        // The refresh button shows the page's own spinner only.
        f.clock.advance(61s);
        notifications.refresh();
        QVERIFY(!notifications.pulling());
        QVERIFY(!indicatorShown(page));
        QTRY_VERIFY(f.backend.heldCount() >= 1);
        f.backend.releaseHeld();
    }

    // The list opens at its top: the first card is whole, below the search field.
    void serversListOpensAtTheTop() {
        UiFixture f;
        QList<Json> servers;
        for (int id = 1; id <= 12; ++id)
            servers.append(UiFixture::server(id, QStringLiteral("Server %1").arg(id), QStringLiteral("Japan")));
        f.serveCatalogue(servers);
        Window w(f);
        QVERIFY(w.passSplash());
        f.ui.home()->setTab(HomeScreenState::ServersTab);
        QTRY_VERIFY(w.shown(QStringLiteral("serverCard1")));
        QQuickItem* list = w.item(QStringLiteral("serverList"));
        QVERIFY(list);
        QTRY_VERIFY(!list->property("moving").toBool());
        QCOMPARE(list->property("contentY").toReal(), -list->property("topMargin").toReal());
        QCOMPARE(list->property("originY").toReal(), 0.0);
    }

    // What was typed into a dialog goes when the dialog closes, however it closes: it does not
    // wait in a hidden field for the next opening.
    void typedPasswordsGoWithTheirDialog() {
        UiFixture f;
        f.signInAsUser();
        Window w(f);
        QVERIFY(w.passSplash());
        f.ui.home()->setTab(HomeScreenState::ProfileTab);
        f.ui.profile()->changePassword();
        QPointer<ChangePasswordDialogState> dialog = f.ui.profile()->passwordDialog();
        QTRY_VERIFY(w.find(QStringLiteral("changePasswordDialog")) &&
                    w.find(QStringLiteral("changePasswordDialog"))->property("opened").toBool());
        for (const char* name : {"currentPasswordField", "newPasswordField", "confirmPasswordField"})
            w.find(QLatin1String(name))->setProperty("text", QStringLiteral("typed secret"));
        dialog->cancel();
        // The dialog, its fields and this opening's state go together.
        QTRY_VERIFY(!dialog && !w.find(QStringLiteral("changePasswordDialog")));
        for (const char* name : {"currentPasswordField", "newPasswordField", "confirmPasswordField"})
            QVERIFY(!w.find(QLatin1String(name)));
    }

    // A blank text never puts the bar up.
    void blankMessagesAreNotShown() {
        UiFixture f;
        MessageBar& bar = *f.ui.messages();
        bar.show(QStringLiteral("  "));
        bar.enqueue(QString());
        QVERIFY(!bar.visible());
        bar.show(QStringLiteral("Saved"));
        bar.enqueue(QStringLiteral("\t"));
        QCOMPARE(bar.queued(), 0);
    }

    // Every control of every page, sheet and dialog has a name a screen reader can say: a field
    // that hides what is typed too.
    void everyControlHasAnAccessibleName() {
        UiFixture f;
        f.signInAsUser();
        Window w(f);
        QVERIFY(w.passSplash());
        // A screen reader that starts while the window is up, as one usually does.
        QAccessible::setActive(true);
        QStringList unnamed;
        QObject* stack = w.find(QStringLiteral("pageStack"));
        QVERIFY(stack);
        // Once the page's transition has ended, and the popup named `popup` (if any) is open.
        const auto check = [&](const QString& where, const QString& popup = {}) {
            QTRY_VERIFY(!stack->property("busy").toBool());
            if (!popup.isEmpty())
                QTRY_VERIFY(w.find(popup) && w.find(popup)->property("opened").toBool());
            QStringList found;
            collectUnnamed(QAccessible::queryAccessibleInterface(w.window), found);
            for (const QString& control : found)
                unnamed << where + QStringLiteral(": ") + control;
        };
        for (int tab = 0; tab < 4; ++tab) {
            f.ui.home()->setTab(HomeScreenState::Tab(tab));
            check(QStringLiteral("tab %1").arg(tab));
        }
        f.ui.drawer()->show();
        QTRY_COMPARE(w.item(QStringLiteral("sideMenuPanel"))->x(), 0.0);
        check(QStringLiteral("side menu"));
        f.ui.drawer()->close();
        for (const Navigator::Page page :
             {Navigator::Page::Notifications, Navigator::Page::Settings, Navigator::Page::Support,
              Navigator::Page::About, Navigator::Page::Privacy, Navigator::Page::Plans, Navigator::Page::Login,
              Navigator::Page::Register, Navigator::Page::ForgotPassword}) {
            f.ui.navigator()->open(page);
            check(QString::fromLatin1(QMetaEnum::fromType<Navigator::Page>().valueToKey(int(page))));
            f.ui.navigator()->back();
            QTRY_COMPARE(f.ui.navigator()->depth(), 0);
        }
        f.ui.home()->setTab(HomeScreenState::ProfileTab);
        ProfileScreenState& profile = *f.ui.profile();
        profile.changePassword();
        check(QStringLiteral("change password"), QStringLiteral("changePasswordDialog"));
        profile.passwordDialog()->cancel();
        profile.requestLogout();
        check(QStringLiteral("logout"), QStringLiteral("logoutDialog"));
        profile.answerLogout(false);
        profile.showAccountInformation();
        check(QStringLiteral("account sheet"), QStringLiteral("detailsSheet"));
        profile.closeSheet();
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QLatin1Char('\n'))));
        QAccessible::setActive(false);
    }

    // Every entry of the texts table has a text; every entry a screen names is in the table (a
    // misspelt one would show nothing, on a page no other test opens); no screen writes a text of
    // its own where a title, label or name goes; and a screen fills a value into its entry.
    void screensTakeTheirTextsFromTheTable() {
        Texts texts;
        QStringList entries;
        for (int i = Texts::staticMetaObject.propertyOffset(); i < Texts::staticMetaObject.propertyCount();
             ++i) {
            const QMetaProperty entry = Texts::staticMetaObject.property(i);
            entries << QString::fromLatin1(entry.name());
            QVERIFY2(!entry.read(&texts).toString().trimmed().isEmpty(), entry.name());
        }
        const QRegularExpression named(QStringLiteral("\\bTexts\\.(\\w+)"));
        // Where a text goes: a binding of its own line, or an entry of a list written in the screen.
        const QString where =
            QStringLiteral("(text|title|heading|subtitle|label|busyLabel|busyText|confirmText|"
                           "message|placeholderText|nameFilters|accessibleName|Accessible\\.name|"
                           "Accessible\\.description|ToolTip\\.text)\\s*:");
        const QRegularExpression binding(QStringLiteral("^\\s*") + where + QStringLiteral("(.*)"));
        const QRegularExpression entry(QStringLiteral("\\b") + where +
                                              QStringLiteral("\\s*\"[^\"]*[A-Za-z]"));
        const QRegularExpression quoted(QStringLiteral("\"([^\"]*)\""));
        const QRegularExpression letter(QStringLiteral("[A-Za-z]"));
        const auto ownText = [&](const QString& line) {
            if (entry.match(line).hasMatch())
                return true;
            const QString bound = binding.match(line).captured(2);
            for (auto m = quoted.globalMatch(bound); m.hasNext();) {
                if (m.next().captured(1).contains(letter))
                    return true;
            }
            return false;
        };
        QStringList faults;
        int files = 0;
        for (QDirIterator it(QStringLiteral(":/Morvane"), {QStringLiteral("*.qml")}, QDir::Files,
                             QDirIterator::Subdirectories);
             it.hasNext();) {
            QFile file(it.next());
            QVERIFY(file.open(QIODevice::ReadOnly));
            ++files;
            const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
            for (qsizetype n = 0; n < lines.size(); ++n) {
                const QString at = file.fileName() + QLatin1Char(':') + QString::number(n + 1);
                for (auto m = named.globalMatch(lines[n]); m.hasNext();) {
                    const QString name = m.next().captured(1);
                    if (!entries.contains(name))
                        faults << at + QStringLiteral(": no entry ") + name;
                }
                if (ownText(lines[n]))
                    faults << at + QStringLiteral(": a text of its own: ") + lines[n].trimmed();
            }
        }
        QVERIFY(files > 20);
        for (const QString& fault : faults)
            qInfo("%s", qPrintable(fault));
        QVERIFY2(faults.isEmpty(), qPrintable(QStringLiteral("texts out of the table: %1").arg(faults.size())));

        UiFixture f;
        Window w(f);
        QVERIFY(w.passSplash());
        QAccessible::setActive(true);
        QAccessibleInterface* pill =
            QAccessible::queryAccessibleInterface(w.item(QStringLiteral("statePill")));
        QVERIFY(pill);
        QCOMPARE(pill->text(QAccessible::Name), QStringLiteral("Status: Not Connected"));
        QAccessible::setActive(false);
    }
};

QTEST_MAIN(WindowLookTest)
#include "tst_window_look.moc"
