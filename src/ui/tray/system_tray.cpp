/*
 * Puts what TrayState reports on a desktop tray icon and turns clicks and menu choices back into
 * calls on it. The constructor builds the menu and ties the state's change signal to update(),
 * which rewrites the toggle's text, the icon and the tooltip together. The icon stays hidden until
 * show() finds a tray, and a notice sent before that is dropped. Pictures are drawn on first use
 * and kept in m_icons, shared by the tray icon and the notices.
 */
#include "ui/tray/system_tray.h"

#include "ui/texts.h"

#include <QMenu>
#include <QPainter>
#include <QSvgRenderer>
#include <QSystemTrayIcon>
#include <array>

namespace morvane {

namespace {

QPixmap drawIcon(TrayState::Tone tone, int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QSvgRenderer logo(QStringLiteral(":/Morvane/assets/logo/morvane_logo.svg"));
    logo.render(&painter, QRectF(0, 0, size, size));
    // The state as a dot in the lower right corner, in the colours of the home screen's pill.
    QColor colour(QStringLiteral("#E63B34"));
    if (tone == TrayState::Tone::Connected)
        colour = QColor(QStringLiteral("#22C55E"));
    else if (tone == TrayState::Tone::Connecting)
        colour = QColor(QStringLiteral("#058BFF"));
    // At size 32 the dot is 13.44 wide and its square starts at 18.56, so it touches the right and
    // bottom edges.
    const qreal dot = size * 0.42;
    const QRectF spot(size - dot, size - dot, dot, dot);
    painter.setPen(QPen(QColor(QStringLiteral("#020711")), size * 0.06));
    painter.setBrush(colour);
    // Half of the pen's width falls outside the outline, so the inset of 0.03 keeps the whole ring
    // within the pixmap.
    painter.drawEllipse(spot.adjusted(size * 0.03, size * 0.03, -size * 0.03, -size * 0.03));
    return pixmap;
}

} // namespace

QIcon SystemTray::iconFor(TrayState::Tone tone) {
    // The tone's value is the index, so a fourth tone needs a larger m_icons.
    QIcon& icon = m_icons[size_t(tone)];
    if (icon.isNull()) {
        for (int size : {16, 22, 24, 32, 48, 64})
            icon.addPixmap(drawIcon(tone, size));
    }
    return icon;
}

SystemTray::SystemTray(TrayState& state, QObject* parent)
    : QObject(parent), m_state(state), m_menu(std::make_unique<QMenu>()),
      m_icon(std::make_unique<QSystemTrayIcon>()) {
    // The text stays empty until update() runs at the end of the constructor.
    m_toggle = m_menu->addAction(QString(), &m_state, &TrayState::toggleConnection);
    m_toggle->setObjectName(QStringLiteral("trayToggle"));
    QAction* smart = m_menu->addAction(Texts::smartConnectTitle(), &m_state, &TrayState::smartConnect);
    smart->setObjectName(QStringLiteral("traySmartConnect"));
    m_menu->addSeparator();
    QAction* show = m_menu->addAction(Texts::trayShowWindow(), &m_state, &TrayState::showWindow);
    show->setObjectName(QStringLiteral("trayShowWindow"));
    QAction* quit = m_menu->addAction(Texts::trayQuit(), &m_state, &TrayState::quit);
    quit->setObjectName(QStringLiteral("trayQuit"));
    // The icon does not take ownership of the menu; m_icon is declared after m_menu and so is
    // destroyed first.
    m_icon->setContextMenu(m_menu.get());

    connect(m_icon.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // Other reasons, such as the click that opens the context menu, must not raise the window.
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
            m_state.showWindow();
    });
    connect(&m_state, &TrayState::changed, this, &SystemTray::update);
    update();
}

// Defined here because the header only forward-declares QMenu and QSystemTrayIcon, and unique_ptr
// needs the full types to delete them.
SystemTray::~SystemTray() = default;

bool SystemTray::show() {
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return false;
    m_icon->show();
    return true;
}

void SystemTray::show(const QString& title, const QString& text) {
    if (m_icon->isVisible())
        m_icon->showMessage(title, text, iconFor(m_state.tone()));
}

void SystemTray::update() {
    m_toggle->setText(m_state.toggleText());
    m_icon->setIcon(iconFor(m_state.tone()));
    m_icon->setToolTip(m_state.toolTip());
}

} // namespace morvane
