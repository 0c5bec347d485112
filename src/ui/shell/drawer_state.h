#pragma once

#include "ui/navigator.h"
#include "ui/tab_state.h"
#include "ui/ui_services.h"

#include <QCoroTask>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace morvane {


// The side menu: whether it is open, its header (read from the identity each time it opens), the
// tab and page entries, and its Login/Logout button.
class DrawerState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("DrawerState belongs to the window")
    // The menu is shown. The window sets it when the user opens or dismisses the menu; the menu
    // closes itself after a tab entry or a completed logout.
    Q_PROPERTY(bool open READ isOpen WRITE setOpen NOTIFY openChanged)
    // The header: the identity's full name, else "Guest" for a guest and "Morvane VPN" otherwise;
    // below it the e-mail address, else "Guest User".
    Q_PROPERTY(QString nameText READ nameText NOTIFY identityChanged)
    Q_PROPERTY(QString emailText READ emailText NOTIFY identityChanged)
    // The bottom button: "Login" for a guest identity, else "Logout".
    Q_PROPERTY(QString buttonText READ buttonText NOTIFY identityChanged)
    Q_PROPERTY(bool isGuest READ isGuest NOTIFY identityChanged)
    // A logout runs; the button is disabled meanwhile.
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)

public:
    // The services it uses.
    struct Services {
        AuthService& auth;
    };

    DrawerState(Services services, Navigator& navigator, TabSwitch& tabs, QObject* parent = nullptr);

    bool isOpen() const { return m_open; }
    void setOpen(bool open);
    QString nameText() const { return m_nameText; }
    QString emailText() const { return m_emailText; }
    QString buttonText() const;
    bool isGuest() const { return m_isGuest; }
    bool busy() const { return m_busy; }

    // Opens the menu (the home tab's menu button), with the header read afresh.
    Q_INVOKABLE void show() { setOpen(true); }
    Q_INVOKABLE void close() { setOpen(false); }
    // A tab entry: closes the menu, then shows `tab`.
    Q_INVOKABLE void go(int tab);
    // Page entries: open their page over the current one; the menu stays open underneath.
    Q_INVOKABLE void openSettings();
    Q_INVOKABLE void openSupport();
    Q_INVOKABLE void openAbout();
    Q_INVOKABLE void openLogin();
    // Signs out to a guest identity, then closes the menu if it is still open. A failure leaves
    // the menu open and shows nothing.
    Q_INVOKABLE void logout();
    // The bottom button: openLogin() for a guest, else logout().
    Q_INVOKABLE void activateButton();

    // Reads the header and the button from the current identity.
    void refresh();

signals:
    // A failed logout: what the user is told.
    void messageRequested(const QString& text);
    void openChanged();
    void identityChanged();
    void busyChanged();

private:
    QCoro::Task<> runLogout();
    void setBusy(bool busy);

    Services m_services;
    Navigator& m_navigator;
    TabSwitch& m_tabs;
    bool m_open = false;
    bool m_busy = false;
    QString m_nameText;
    QString m_emailText;
    bool m_isGuest = false;
};

} // namespace morvane
