/*
 * Turns the state of the VPN controller, the plan and the unread count into the texts and flags
 * the home tab shows. Controller changes are followed from construction on, while the plan, the
 * banner and the badge wait for start(). Each view is rebuilt whole, compared with the stored one
 * and signalled only when it differs. The longer operations are coroutines whose tasks the callers
 * drop, so each holds a QPointer to this object and checks it after awaiting.
 */
#include "ui/screens/home/home_tab_state.h"

#include "core/app_config.h"
#include "core/error.h"
#include "core/logger.h"
#include "platform/preferences.h"
#include "services/auth_service.h"
#include "services/interstitial_ad_service.h"
#include "services/kill_switch.h"
#include "services/notification_service.h"
#include "services/plan_service.h"
#include "services/user_connect.h"
#include "services/vpn_controller.h"
#include "ui/format.h"
#include "ui/overlays.h"
#include "ui/screens/home/leftover_block_state.h"

#include <QPointer>
#include <QStringBuilder>

namespace morvane {

HomeTabState::HomeTabState(Services services, Navigator& navigator, Overlays& overlays, QObject* parent)
    : QObject(parent), m_services(services), m_overlays(overlays),
      m_planLoader(new PlanLoader(services.plans, this)),
      m_banner(new BannerSlot({services.appSettings, services.logger, services.plans}, QStringLiteral("HOME"),
                              this)) {
    connect(m_planLoader, &PlanLoader::answered, this, &HomeTabState::showPlan);
    connect(m_banner, &BannerSlot::eligibleChanged, this, &HomeTabState::bannerChanged);
    // Fills the views at once, so the properties hold the controller's current state before its
    // first change signal.
    updateControllerViews();
    connect(&m_services.controller, &VpnController::changed, this, &HomeTabState::onControllerChanged);
}

void HomeTabState::tabShown(bool first) {
    if (first)
        start();
}

void HomeTabState::start() {
    if (m_started)
        return;
    m_started = true;

    // Taken as the starting point, so that the first controller tick does not pass for a phase
    // change and ask for the count a second time.
    m_controllerPhase = {m_services.controller.isConnected(), m_services.controller.isConnecting()};
    connect(&m_services.notifications, &NotificationService::notificationVersionChanged, this,
            &HomeTabState::askUnreadCount);
    // A sign-in change and a changed plan both reload the card and the banner check.
    const auto reload = [this] {
        m_planLoader->load(true);
        m_banner->refresh();
    };
    connect(&m_services.auth, &AuthService::authVersionChanged, this, reload);
    connect(&m_services.plans, &PlanService::planVersionChanged, this, reload);

    m_planLoader->load(false);
    m_banner->refresh();
    askUnreadCount();
    // The offer may have stood since before the tab was shown. followLeftoverOffer() opens nothing
    // until m_started is set, so it has to be asked again here.
    followLeftoverOffer();
}

// ---- Connection, server and live figures ----

void HomeTabState::onControllerChanged() {
    updateControllerViews();
    const VpnController& controller = m_services.controller;
    const std::pair<bool, bool> phase{controller.isConnected(), controller.isConnecting()};
    // Going from connecting to connected turns the pair from {false, true} into {true, false} and
    // asks for a count.
    if (m_started && phase != m_controllerPhase) {
        m_controllerPhase = phase;
        askUnreadCount();
    }
}

void HomeTabState::updateControllerViews() {
    const VpnController& controller = m_services.controller;
    const bool connected = controller.isConnected();
    const bool connecting = controller.isConnecting();
    const bool blocked = controller.internetBlocked();

    ConnectionView connection;
    connection.pillText = connected    ? QStringLiteral("Connected")
                          : connecting ? QStringLiteral("Connecting")
                                       : QStringLiteral("Not Connected");
    connection.pillTone = connected ? Tone::Connected : connecting ? Tone::Accent : Tone::Danger;
    connection.buttonTone = connected ? Tone::Connected : Tone::Accent;
    connection.glowStrong = connected;
    connection.busyLook = connecting || m_busy;
    // The first match wins. With the connection down and the block holding, the caption still
    // offers to disconnect, because tap() takes its disconnect branch when internetBlocked() is
    // true.
    connection.caption = connected             ? QStringLiteral("Tap to Disconnect")
                         : connection.busyLook ? QStringLiteral("Connecting...")
                         : blocked             ? QStringLiteral("Tap to Disconnect")
                                               : QStringLiteral("Tap to Connect");
    connection.statusMessage = controller.statusMessage();
    connection.blockedNotice = blocked ? KillSwitch::blockedText() : QString();
    // Withdrawn while busy, so a running reconnect() ends the offer through followLeftoverOffer().
    // If the block is still found when the operation is over, the offer opens anew.
    connection.leftoverOffer = controller.leftoverBlockFound() && !connection.busyLook;
    if (connection != m_connection) {
        m_connection = connection;
        emit connectionChanged();
        followLeftoverOffer();
    }

    const VpnServer& selected = controller.selectedServer();
    ServerView server;
    server.smartConnectSubtitle =
        selected.serverName.isEmpty() ? QStringLiteral("Best Location") : selected.serverName;
    server.title = selected.serverName;
    server.subtitle = selected.region.isEmpty() ? selected.country : selected.region;
    server.country = selected.country;
    server.flag = format::flagAsset(selected.country);
    if (server != m_server) {
        m_server = server;
        emit serverChanged();
    }

    StatsView stats{controller.downloadSpeedText(), controller.uploadSpeedText(),
                    format::connectedTime(controller.connectedSeconds())};
    // Compared apart from the other two views, so a tick of the connected time does not make the
    // pill or the server card update.
    if (stats != m_stats) {
        m_stats = stats;
        emit statsChanged();
    }
}

bool HomeTabState::demoEngine() const {
    return m_services.config.demoEngine;
}

void HomeTabState::followLeftoverOffer() {
    // Offered over the home screen, once the tab has been shown.
    if (m_connection.leftoverOffer && m_started && !m_leftoverOffer) {
        // The null test above keeps a second overlay from opening while one stands.
        m_leftoverOffer = m_overlays.open(Overlays::Kind::LeftoverBlock, new LeftoverBlockState(*this));
    } else if (!m_connection.leftoverOffer && m_leftoverOffer) {
        m_leftoverOffer->finish(true);
        // Cleared at once instead of waiting for the object's deletion, so that a later offer can
        // open a new overlay.
        m_leftoverOffer = nullptr;
    }
}

void HomeTabState::setBusy(bool busy) {
    if (busy == m_busy)
        return;
    m_busy = busy;
    emit busyChanged();
    // The busy look, the caption and the leftover offer depend on m_busy, so the connection view
    // is rebuilt without waiting for the controller to change.
    updateControllerViews();
}

// ---- Power button ----

void HomeTabState::handleTap() {
    if (m_busy)
        return;
    tap(false);
}

void HomeTabState::reconnect() {
    if (m_busy)
        return;
    tap(true);
}

QCoro::Task<> HomeTabState::tap(bool connectOnly) {
    // Set before the first await, so the callers' m_busy checks turn away a second tap from here
    // on. With connectOnly the controller's state is not looked at, and a held block leads to
    // connect() instead of disconnect().
    setBusy(true);
    QPointer<HomeTabState> self(this);
    VpnController& controller = m_services.controller;
    try {
        if (!connectOnly && (controller.isConnected() || controller.isConnecting() || controller.internetBlocked())) {
            co_await controller.disconnect();
        } else {
            co_await m_services.userConnect.connect();
        }
    } catch (...) {
        if (!self)
            co_return;
        emit messageRequested(withoutFirstExceptionPrefix(errorText(std::current_exception())));
    }
    // Reached after a success and after a reported failure alike, so an error does not leave the
    // button busy.
    if (self)
        setBusy(false);
}

void HomeTabState::connectOnStart() {
    const VpnController& controller = m_services.controller;
    // A preference that was never stored counts as off.
    if (!m_services.preferences.getBool(UserConnect::kConnectOnStartKey).value_or(false))
        return;
    // Checked here because tap(true) would connect whatever the state. A held block does not stop
    // the start-up connect.
    if (m_busy || controller.isConnected() || controller.isConnecting())
        return;
    m_services.logger.log(QStringLiteral("APP START: connecting, as the user asked for at start"));
    tap(true);
}

void HomeTabState::smartConnect() {
    runSmartConnect();
}

QCoro::Task<> HomeTabState::runSmartConnect() {
    QPointer<HomeTabState> self(this);
    co_await m_services.controller.smartConnect();
    // The ad step waits until the connect attempt has returned, and is skipped when this object
    // has gone by then.
    if (self)
        m_services.interstitials.showAdFirstThenEveryThreeActions();
}

// ---- Pull-to-refresh ----

void HomeTabState::refresh() {
    if (m_refreshing)
        return;
    runRefresh();
}

QCoro::Task<> HomeTabState::runRefresh() {
    setRefreshing(true);
    QPointer<HomeTabState> self(this);
    // m_refreshing is already set here, so further pulls are ignored until the sync returns.
    co_await m_services.controller.syncNativeVpnState();
    if (!self)
        co_return;
    m_banner->refresh();
    setRefreshing(false);
}

void HomeTabState::setRefreshing(bool refreshing) {
    if (refreshing == m_refreshing)
        return;
    m_refreshing = refreshing;
    emit refreshingChanged();
}

// ---- Unread badge ----

QString HomeTabState::badgeText(int count) {
    // A negative count is treated like zero. 9 still reads "9", and 10 becomes "9+".
    if (count <= 0)
        return {};
    return count > 9 ? QStringLiteral("9+") : QString::number(count);
}

void HomeTabState::askUnreadCount() {
    if (m_countPending) {
        // Three asks during one running query set the same flag and lead to one further query, not
        // three.
        m_countAgain = true;
        return;
    }
    loadUnreadCount();
}

QCoro::Task<> HomeTabState::loadUnreadCount() {
    m_countPending = true;
    // Cleared before the query starts, so a flag found set afterwards can only come from an ask
    // made while it ran.
    m_countAgain = false;
    QPointer<HomeTabState> self(this);
    int count = 0;
    try {
        count = co_await m_services.notifications.getUnreadCount();
    } catch (...) {
        count = 0; // the count never fails; should it, no badge shows
    }
    if (!self)
        co_return;
    m_countPending = false;
    // The new run sets m_countPending again before it first awaits, so no other ask can start a
    // query in between.
    if (m_countAgain) {
        // Asked again while this ran: a newer answer is due, this one may be stale.
        loadUnreadCount();
        co_return;
    }
    // The number is compared, not the badge text: going from 10 to 11 signals although both read
    // "9+", because unreadCount is a property too.
    if (count != m_unreadCount) {
        m_unreadCount = count;
        emit badgeChanged();
    }
}

// ---- Plan usage card ----

HomeTabState::PlanView HomeTabState::planView(const std::optional<PlanStatus>& plan) {
    PlanView view;
    // Without a plan the card shows "Guest", a used amount of 0 and no remaining lines.
    view.name = plan ? plan->planName : QStringLiteral("Guest");
    view.dataUsed = QStringLiteral("Data used: ") % format::homeMegabytes(plan ? plan->dataUsedMb : 0);
    // The test is for presence, not amount: a remaining value of 0 gets its line, a missing one
    // leaves the text empty.
    if (plan && plan->sessionDataRemainingMb)
        view.sessionRemaining =
            QStringLiteral("Session remaining: ") % format::homeMegabytes(*plan->sessionDataRemainingMb);
    if (plan) {
        // The monthly figure is preferred whenever it is present, even at 0. With no monthly
        // figure and a dataRemainingMb of 300, the line shows 300.
        const std::optional<qint64> monthly =
            plan->monthlyRemainingMb ? plan->monthlyRemainingMb : plan->dataRemainingMb;
        if (monthly)
            view.monthlyRemaining = QStringLiteral("Monthly remaining: ") % format::homeMegabytes(*monthly);
    }
    return view;
}

void HomeTabState::showPlan() {
    // A failed fetch shows the card's defaults, without a message.
    const PlanView view = planView(m_planLoader->status());
    // m_plan starts out as the view for no plan, so a first answer without one raises no signal.
    if (view != m_plan) {
        m_plan = view;
        emit planChanged();
    }
}

} // namespace morvane
