/*
 * Builds the fixed sample data that the demo starts from: servers, broadcasts, plans and the demo
 * account's notifications. Each function returns a fresh value and keeps no state, so a caller may
 * change its copy freely. Times are given as ages in minutes, not dates, so the data looks equally
 * recent whenever the demo runs. Some message texts repeat facts set elsewhere here, such as plan
 * limits and the Tokyo server, so the two must change together.
 */
#include "demo_data.h"

namespace morvane::demo {

// Fields left unset keep the ServerSeed defaults: ACTIVE, healthy, not premium. The ids 1 to 6 are
// unique, but priorityOrder is not: Singapore 1, Tokyo and New York share 1.
QList<ServerSeed> catalogueSeed() {
    QList<ServerSeed> servers;

    ServerSeed sg1;
    sg1.id = 1;
    sg1.name = QStringLiteral("Singapore 1");
    sg1.country = QStringLiteral("Singapore");
    sg1.loadPercent = 34;
    sg1.onlineUsers = 412;
    sg1.priorityOrder = 1;
    // The braces fill label, protocol, active and priority by position, and sni keeps its default.
    // Reordering the EndpointSeed fields would silently change or break these lists.
    sg1.endpoints = {{QStringLiteral("SG1 Reality"), QStringLiteral("vless"), true, 1}};
    servers.append(sg1);

    ServerSeed sg2;
    sg2.id = 2;
    sg2.name = QStringLiteral("Singapore 2");
    sg2.country = QStringLiteral("Singapore");
    sg2.loadPercent = 71;
    sg2.onlineUsers = 958;
    sg2.priorityOrder = 2;
    sg2.premium = true;
    sg2.endpoints = {{QStringLiteral("SG2 Reality"), QStringLiteral("vless"), true, 1},
                     {QStringLiteral("SG2 Reality backup"), QStringLiteral("vless"), true, 2}};
    servers.append(sg2);

    ServerSeed jp;
    jp.id = 3;
    jp.name = QStringLiteral("Tokyo");
    jp.country = QStringLiteral("Japan");
    jp.loadPercent = 48;
    jp.onlineUsers = 530;
    jp.priorityOrder = 1;
    jp.premium = true;
    jp.endpoints = {{QStringLiteral("Tokyo Reality"), QStringLiteral("vless"), true, 1}};
    servers.append(jp);

    ServerSeed us;
    us.id = 4;
    us.name = QStringLiteral("New York");
    us.country = QStringLiteral("United States");
    us.healthStatus = QStringLiteral("degraded");
    us.loadPercent = 87;
    us.onlineUsers = 1204;
    us.priorityOrder = 1;
    // The first endpoint is switched off, so the client takes the second.
    us.endpoints = {{QStringLiteral("NY Reality (retired)"), QStringLiteral("vless"), false, 1},
                    {QStringLiteral("NY Reality"), QStringLiteral("vless"), true, 2}};
    servers.append(us);

    ServerSeed kr;
    kr.id = 5;
    kr.name = QStringLiteral("Seoul");
    kr.country = QStringLiteral("South Korea");
    kr.healthStatus = QStringLiteral("unknown");
    kr.loadPercent = 12;
    kr.onlineUsers = 88;
    kr.priorityOrder = 3;
    kr.endpoints = {{QStringLiteral("SEL Reality"), QStringLiteral("vless"), true, 1}};
    servers.append(kr);

    ServerSeed th;
    th.id = 6;
    th.name = QStringLiteral("Bangkok");
    th.country = QStringLiteral("Thailand");
    // The one server that is not ACTIVE. Its endpoint stays active, so only the server's own
    // fields mark it unavailable. Load and online users stay 0.
    th.status = QStringLiteral("MAINTENANCE");
    th.healthStatus = QStringLiteral("down");
    th.priorityOrder = 2;
    th.endpoints = {{QStringLiteral("BKK Reality"), QStringLiteral("vless"), true, 1}};
    servers.append(th);

    return servers;
}

// One broadcast per audience, with ids 1 to 3. The ages come to 2880, 1440 and 180 minutes, so the
// list runs from oldest to newest.
QList<BroadcastSeed> broadcastSeed() {
    return {
        {1, Audience::Everyone, QStringLiteral("Welcome to the Morvane VPN demo"),
         QStringLiteral("This service runs on your own machine. Its servers are local stand-ins: they answer "
                        "latency checks but carry no traffic."),
         2 * 24 * 60},
        {2, Audience::Free, QStringLiteral("Connect with a paid plan"),
         QStringLiteral(
             "The desktop app connects on Plus, Pro and Ultra plans. Sign in with the demo account "
             "printed by the demo service to try it."),
         24 * 60},
        {3, Audience::Premium, QStringLiteral("New server in Tokyo"),
         QStringLiteral("Tokyo is now available to Pro members."), 3 * 60},
    };
}

PlanSeed guestPlan() {
    PlanSeed p;
    p.code = QStringLiteral("guest");
    p.name = QStringLiteral("Guest");
    return p;
}

PlanSeed freePlan() {
    PlanSeed p;
    p.code = QStringLiteral("free");
    p.name = QStringLiteral("Free");
    // Counted in units of 1024, so 10 GB is 10240 MB.
    p.dataLimitMb = 10 * 1024;
    return p;
}

PlanSeed proPlan() {
    PlanSeed p;
    p.code = QStringLiteral("pro");
    p.name = QStringLiteral("Pro");
    p.paid = true;
    p.adsEnabled = false;
    p.dataLimitMb = 100 * 1024;
    p.sessionDataLimitMb = 2048;
    // The only plan here with per-connection limits. DemoOptions::sessionLimitMinutes can replace
    // this hour for the demo account.
    p.sessionLimitMinutes = 60;
    p.deviceLimit = 5;
    return p;
}

// One read and one unread entry, so both states show. The second text quotes proPlan's limits: 60
// minutes, 2048 MB per connection and 102400 MB a month.
QList<NotificationSeed> demoAccountNotifications() {
    return {
        {QStringLiteral("Welcome back"), QStringLiteral("Your demo account is ready."), 5 * 24 * 60, true},
        {QStringLiteral("Your Pro plan is active"),
         QStringLiteral("Each connection may last 60 minutes and use 2 GB; your monthly data is 100 GB."), 30,
         false},
    };
}

} // namespace morvane::demo
