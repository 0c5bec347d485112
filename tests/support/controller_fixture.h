#pragma once

#include "services/kill_switch.h"
#include "services/plan_service.h"
#include "services/server_latency_service.h"
#include "services/server_repository.h"
#include "services/session_service.h"
#include "services/vpn_controller.h"
#include "support/fake_connectivity_monitor.h"
#include "support/fake_firewall_block.h"
#include "support/fake_tcp_connector.h"
#include "support/fake_traffic_stats.h"
#include "support/fake_vpn_engine.h"
#include "support/service_fixture.h"

#include <QSignalSpy>

namespace morvane::test {

// A connection controller over the real backend clients (against the fake backend on loopback),
// with doubles for the engine, the traffic counters, the connectivity monitor and the TCP connector
// that latency measurements use (every connect fails at once unless a test scripts it), and for the
// firewall that the block goes into (the block switch is off unless a test turns it on). The backend
// answers a paid plan, a small catalogue and every session call until a test says otherwise.
struct ControllerFixture : ServiceFixture {
    PlanService plans{api, clock, logger, auth, ads};
    ServerRepository servers{api, clock, logger};
    SessionService sessions{api, auth, clock, logger};
    FakeVpnEngine engine{clock};
    FakeTrafficStats traffic{clock};
    FakeConnectivityMonitor connectivity;
    FakeTcpConnector connector{clock};
    ServerLatencyService latency{connector, clock, logger};
    FakeFirewallBlock firewall{clock};
    FakeHostResolver resolver;
    KillSwitch killSwitch{firewall, resolver, preferences, logger, {QUrl(backend.baseUrl())}};
    VpnController controller{clock,    logger,  preferences,  auth,    plans,     servers,
                             sessions, engine,  traffic,      connectivity, latency, killSwitch};

    qint64 nextSessionId = 41;
    QStringList statuses; // every statusMessage a listener saw, in order, repeats dropped

    ~ControllerFixture() { deliverQueuedCalls(); }
    ControllerFixture() {
        servePlan(plan(QStringLiteral("pro")));
        serveCatalogue({singaporeServer()});
        backend.on("POST", QStringLiteral("/sessions/start"), [this](const RecordedRequest&) {
            return FakeResponse::json({{"success", true}, {"session_id", nextSessionId++}});
        });
        backend.on("POST", QStringLiteral("/sessions/usage"), FakeResponse::json({{"success", true}}));
        backend.on("POST", QStringLiteral("/sessions/end"), FakeResponse::json({{"success", true}}));
        traffic.setCounters(1000, 500);
        QObject::connect(&controller, &VpnController::changed, &controller, [this] {
            if (statuses.isEmpty() || statuses.last() != controller.statusMessage())
                statuses.append(controller.statusMessage());
        });
    }

    // ---- Backend documents ----

    static Json plan(const QString& code, Json extra = Json::object()) {
        Json status = {{"plan_code", toStd(code)}, {"can_connect", true}, {"session_limit_minutes", 60}};
        for (const auto& [key, value] : extra.items())
            status[key] = value;
        return status;
    }
    void servePlan(const Json& planStatus) {
        Json body = {{"success", true}};
        body["plan_status"] = planStatus;
        backend.on("GET", QStringLiteral("/user/plan-status"), FakeResponse::json(body));
    }

    static Json endpoint(const QString& label, int priority = 1, Json extra = Json::object()) {
        Json e = {
            {"label", toStd(label)},
            {"protocol", "vless"},
            {"host", toStd(label.toLower().replace(QLatin1Char(' '), QLatin1Char('-')) + ".example.net")},
            {"port", 443},
            {"uuid", "b831381d-6324-4d53-ad4f-8cda48b30811"},
            {"is_active", true},
            {"priority_order", priority}};
        for (const auto& [key, value] : extra.items())
            e[key] = value;
        return e;
    }
    // A connectable server: ACTIVE, healthy, one active vless endpoint "Main" at s<id>.example.net.
    static Json server(qint64 id, const QString& name, const QString& country, Json extra = Json::object()) {
        Json s = {{"id", id},
                  {"server_name", toStd(name)},
                  {"country", toStd(country)},
                  {"status", "ACTIVE"},
                  {"health_status", "healthy"},
                  {"ports", {443}},
                  {"vpn_types", {"vless"}}};
        Json main = endpoint(QStringLiteral("Main"));
        main["host"] = toStd(QStringLiteral("s%1.example.net").arg(id));
        s["endpoints"] = Json::array({main});
        for (const auto& [key, value] : extra.items())
            s[key] = value;
        return s;
    }
    static Json singaporeServer() { return server(7, QStringLiteral("SG 1"), QStringLiteral("Singapore")); }

    void serveCatalogue(const QList<Json>& items) {
        Json list = Json::array();
        for (const Json& item : items)
            list.push_back(item);
        Json body = {{"success", true}};
        body["servers"] = list;
        backend.on("GET", QStringLiteral("/app/servers"), FakeResponse::json(body));
    }

    // ---- Driving virtual time ----

    // Waits until the only pending timer is a wait of exactly `delay`, besides `others` further timers.
    bool waitForWait(milliseconds delay, int others = 0) {
        return QTest::qWaitFor(
            [&] { return clock.pendingTimers() == 1 + others && clock.nextDelay() == delay; });
    }

    // A connect that succeeds: the 500 ms settle wait is run, then the session opens.
    bool connectNow() {
        auto pending = start(controller.connect());
        if (!waitForWait(VpnController::kSettleWait))
            return false;
        clock.advance(VpnController::kSettleWait);
        return pending->wait() && controller.isConnected() && settle(1);
    }
    // A connect that fails before the tunnel is up.
    bool connectFailing() {
        auto pending = start(controller.connect());
        return pending->wait() && !controller.isConnected();
    }
    bool disconnectNow(bool manual = true, std::optional<QString> reason = std::nullopt) {
        auto pending = start(controller.disconnect(manual, std::move(reason)));
        return pending->wait();
    }

    // Runs `seconds` ticks of the connection timer, letting each finish its backend calls.
    bool tick(int seconds = 1) {
        for (int i = 0; i < seconds; ++i) {
            clock.advance(VpnController::kTickPeriod);
            if (!settle(controller.isConnected() ? 1 : 0))
                return false;
        }
        return true;
    }

    // ---- What the backend saw ----

    QList<Json> usageReports() const { return bodies(QStringLiteral("/sessions/usage")); }
    QStringList endReasons() const {
        QStringList out;
        for (const Json& body : bodies(QStringLiteral("/sessions/end")))
            out.append(jsonText(body["disconnect_reason"]));
        return out;
    }
    int sessionStarts() const { return backend.count("POST", QStringLiteral("/sessions/start")); }

    bool logged(const QString& line) const { return logger.captured().contains(line); }
};

} // namespace morvane::test
