/*
 * Puts a firewall block around one tunnel, moves it to another or takes it away, and remembers
 * which tunnel it is for. arm, lift and findBlock are coroutines that can overlap, so each draws a
 * number in takeTurn, works alone and calls endTurn to let the next one in. After a wait they
 * check through a QPointer that the object still exists before touching a member. The stored
 * switch is separate: setting it neither arms nor lifts anything here.
 */
#include "services/kill_switch.h"

#include "core/error.h"
#include "core/logger.h"
#include "platform/host_resolver.h"
#include "platform/preferences.h"
#include "services/singbox_config_builder.h"

#include <QPointer>
#include <QStringBuilder>

namespace morvane {

KillSwitch::KillSwitch(FirewallBlock& firewall, HostResolver& resolver, Preferences& preferences,
                       Logger& logger, QList<QUrl> serviceUrls, QObject* parent)
    : QObject(parent), m_firewall(firewall), m_resolver(resolver), m_preferences(preferences),
      m_logger(logger), m_serviceUrls(std::move(serviceUrls)) {}

bool KillSwitch::enabled() const {
    return m_preferences.getBool(kEnabledKey).value_or(false);
}

void KillSwitch::setEnabled(bool enabled) {
    m_preferences.setBool(kEnabledKey, enabled);
    m_logger.log(QStringLiteral("KILL SWITCH: ") + (enabled ? QStringLiteral("on") : QStringLiteral("off")));
}

// arm sets m_armedFor first, so a listener to armedChanged finds the matching tunnel. Moving the
// block to another tunnel leaves m_armed true and emits nothing.
void KillSwitch::setArmed(bool armed) {
    if (!armed)
        m_armedFor.clear();
    if (armed == m_armed)
        return;
    m_armed = armed;
    emit armedChanged();
}

namespace {

// The address alone: a scope id is free text (a literal "fe80::1%<anything>" keeps it), and the
// rules are written from the address's text.
QHostAddress bareAddress(const QHostAddress& address) {
    QHostAddress bare(address);
    bare.setScopeId(QString());
    return bare;
}

QString tunnelKey(const QString& host, int port) {
    return host + u':' + QString::number(port);
}

} // namespace

// During a change the latest request counts, not the block in place: arm notes its tunnel, and
// lift clears it, before waiting for a turn. A key contains a colon, so a cleared one matches no
// tunnel.
bool KillSwitch::willBlockAround(const QString& host, int port) const {
    const QString key = tunnelKey(host, port);
    return changing() ? m_askedFor == key : m_armed && m_armedFor == key;
}

QCoro::Task<quint64> KillSwitch::takeTurn() {
    QPointer<KillSwitch> self(this);
    const quint64 mine = m_nextTurn++;
    // With m_turn at 4, a caller that drew 6 waits until endTurn has run twice. The loop also ends
    // when the object is gone, so the caller must check for that before going on.
    while (self && m_turn != mine)
        co_await m_turnEnded.next();
    co_return mine;
}

void KillSwitch::endTurn() {
    ++m_turn;
    m_turnEnded.wake();
}

QCoro::Task<> KillSwitch::checkAccess() {
    try {
        co_await m_firewall.checkAccess();
    } catch (...) {
        throw Error(QStringLiteral("Cannot block the internet when the VPN drops: ") +
                    errorText(std::current_exception()));
    }
}

QCoro::Task<QList<BlockRules::Destination>> KillSwitch::destinations(QString host, int port) {
    QPointer<KillSwitch> self(this);
    if (port < 1 || port > 65535)
        throw Error(QStringLiteral("port %1 is not a whole number in 1-65535").arg(port));
    QList<BlockRules::Destination> out;
    const QList<QHostAddress> endpoint = co_await m_resolver.lookup(host);
    for (const QHostAddress& address : endpoint)
        out.append({bareAddress(address), quint16(port)});

    QList<BlockRules::Destination> service;
    bool resolved = true;
    for (const QUrl& url : m_serviceUrls) {
        try {
            // A port named in the URL wins; otherwise http gives 80 and any other scheme 443.
            const int servicePort = url.port(url.scheme() == QLatin1String("http") ? 80 : 443);
            const QList<QHostAddress> addresses = co_await m_resolver.lookup(url.host());
            for (const QHostAddress& address : addresses)
                service.append({bareAddress(address), quint16(servicePort)});
        } catch (...) {
            // One failed lookup discards the whole new service list, even the addresses that did
            // resolve, and the last complete list is used. A failed lookup of the tunnel's own
            // host is not caught here and makes arm fail.
            resolved = false;
            if (self)
                m_logger.log(QStringLiteral("KILL SWITCH: service address kept from before: ") +
                             errorText(std::current_exception()));
        }
        // m_serviceUrls went with the object, so the loop must not take another step.
        if (!self)
            co_return out;
    }
    if (resolved)
        m_serviceDestinations = service;
    for (const BlockRules::Destination& destination : m_serviceDestinations)
        if (!out.contains(destination))
            out.append(destination);
    co_return out;
}

QCoro::Task<> KillSwitch::arm(QString host, int port) {
    QPointer<KillSwitch> self(this);
    m_askedFor = tunnelKey(host, port);
    co_await takeTurn();
    if (!self)
        co_return;
    std::exception_ptr failure;
    try {
        BlockRules rules;
        rules.tunnelInterface = QString::fromLatin1(SingboxConfigBuilder::kTunnelInterface);
        rules.tunnelNetworks = {QString::fromLatin1(SingboxConfigBuilder::kTunnelAddress)};
        rules.localNetworks = SingboxConfigBuilder::localDirectNetworks();
        rules.destinations = co_await destinations(host, port);
        if (!self)
            co_return;
        co_await m_firewall.apply(std::move(rules));
        if (!self)
            co_return;
        m_logger.log(QStringLiteral("KILL SWITCH: block ") %
                     (m_armed ? QStringLiteral("moved to ") : QStringLiteral("armed for ")) % host % u':' %
                     QString::number(port));
        m_armedFor = tunnelKey(host, port);
        setArmed(true);
    } catch (...) {
        // Held until the turn has ended: thrown from here, it would skip endTurn and leave later
        // callers waiting. m_armed and m_armedFor keep their earlier values.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    endTurn();
    if (failure) {
        const QString text = errorText(failure);
        m_logger.log(QStringLiteral("KILL SWITCH ERROR: ") + text);
        throw Error(QStringLiteral("Could not block the internet outside the VPN: ") + text);
    }
}

QCoro::Task<QString> KillSwitch::lift(bool evenUnknown) {
    QPointer<KillSwitch> self(this);
    m_askedFor.clear();
    co_await takeTurn();
    if (!self)
        co_return QString();
    QString failure;
    // Read once the turn has come, so the result of an arm ahead in the queue is seen. evenUnknown
    // covers a block this object has not recorded, such as one findBlock reported.
    if (m_armed || evenUnknown) {
        try {
            co_await m_firewall.remove();
            if (self) {
                m_logger.log(QStringLiteral("KILL SWITCH: block lifted"));
                setArmed(false);
            }
        } catch (...) {
            failure = errorText(std::current_exception());
            if (self)
                m_logger.log(QStringLiteral("KILL SWITCH ERROR: the block could not be lifted: ") + failure);
        }
        if (!self)
            co_return failure;
    }
    endTurn();
    co_return failure;
}

QCoro::Task<std::optional<bool>> KillSwitch::findBlock() {
    QPointer<KillSwitch> self(this);
    co_await takeTurn();
    if (!self)
        co_return std::nullopt;
    std::optional<bool> found;
    try {
        found = co_await m_firewall.isInPlace();
    } catch (...) {
        if (self)
            m_logger.log(QStringLiteral("KILL SWITCH: cannot tell whether a block is in place: ") +
                         errorText(std::current_exception()));
    }
    if (!self)
        co_return std::nullopt;
    // Only a clear no changes the record. A block that is found leaves m_armed alone, since the
    // answer does not say which tunnel it is for.
    if (found && !*found)
        setArmed(false);
    endTurn();
    co_return found;
}

} // namespace morvane
