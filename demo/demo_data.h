#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace morvane::demo {

// One way into a demo server; the port is the loopback listener the demo opens for it at start.
struct EndpointSeed {
    QString label;
    QString protocol = QStringLiteral("vless");
    bool active = true;
    int priority = 1;
    QString sni = QStringLiteral("www.example.com");
};

struct ServerSeed {
    qint64 id = 0;
    QString name;
    QString country;
    QString status = QStringLiteral("ACTIVE");
    QString healthStatus = QStringLiteral("healthy");
    int loadPercent = 0;
    int onlineUsers = 0;
    int priorityOrder = 1;
    bool premium = false;
    QList<EndpointSeed> endpoints;
};

// Who a broadcast is for: the "user_type" query of the broadcast list.
enum class Audience { Everyone, Free, Premium };

struct BroadcastSeed {
    qint64 id = 0;
    Audience audience = Audience::Everyone;
    QString title;
    QString message;
    qint64 ageMinutes = 0; // created this long before the demo started
};

struct PlanSeed {
    QString code;
    QString name;
    bool paid = false;
    bool adsEnabled = true;
    std::optional<qint64> dataLimitMb; // per month; absent = no limit
    std::optional<qint64> sessionDataLimitMb;
    std::optional<qint64> sessionLimitMinutes;
    int deviceLimit = 1;
};

struct NotificationSeed {
    QString title;
    QString message;
    qint64 ageMinutes = 0;
    bool read = false;
};

// A catalogue across several regions with enough variety (health, load, priority, maintenance, an
// inactive endpoint) that ranking and the refusal of an unavailable server show.
QList<ServerSeed> catalogueSeed();
QList<BroadcastSeed> broadcastSeed();
PlanSeed guestPlan();
PlanSeed freePlan(); // accounts registered in the demo
PlanSeed proPlan();  // the demo account
QList<NotificationSeed> demoAccountNotifications();

inline const QString kDemoEmail = QStringLiteral("demo@example.com");
inline const QString kDemoFullName = QStringLiteral("Demo User");

} // namespace morvane::demo
