#include "app/cli.h"

#include "app/app_context.h"
#include "app/app_lifecycle.h"
#include "app/exit_cleanup.h"
#include "app/startup.h"
#include "core/error.h"
#include "core/plain_text.h"
#include "platform/termination_signals.h"
#include "services/kill_switch.h"
#include "services/singbox_config_builder.h"

#include <QPointer>

namespace morvane {

namespace {

// An absent value becomes JSON null, so the key it is assigned to stays in the document and
// readers need not test for its presence.
Json optionalJson(const std::optional<qint64>& value) {
    return value ? Json(*value) : Json(nullptr);
}
Json optionalJson(const std::optional<QString>& value) {
    return value ? Json(toStd(*value)) : Json(nullptr);
}

// An empty string counts as absent here, unlike in optionalJson, which keeps it as "".
QString orDash(const std::optional<QString>& value) {
    return value && !value->isEmpty() ? *value : QStringLiteral("-");
}

// Absent and zero differ: 0 gives "0 MB", a missing value gives "no limit".
QString megabytes(const std::optional<qint64>& value) {
    return value ? QString::number(*value) + QStringLiteral(" MB") : QStringLiteral("no limit");
}

// Active "vless" endpoints, lowest priorityOrder first: the ones a connect may use.
QList<VpnEndpoint> connectableEndpoints(const VpnServer& server) {
    QList<VpnEndpoint> out;
    for (const VpnEndpoint& endpoint : server.endpoints)
        if (VpnController::isConnectableEndpoint(endpoint))
            out.append(endpoint);
    // The stable sort keeps catalogue order among equal priorities: with priorities 2, 1, 1 the
    // result is the first 1, the second 1, then the 2. The config command takes the first entry,
    // so this order decides which endpoint it shows.
    std::stable_sort(out.begin(), out.end(), [](const VpnEndpoint& a, const VpnEndpoint& b) {
        return a.priorityOrder < b.priorityOrder;
    });
    return out;
}

// One line of text output: text from outside (a server's name, a notification, the service's
// message) may hold control characters, which would drive the terminal (its title, colours,
// links, a cleared screen) or, as a line break or a NUL, start a line of its own or cut one.
void writeLine(std::FILE* stream, const QString& text) {
    const QByteArray bytes = (plain::escapeControls(text) + QLatin1Char('\n')).toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

} // namespace

CommandLineClient::CommandLineClient(AppContext& context, CliInvocation invocation, Streams streams,
                                     QObject* parent)
    : QObject(parent), m_context(context), m_invocation(std::move(invocation)),
      m_streams(std::move(streams)) {}

CommandLineClient::~CommandLineClient() = default;

namespace {

// The configured engine is a demo one: said by status and by connect.
QString demoEngineNotice() {
    return QStringLiteral("Engine: demo (a stand-in for sing-box): connections are real, but traffic is not "
                          "tunnelled");
}

QString leftoverBlockNotice() {
    return QStringLiteral("Morvane VPN is blocking the internet outside the VPN: a client ended without "
                          "disconnecting. Connect with 'morvane-vpn connect', or lift the block with "
                          "'morvane-vpn unblock'.");
}

} // namespace

QCoro::Task<int> CommandLineClient::run() {
    AppContext& context = m_context;
    // Lifting the block needs no service (which the block may keep out of reach).
    if (m_invocation.command == QLatin1String("unblock")) {
        const int unblocked = co_await unblock();
        co_return endOfRun(unblocked);
    }
    // A block left in place is said at once; status reports it, and connect takes it over.
    if (m_invocation.command != QLatin1String("status") && m_invocation.command != QLatin1String("connect")) {
        const std::optional<bool> blocked = co_await context.killSwitch().findBlock();
        if (blocked.value_or(false))
            printNotice(leftoverBlockNotice());
    }
    StartUp startUp(
        context.auth(), context.logger(), [&context] { context.engine().initialize(); },
        [&context](bool force) { return context.remoteRefresh().refreshRemoteAds(force); });
    co_await startUp.run();
    // A restored session's device sync can end it (the backend forgot it): what the command shows
    // and does must come after that.
    co_await context.auth().waitForBackgroundWork();
    int status = 0;
    if (m_invocation.command == QLatin1String("connect")) {
        status = co_await connectAndStay();
    } else {
        try {
            co_await runCommand();
        } catch (...) {
            const QString message = withoutExceptionPrefixes(errorText(std::current_exception()));
            writeLine(m_streams.err, message);
            status = 1;
        }
    }
    // What the command started (presence "online" after a sign-in) ends before the process does,
    // unless the user chose not to wait for the service.
    if (!m_lifecycle || !m_lifecycle->backendCallsSkipped())
        co_await context.auth().waitForBackgroundWork();
    co_return endOfRun(status);
}

int CommandLineClient::endOfRun(int status) {
    // What the command changed is on disk before it says it is done, or it says it is not.
    IniPreferences& preferences = m_context.preferencesFile();
    if (!preferences.flush() || !preferences.saveFailure().isEmpty()) {
        writeLine(m_streams.err, preferences.saveFailure() + QStringLiteral(": what this command changed is "
                                                                            "lost when it ends"));
        return status == 0 ? 1 : status;
    }
    if (m_context.secretStore().usingMemoryFallback() && !m_context.auth().authToken().isEmpty())
        writeLine(m_streams.err,
                  QStringLiteral("No secret store is available: the session lasts only for this "
                                 "run, and the next command signs in again"));
    return status;
}

// unblock and connect never get here, since run handles them itself. A name that matches no branch
// throws, which run reports like any other failure, so a new command needs a branch here or in
// run.
QCoro::Task<> CommandLineClient::runCommand() {
    const QString& command = m_invocation.command;
    if (command == QLatin1String("status"))
        co_await status();
    else if (command == QLatin1String("plan"))
        co_await plan();
    else if (command == QLatin1String("servers"))
        co_await servers();
    else if (command == QLatin1String("login") || command == QLatin1String("register"))
        co_await signIn();
    else if (command == QLatin1String("logout"))
        co_await logout();
    else if (command == QLatin1String("notifications"))
        co_await notifications();
    else if (command == QLatin1String("config"))
        co_await config();
    else
        throw Error(QStringLiteral("The command '%1' is not available in this build").arg(command));
}

void CommandLineClient::print(const QString& text) {
    writeLine(m_streams.out, text);
}

void CommandLineClient::printJson(const Json& document) {
    // JSON escapes control characters in its strings itself.
    const QByteArray bytes = dumpJson(document).toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), m_streams.out);
    std::fflush(m_streams.out);
}

Json CommandLineClient::identityJson(const AuthUser& user) {
    Json out = Json::object();
    out["type"] = toStd(user.type);
    out["id"] = optionalJson(user.id);
    out["guest_id"] = optionalJson(user.guestId);
    out["email"] = optionalJson(user.email);
    out["full_name"] = optionalJson(user.fullName);
    out["auth_provider"] = toStd(user.authProvider);
    out["is_premium"] = user.isPremium;
    return out;
}

Json CommandLineClient::planJson(const PlanStatus& plan) {
    Json out = Json::object();
    out["plan_code"] = toStd(plan.planCode);
    out["plan_name"] = toStd(plan.planName);
    out["can_connect"] = plan.canConnect;
    out["block_reason"] = optionalJson(plan.blockReason);
    out["ads_enabled"] = plan.adsEnabled;
    out["reward_enabled"] = plan.rewardEnabled;
    out["reward_data_mb"] = plan.rewardDataMb;
    out["reward_minutes"] = plan.rewardMinutes;
    out["reward_remaining_today"] = plan.rewardRemainingToday;
    out["data_limit_mb"] = optionalJson(plan.dataLimitMb);
    out["data_used_mb"] = plan.dataUsedMb;
    out["data_remaining_mb"] = optionalJson(plan.dataRemainingMb);
    out["monthly_remaining_mb"] = optionalJson(plan.monthlyRemainingMb);
    out["session_data_used_mb"] = optionalJson(plan.sessionDataUsedMb);
    out["session_data_limit_mb"] = optionalJson(plan.sessionDataLimitMb);
    out["session_data_remaining_mb"] = optionalJson(plan.sessionDataRemainingMb);
    out["session_limit_minutes"] = optionalJson(plan.sessionLimitMinutes);
    out["session_remaining_minutes"] = optionalJson(plan.sessionRemainingMinutes);
    out["device_limit"] = plan.deviceLimit;
    out["devices_used"] = plan.devicesUsed;
    out["expiry_date"] = optionalJson(plan.expiryDate);
    return out;
}

// Shared by status, the sign-in commands and logout. In JSON mode "nobody signed in" is the
// document null rather than a sentence, so the output still parses.
void CommandLineClient::printIdentity() {
    const auto& user = m_context.auth().currentUser();
    if (m_invocation.json) {
        printJson(user ? identityJson(*user) : Json(nullptr));
        return;
    }
    if (!user) {
        print(QStringLiteral("Not signed in"));
        return;
    }
    if (user->type == QLatin1String("guest"))
        print(QStringLiteral("Guest") + (user->guestId ? QStringLiteral(" ") + *user->guestId : QString()));
    else
        print(QStringLiteral("Signed in as %1 (%2, id %3)%4")
                  .arg(orDash(user->email), orDash(user->fullName),
                       user->id ? QString::number(*user->id) : "-",
                       user->isPremium ? QStringLiteral(", premium") : QString()));
}

QCoro::Task<> CommandLineClient::status() {
    const std::optional<bool> blocked = co_await m_context.killSwitch().findBlock();
    std::optional<PlanStatus> plan;
    if (m_context.auth().currentUser()) {
        try {
            plan = co_await m_context.plans().getPlanStatus(false);
        } catch (...) {
            m_context.logger().log(QStringLiteral("STATUS: plan unavailable: ") +
                                   errorText(std::current_exception()));
        }
    }
    const auto& user = m_context.auth().currentUser();
    if (m_invocation.json) {
        Json out = Json::object();
        out["identity"] = user ? identityJson(*user) : Json(nullptr);
        out["plan"] = plan ? planJson(*plan) : Json(nullptr);
        out["internet_blocked"] = blocked ? Json(*blocked) : Json(nullptr);
        out["demo_engine"] = m_context.config().demoEngine;
        printJson(out);
        co_return;
    }
    printIdentity();
    if (plan)
        print(QStringLiteral("Plan: %1 (%2), %3")
                  .arg(plan->planName, plan->planCode,
                       plan->canConnect ? QStringLiteral("can connect")
                                        : QStringLiteral("cannot connect: ") + orDash(plan->blockReason)));
    else
        print(QStringLiteral("Plan: unavailable"));
    if (blocked.value_or(false))
        print(QStringLiteral("Internet: blocked outside the VPN by Morvane VPN (lift it with 'morvane-vpn "
                             "unblock')"));
    if (m_context.config().demoEngine)
        print(demoEngineNotice());
}

// Lifts whatever block of the client is in place: left by a client that was killed, or held by one
// that still runs (it is the user's call).
QCoro::Task<int> CommandLineClient::unblock() {
    QPointer<CommandLineClient> self(this);
    KillSwitch& killSwitch = m_context.killSwitch();
    const std::optional<bool> found = co_await killSwitch.findBlock();
    if (!self)
        co_return 1;
    if (found && !*found) {
        printNotice(QStringLiteral("No block of Morvane VPN is in place"));
        co_return 0;
    }
    const QString failure = co_await killSwitch.lift(true);
    if (!self)
        co_return 1;
    if (!failure.isEmpty()) {
        printError(QStringLiteral("Could not lift the block: ") + failure);
        co_return kBlockNotLifted;
    }
    // Nothing of a killed client's is left to reconnect: the next start begins disconnected.
    m_context.preferences().setBool(VpnController::Keys::manualDisconnect, true);
    m_context.preferences().setBool(VpnController::Keys::autoReconnectEligible, false);
    printNotice(QStringLiteral("The block is lifted: the internet is reachable outside the VPN again"));
    co_return 0;
}

QCoro::Task<> CommandLineClient::plan() {
    // A failure is not caught here: it reaches run, which prints it and ends with 1.
    const PlanStatus plan = co_await m_context.plans().getPlanStatus(true);
    if (m_invocation.json) {
        printJson(planJson(plan));
        co_return;
    }
    print(QStringLiteral("Plan:            %1 (%2)").arg(plan.planName, plan.planCode));
    print(QStringLiteral("Can connect:     %1")
              .arg(plan.canConnect ? QStringLiteral("yes")
                                   : QStringLiteral("no, ") + orDash(plan.blockReason)));
    print(QStringLiteral("Data used:       %1 MB").arg(plan.dataUsedMb));
    print(QStringLiteral("Data remaining:  %1").arg(megabytes(plan.dataRemainingMb)));
    print(QStringLiteral("Session limit:   %1")
              .arg(plan.sessionLimitMinutes ? QString::number(*plan.sessionLimitMinutes) + " min"
                                            : QStringLiteral("no limit")));
    print(QStringLiteral("Session data:    %1").arg(megabytes(plan.sessionDataLimitMb)));
    print(QStringLiteral("Devices:         %1 of %2").arg(plan.devicesUsed).arg(plan.deviceLimit));
    print(QStringLiteral("Expires:         %1").arg(orDash(plan.expiryDate)));
}

QCoro::Task<> CommandLineClient::servers() {
    QList<VpnServer> servers = co_await m_context.servers().getServers(true);
    if (m_invocation.ping) {
        // Every measurement starts before the first is awaited, so they run side by side.
        std::vector<QCoro::Task<QString>> measurements;
        measurements.reserve(size_t(servers.size()));
        for (const VpnServer& server : servers)
            measurements.push_back(m_context.latency().measure(server));
        // Awaited in list order, so the index pairs each result with its server. A slow first
        // measurement delays reading the others, not their progress.
        for (qsizetype i = 0; i < servers.size(); ++i) {
            const QString ping = co_await std::move(measurements[size_t(i)]);
            servers[i] = servers[i].copyWith(ping);
        }
    }
    if (m_invocation.json) {
        Json out = Json::array();
        for (const VpnServer& server : servers) {
            Json item = Json::object();
            item["id"] = server.id;
            item["server_name"] = toStd(server.serverName);
            item["country"] = toStd(server.country);
            item["region"] = toStd(server.region);
            item["flag"] = toStd(server.flag);
            item["status"] = toStd(server.status);
            item["health_status"] = toStd(server.healthStatus);
            item["load_percent"] = server.loadPercent;
            item["online_users"] = server.onlineUsers;
            item["priority_order"] = server.priorityOrder;
            item["is_premium"] = server.isPremium;
            item["endpoints"] = server.endpoints.size();
            item["ping"] = toStd(server.ping);
            out.push_back(std::move(item));
        }
        printJson(out);
        co_return;
    }
    for (const VpnServer& server : servers)
        // One arg call: text from the backend is never read for markers.
        print(QStringLiteral("%1  %2 %3  %4/%5  %6 %7  load %8%  %9")
                  .arg(QString::number(server.id).rightJustified(4), server.flag, server.serverName,
                       server.country, server.region, server.status, server.healthStatus,
                       QString::number(server.loadPercent), server.ping));
}

// A missing reader and a reader without a line both throw. An empty line does not: it is passed on
// as an empty password.
QString CommandLineClient::readPassword() {
    const std::optional<QString> line = m_streams.readLine ? m_streams.readLine() : std::nullopt;
    if (!line)
        throw Error(QStringLiteral("No password on standard input: give it on the first line"));
    return line->trimmed();
}

// The password is read before anything is sent, so missing input fails without a request to the
// service. value() gives an empty string for an argument that isn't there instead of reading past
// the list; the second argument counts only for register.
QCoro::Task<> CommandLineClient::signIn() {
    const QString password = readPassword();
    const QString email = m_invocation.args.value(0).trimmed();
    if (m_invocation.command == QLatin1String("register"))
        co_await m_context.auth().registerUser(email, m_invocation.args.value(1).trimmed(), password);
    else
        co_await m_context.auth().login(email, password);
    printIdentity();
}

// GuestSignInError is turned into a plain Error with the text AuthService has for this case, so
// run prints that text and ends with 1. The identity is printed only when the switch to a guest
// succeeded.
QCoro::Task<> CommandLineClient::logout() {
    try {
        co_await m_context.auth().logoutToGuest();
    } catch (const GuestSignInError& e) {
        throw Error(AuthService::loggedOutWithoutGuestText(e.message()));
    }
    printIdentity();
}

QCoro::Task<> CommandLineClient::notifications() {
    const QList<AppNotification> list = co_await m_context.notifications().getNotifications();
    co_await m_context.notifications().markAllRead(list);
    if (m_invocation.json) {
        Json out = Json::array();
        for (const AppNotification& item : list) {
            Json entry = Json::object();
            entry["id"] = item.id;
            entry["source"] = toStd(item.source);
            entry["title"] = toStd(item.title);
            entry["message"] = toStd(item.message);
            entry["created_at"] =
                item.createdAt ? Json(toStd(item.createdAt->toString(Qt::ISODate))) : Json(nullptr);
            out.push_back(std::move(entry));
        }
        printJson(out);
        co_return;
    }
    if (list.isEmpty())
        print(QStringLiteral("No notifications"));
    for (const AppNotification& item : list) {
        print(QStringLiteral("[%1] %2 (%3)")
                  .arg(item.createdAt ? item.createdAt->toString(QStringLiteral("yyyy-MM-dd HH:mm")) : "-",
                       item.title, item.source));
        print(QStringLiteral("    ") + item.message);
    }
}

namespace {

// A status of the connection that reports a failure (its text belongs on stderr): the failure of
// the last endpoint, or any text while nothing is connected, connecting or about to reconnect,
// other than the idle and smart-connect ones.
bool isFailureStatus(const VpnController& vpn) {
    // Tested before the connection flags: the text of the last endpoint's failure counts as a
    // failure even while a connect is running or a reconnect is pending, when any other text would
    // not.
    const QString text = vpn.statusMessage();
    if (!vpn.lastConnectError().isEmpty() && text == vpn.lastConnectError())
        return true;
    if (vpn.isConnected() || vpn.isConnecting() || vpn.autoReconnectPending())
        return false;
    // These texts are matched literally against the controller's. An idle text that is not listed
    // here is taken for a failure and goes to stderr.
    return text != QLatin1String("Ready") && text != QLatin1String("Disconnected") &&
           !text.startsWith(QLatin1String("Finding fastest server")) &&
           !text.startsWith(QLatin1String("Fastest server: "));
}

} // namespace

// nullopt means there is nothing to say yet, and the caller prints nothing. Texts other than
// "Connected via ..." pass through unchanged; that one is held back until it holds true.
std::optional<QString> CommandLineClient::shownStatus() const {
    const VpnController& vpn = m_context.controller();
    const QString text = vpn.statusMessage();
    if (!text.startsWith(QLatin1String("Connected via ")))
        return text;
    // "Connected via" only for a connection that is up with its session open, and never once the
    // command is ending: the tunnel comes up before the session is opened, and a connect can still
    // be abandoned in between.
    if (m_terminationRequested || !vpn.isConnected() || vpn.isConnecting())
        return std::nullopt;
    // The order decides: an open session confirms the text, and a missing one is reported only
    // once connect has returned or the connected time is above 0. Before that the session may
    // still arrive, so nothing is shown.
    if (vpn.activeSessionId())
        return text;
    // Up, but the service opened no session (the connection stays, without usage reports).
    if (m_connectReturned || vpn.connectedSeconds() > 0)
        return QStringLiteral("Connected without a session: the service did not open one, so no usage is "
                              "reported");
    return std::nullopt; // the session is still being opened
}

void CommandLineClient::printBlockChange() {
    const VpnController& vpn = m_context.controller();
    const bool blocked = vpn.internetBlocked();
    // exchange stores the new state and gives back the old one. From false to true the block is
    // announced; true again returns at once; from true to false only the state is stored, so that
    // a later block is announced anew.
    if (blocked == std::exchange(m_blockPrinted, blocked) || !blocked)
        return;
    if (!m_invocation.json) {
        print(KillSwitch::blockedText());
        return;
    }
    Json line = Json::object();
    line["status_message"] = toStd(KillSwitch::blockedText());
    line["is_connected"] = false;
    line["is_connecting"] = vpn.isConnecting();
    line["internet_blocked"] = true;
    printJson(line);
}

// Runs on each change of the controller and around the connect call in connectFlow. The block
// comes first because the status below may return early, as a failure or as nothing to show. A
// failure goes to printError and leaves the last printed status alone.
void CommandLineClient::printConnectionChange() {
    printBlockChange();
    const VpnController& vpn = m_context.controller();
    if (isFailureStatus(vpn)) {
        printError(vpn.statusMessage());
        return;
    }
    const std::optional<QString> status = shownStatus();
    if (!status)
        return;
    if (!m_invocation.json) {
        // Text mode compares only the status, so ticking seconds and changing speeds print
        // nothing.
        if (*status != m_lastStatusPrinted) {
            m_lastStatusPrinted = *status;
            print(m_lastStatusPrinted);
        }
        return;
    }
    Json line = Json::object();
    line["status_message"] = toStd(*status);
    line["is_connected"] = vpn.isConnected();
    line["is_connecting"] = vpn.isConnecting();
    line["connected_seconds"] = vpn.connectedSeconds();
    line["download"] = toStd(vpn.downloadSpeedText());
    line["upload"] = toStd(vpn.uploadSpeedText());
    line["internet_blocked"] = vpn.internetBlocked();
    // JSON mode compares the whole line: connected_seconds going from 4 to 5 prints a new line
    // although the status is the same. Only an identical line is dropped.
    if (line != m_lastJsonPrinted) {
        m_lastJsonPrinted = line;
        printJson(line);
    }
}

void CommandLineClient::printError(const QString& text) {
    if (text.isEmpty() || text == m_lastErrorPrinted)
        return;
    m_lastErrorPrinted = text;
    writeLine(m_streams.err, text);
}

void CommandLineClient::printNotice(const QString& text) {
    if (!m_invocation.json) {
        print(text);
        return;
    }
    writeLine(m_streams.err, text);
}

void CommandLineClient::announceEnding(const QString& howToQuit) {
    // Both the signal handler and the end of connectAndStay come here, and only the first call
    // prints. The flag also tells onTerminationSignal whether the user has been told that the
    // clean-up is running.
    if (m_endingAnnounced)
        return;
    m_endingAnnounced = true;
    printNotice(AppLifecycle::endingSessionText() + QStringLiteral(" (") + howToQuit + QLatin1Char(')'));
}

// SIGINT or SIGTERM: the first ends the command through the exit clean-up, at once (a connect on
// its way is ended by it); one that comes while the clean-up runs stops waiting for the service.
void CommandLineClient::onTerminationSignal() {
    // Both conditions are needed. After a failed connect the clean-up can start without a word; a
    // first Ctrl+C then still gets the announcement below and merely joins that clean-up, and only
    // the next one stops the wait for the service.
    if (m_lifecycle->cleanupStarted() && m_endingAnnounced) {
        if (!m_lifecycle->backendCallsSkipped() && !m_lifecycle->cleanupFinished()) {
            printNotice(QStringLiteral("Not waiting for the service: stopping sing-box and quitting"));
            m_lifecycle->skipBackendCalls();
        }
        return;
    }
    m_terminationRequested = true;
    announceEnding(QStringLiteral("Ctrl+C again to quit now"));
    m_lifecycle->cleanupBeforeExit(); // not awaited here: connectAndStay waits for it
    // Lets the loops in connectAndStay and connectFlow see m_terminationRequested without waiting
    // for a change of the controller.
    m_wakeup.wake();
}

// The one command that owns a tunnel: it connects, stays while connected, and ends with the
// window's exit clean-up.
QCoro::Task<int> CommandLineClient::connectAndStay() {
    QPointer<CommandLineClient> self(this);
    VpnController& vpn = m_context.controller();
    m_lifecycle = std::make_unique<AppLifecycle>(m_context.logger());
    addExitCleanup(*m_lifecycle, m_context);
    m_termination = std::make_unique<TerminationSignals>();
    QObject::connect(m_termination.get(), &TerminationSignals::terminationRequested, this,
                     [this] { onTerminationSignal(); });
    QObject::connect(m_termination.get(), &TerminationSignals::closeRequested, this, [this] {
        if (!m_lifecycle->cleanupStarted())
            onTerminationSignal();
    });
    QObject::connect(m_lifecycle.get(), &AppLifecycle::finished, this, [this] { m_wakeup.wake(); });
    QObject::connect(&vpn, &VpnController::changed, this, [this] {
        printConnectionChange();
        m_wakeup.wake();
    });

    if (m_context.config().demoEngine)
        printNotice(demoEngineNotice());
    connectFlow(); // not awaited: once termination is asked for, only the clean-up is waited for
    while (!m_flowDone && !(m_terminationRequested && m_lifecycle->cleanupFinished())) {
        co_await m_wakeup.next();
        if (!self)
            co_return 1;
    }
    QObject::disconnect(&vpn, &VpnController::changed, this, nullptr);
    if (!m_lifecycle->cleanupStarted() && (vpn.isConnected() || vpn.activeSessionId()))
        announceEnding(QStringLiteral("Ctrl+C to quit now"));
    co_await m_lifecycle->cleanupBeforeExit();
    if (!self)
        co_return 1;
    if (!m_flowDone)
        co_return 0; // ended on request while still connecting
    printError(m_flowFailure);
    co_return m_flowStatus;
}

// Connects and stays while connected; ends when the connection ends by itself or termination was
// asked for.
QCoro::Task<> CommandLineClient::connectFlow() {
    QPointer<CommandLineClient> self(this);
    VpnController& vpn = m_context.controller();
    int status = 0;
    QString failure;
    try {
        co_await vpn.init();
        if (!self)
            co_return;
        if (m_invocation.serverId && !m_terminationRequested) {
            const qint64 id = *m_invocation.serverId;
            const QList<VpnServer> servers = co_await m_context.servers().getServers(true);
            if (!self)
                co_return;
            const auto server =
                std::find_if(servers.begin(), servers.end(), [id](const VpnServer& s) { return s.id == id; });
            if (server == servers.end())
                throw Error(QStringLiteral("No server with id %1 in the catalogue").arg(id));
            vpn.changeServer(*server);
        }
        if (!m_terminationRequested) {
            printConnectionChange();
            if (m_invocation.smart)
                co_await vpn.smartConnect();
            else
                co_await m_context.userConnect().connect();
            if (!self)
                co_return;
            m_connectReturned = true;
            printConnectionChange();
            // A connect that fails while the block already held (one left by a killed client) keeps
            // it: the command stays, as after a drop, until it is ended.
            if (!vpn.isConnected() && !m_terminationRequested && !vpn.internetBlocked()) {
                status = 1;
                failure = vpn.statusMessage();
            }
        }
        while (status == 0 && !m_terminationRequested) {
            // While the block holds, the command stays to hold it (the user ends it, which lifts it).
            if (!vpn.isConnected() && !vpn.isConnecting() && !vpn.autoReconnectPending() &&
                !vpn.internetBlocked()) {
                // The connection ended by itself: a limit is a normal end, anything else is not.
                const QString reason = vpn.lastDisconnectReason();
                const bool limit = reason == QLatin1String("session_limit_reached") ||
                                   reason == QLatin1String("data_limit_reached");
                status = limit ? 0 : 1;
                if (!limit)
                    failure = vpn.statusMessage();
                break;
            }
            co_await m_wakeup.next();
            if (!self)
                co_return;
        }
    } catch (...) {
        if (!self)
            co_return;
        status = 1;
        failure = withoutExceptionPrefixes(errorText(std::current_exception()));
    }
    m_flowStatus = status;
    m_flowFailure = failure;
    m_flowDone = true;
    m_wakeup.wake();
}

QCoro::Task<> CommandLineClient::config() {
    const qint64 id = *m_invocation.serverId;
    const QList<VpnServer> servers = co_await m_context.servers().getServers(true);
    const auto server =
        std::find_if(servers.begin(), servers.end(), [id](const VpnServer& s) { return s.id == id; });
    if (server == servers.end())
        throw Error(QStringLiteral("No server with id %1 in the catalogue").arg(id));
    const QList<VpnEndpoint> endpoints = connectableEndpoints(*server);
    if (endpoints.isEmpty()) {
        for (const VpnEndpoint& endpoint : server->endpoints)
            if (endpoint.isActive && !endpoint.portUsable)
                throw Error(server->serverName + QStringLiteral(" has no usable VLESS endpoint: ") +
                            endpoint.displayName() +
                            QStringLiteral(" has a port that is not a whole number "
                                           "in 1-65535"));
        throw Error(QStringLiteral("%1 has no active VLESS endpoint").arg(server->serverName));
    }
    const VpnEndpoint& endpoint = endpoints.first();
    const Json attempt =
        VpnEngineService::attemptMap(endpoint.toConfigMap(), endpoint.host, int(endpoint.port));
    const std::optional<QString> text =
        VpnEngineService::configurationText(attempt, endpoint.protocol, m_context.logger());
    if (!text)
        throw Error(QStringLiteral("Unsupported protocol ") + endpoint.protocol);
    Json document = parseJson(*text);
    if (!m_invocation.revealSecrets)
        document = SingboxConfigBuilder::maskSecrets(std::move(document));
    if (m_invocation.json) {
        printJson(document);
        co_return;
    }
    for (const QString& line :
         QString::fromStdString(document.dump(2, ' ', false, Json::error_handler_t::replace)).split(u'\n'))
        print(line);
}

} // namespace morvane
