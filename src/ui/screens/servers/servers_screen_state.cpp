/*
 * Runs the servers tab: it loads the catalogue, measures latencies, keeps favourites and carries
 * out the choice of a server. Servers go into m_model, pass m_filter (tab and search) and then
 * m_sorted, which is the list QML sees. Latency answers, favourites and the selected id are
 * written to m_model only, and the two proxies pass the effect on. load(), runChoice() and
 * runSmartConnect() are coroutines that may outlast this object, so each checks a QPointer after
 * its await before touching members. m_loadGeneration numbers the loads, and only the newest one
 * may change the phase or the list.
 */
#include "ui/screens/servers/servers_screen_state.h"

#include "core/error.h"
#include "platform/preferences.h"
#include "services/auth_service.h"
#include "services/interstitial_ad_service.h"
#include "services/plan_service.h"
#include "services/server_latency_service.h"
#include "services/server_repository.h"
#include "services/vpn_controller.h"

#include <QPointer>
#include <QStringBuilder>
#include <algorithm>

namespace morvane {

// The chain is wired from the model upwards, then the selected id and the empty line are set once
// by hand, since the signals connected here report later changes only. With no rows yet, the empty
// line starts as "No servers found".
ServersScreenState::ServersScreenState(Services services, TabSwitch& tabs, QObject* parent)
    : QObject(parent), m_services(services), m_tabs(tabs),
      m_banner(new BannerSlot({services.appSettings, services.logger, services.plans},
                              QStringLiteral("SERVER"), this)) {
    connect(m_banner, &BannerSlot::eligibleChanged, this, &ServersScreenState::bannerChanged);
    m_filter.setSourceModel(&m_model);
    m_sorted.setSourceModel(&m_filter);
    connect(&m_sorted, &ServerListSort::countChanged, this, &ServersScreenState::updateEmptyText);
    m_model.setSelectedId(m_services.controller.selectedServerId());
    // The highlight follows the controller's selected server.
    connect(&m_services.controller, &VpnController::changed, this,
            [this] { m_model.setSelectedId(m_services.controller.selectedServerId()); });
    updateEmptyText();
}

void ServersScreenState::tabShown(bool first) {
    if (first)
        start();
}

void ServersScreenState::start() {
    if (m_started)
        return;
    m_started = true;
    // After a sign-in, a sign-out or a plan change: the new identity's favourites and banner check.
    // The catalogue and the measured latencies stay.
    const auto identityChanged = [this] {
        m_banner->refresh();
        loadFavorites();
    };
    // Both connections are made behind the m_started check, because a second pair would run the
    // identity work twice for one change.
    connect(&m_services.auth, &AuthService::authVersionChanged, this, identityChanged);
    connect(&m_services.plans, &PlanService::planVersionChanged, this, identityChanged);
    // The number is raised before the call, so this load carries the value it must still match
    // when its answer comes.
    load(++m_loadGeneration);
    loadFavorites();
    m_banner->refresh();
}

// ---- Catalogue and latency ----

void ServersScreenState::refresh() {
    m_started = true; // a refresh before the first showing is a first load
    // startLatencyChecks() skips ids found in either container, so both are emptied to have every
    // server measured again.
    m_pingResults.clear();
    m_pingsInFlight.clear();
    setPhase(Phase::Loading);
    load(++m_loadGeneration);
}

QCoro::Task<> ServersScreenState::load(quint64 generation) {
    QPointer<ServersScreenState> self(this);
    QList<VpnServer> servers;
    try {
        servers = co_await m_services.servers.getServers(false);
    } catch (...) {
        // A failure of an overtaken load is dropped too. If refresh() starts load 2 while load 1
        // is waiting, an error from load 1 finds m_loadGeneration at 2 and leaves the newer load's
        // spinner alone.
        if (self && generation == m_loadGeneration)
            setPhase(Phase::Failed, morvane::errorText(std::current_exception()));
        co_return;
    }
    // Only the latest load is shown.
    if (!self || generation != m_loadGeneration)
        co_return;
    // The model is filled before the checks start, because startLatencyChecks() walks the model's
    // own servers.
    m_model.setServers(servers, m_pingResults);
    setPhase(Phase::Loaded);
    startLatencyChecks();
}

void ServersScreenState::startLatencyChecks() {
    // Once per server and load, all side by side as far as the latency service lets them run:
    // each answer re-sorts the list on its own.
    for (const VpnServer& server : m_model.servers()) {
        if (m_pingResults.contains(server.id) || m_pingsInFlight.contains(server.id))
            continue;
        // Marking the id here also means that a catalogue listing the same id twice has it
        // measured once.
        m_pingsInFlight.insert(server.id);
        // With `this` as the context, the answer is not delivered once this object is gone. The id
        // is captured by value because the loop's server reference does not last until then.
        QCoro::connect(m_services.latency.measure(server), this,
                       [this, id = server.id](const QString& text) { applyLatency(id, text); });
    }
}

// The text is kept in m_pingResults as well as in the model, so a later setServers() gets it and
// startLatencyChecks() does not ask again.
void ServersScreenState::applyLatency(qint64 serverId, const QString& pingText) {
    m_pingResults.insert(serverId, pingText);
    m_pingsInFlight.remove(serverId);
    m_model.setPing(serverId, pingText);
}

// Phase and error text share one signal and change together. Leaving out errorText clears the old
// one, so going back to Loading also removes the last failure's text.
void ServersScreenState::setPhase(Phase phase, const QString& errorText) {
    if (phase == m_phase && errorText == m_errorText)
        return;
    m_phase = phase;
    m_errorText = errorText;
    emit phaseChanged();
}

// ---- Tabs, search and the empty line ----

void ServersScreenState::setSelectedTab(int tab) {
    if (tab == m_selectedTab || (tab != 0 && tab != 1))
        return;
    // The tab is stored before the filter changes, because a changed row count runs
    // updateEmptyText(), which reads m_selectedTab.
    m_selectedTab = tab;
    m_filter.setFavoritesOnly(tab == 1);
    emit selectedTabChanged();
    // Needed besides the countChanged connection: going from an empty All Servers list to an empty
    // Favorites list leaves the count at 0 but changes the wording.
    updateEmptyText();
}

void ServersScreenState::setSearchText(const QString& text) {
    if (text == m_searchText)
        return;
    m_searchText = text;
    m_filter.setSearchText(text);
    emit searchTextChanged();
    updateEmptyText();
}

void ServersScreenState::updateEmptyText() {
    QString text;
    if (m_sorted.count() == 0) {
        // On the Favorites tab a search of spaces counts as no search and gives "No favorite
        // servers yet", while "jap" without a match gives "No servers found".
        text = m_selectedTab == 1 && m_searchText.trimmed().isEmpty()
                   ? QStringLiteral("No favorite servers yet")
                   : QStringLiteral("No servers found");
    }
    if (text == m_emptyText)
        return;
    m_emptyText = text;
    emit emptyTextChanged();
}

// ---- Favourites ----

QString ServersScreenState::favoriteServerIdsKey(const std::optional<AuthUser>& identity) {
    const QString prefix = QLatin1String(kFavoritesKeyPrefix);
    if (identity && identity->id)
        return prefix % QStringLiteral("_user_") % QString::number(*identity->id);
    // A guest id made of spaces only is trimmed to nothing and falls through to the local guest
    // key.
    const QString guestId = identity && identity->guestId ? identity->guestId->trimmed() : QString();
    if (!guestId.isEmpty())
        return prefix % QStringLiteral("_guest_") % guestId;
    return prefix % QStringLiteral("_guest_local");
}

void ServersScreenState::loadFavorites() {
    const QStringList stored =
        m_services.preferences.getStringList(favoriteServerIdsKey(m_services.auth.currentUser()))
            .value_or(QStringList());
    // Entries that are not whole decimal numbers, such as "12x", are left out, and repeated ones
    // merge in the set. The set then replaces the previous identity's favourites entirely; a
    // missing key gives an empty set.
    QSet<qint64> ids;
    for (const QString& item : stored) {
        bool ok = false;
        const qint64 id = item.toLongLong(&ok);
        if (ok)
            ids.insert(id);
    }
    m_favoriteIds = ids;
    m_model.setFavorites(m_favoriteIds);
}

void ServersScreenState::toggleFavorite(qint64 serverId) {
    // remove() returns false when the id was not in the set, which is the case where it has to be
    // added.
    if (!m_favoriteIds.remove(serverId))
        m_favoriteIds.insert(serverId);
    m_model.setFavorites(m_favoriteIds);
    // Stored as decimal texts in text order ("10" before "2").
    QStringList stored;
    for (const qint64 id : std::as_const(m_favoriteIds))
        stored.append(QString::number(id));
    // QSet has no fixed iteration order, so sorting makes equal sets give equal stored lists.
    std::sort(stored.begin(), stored.end());
    m_services.preferences.setStringList(favoriteServerIdsKey(m_services.auth.currentUser()), stored);
}

// ---- Choosing a server ----

void ServersScreenState::chooseServer(qint64 serverId) {
    if (const VpnServer* server = m_model.server(serverId))
        runChoice(*server);
}

// The server is taken by value: the pointer chooseServer() got from the model need not survive a
// catalogue reload during the reconnect.
QCoro::Task<> ServersScreenState::runChoice(VpnServer server) {
    QPointer<ServersScreenState> self(this);
    VpnController& controller = m_services.controller;
    // A connection that is still starting counts as one to move. Otherwise nothing is awaited and
    // the Home tab follows at once.
    if (controller.isConnected() || controller.isConnecting())
        co_await controller.changeServerAndReconnect(server);
    else
        controller.changeServer(server);
    if (self)
        serverSelected();
}

void ServersScreenState::smartConnect() {
    runSmartConnect();
}

QCoro::Task<> ServersScreenState::runSmartConnect() {
    QPointer<ServersScreenState> self(this);
    co_await m_services.controller.smartConnect();
    if (self)
        serverSelected();
}

// Both ways of choosing end here, after their controller call has finished.
void ServersScreenState::serverSelected() {
    m_services.interstitials.showAdFirstThenEveryThreeActions();
    m_tabs.switchTo(TabSwitch::HomeTab);
}

} // namespace morvane
