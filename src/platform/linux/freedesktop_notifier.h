#pragma once

#include "platform/desktop_notifier.h"

#include <QCoroTask>
#include <QDBusConnection>
#include <QObject>
#include <QQueue>
#include <optional>

namespace morvane {

// Desktop notices through the freedesktop notification service (org.freedesktop.Notifications)
// on a D-Bus connection: what GNOME, KDE, Xfce and the notification daemons of other desktops
// show, with or without a tray. Notices go one after another, each replacing the one before, so
// the connection's story does not pile up; the body is escaped where the service reads markup.
// A notice the service does not take (none on the bus, or it answers with an error) goes to the
// fallback, when there is one.
class FreedesktopNotifier final : public QObject, public DesktopNotifier {
    Q_OBJECT
public:
    static constexpr QLatin1String kService{"org.freedesktop.Notifications"};
    static constexpr QLatin1String kPath{"/org/freedesktop/Notifications"};
    static constexpr QLatin1String kInterface{"org.freedesktop.Notifications"};

    FreedesktopNotifier(QDBusConnection bus, NotifierIdentity identity, Logger& logger,
                        QObject* parent = nullptr);

    void setFallback(DesktopNotifier* fallback) { m_fallback = fallback; }
    void show(const QString& title, const QString& text) override;

signals:
    // A notice has been dealt with: taken by the service, or handed to the fallback.
    void delivered();

private:
    struct Notice {
        QString title;
        QString text;
    };
    QCoro::Task<> pump();
    QCoro::Task<bool> send(Notice notice);
    QCoro::Task<bool> readsMarkup();
    void failed(const Notice& notice, const QString& why);

    QDBusConnection m_bus;
    NotifierIdentity m_identity;
    Logger& m_logger;
    DesktopNotifier* m_fallback = nullptr;
    QQueue<Notice> m_queue;
    bool m_pumping = false;
    uint m_lastId = 0;                // the service's id of the notice shown last
    std::optional<bool> m_bodyMarkup; // the service's "body-markup" capability, once asked
};

} // namespace morvane
