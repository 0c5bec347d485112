#pragma once

#include "models/auth_user.h"
#include "models/vpn_server.h"
#include "ui/banner_eligibility.h"
#include "ui/screens/servers/server_list_filter.h"
#include "ui/screens/servers/server_list_model.h"
#include "ui/screens/servers/server_list_sort.h"
#include "ui/tab_state.h"
#include "ui/texts.h"
#include "ui/ui_services.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QtQml/qqmlregistration.h>
#include <optional>

namespace morvane {

class TabSwitch;

// The servers tab: the catalogue with a live latency for every server, fastest first, the
// All Servers / Favorites tabs, the search field, the favourites of the current identity, and the
// choice of a server (or of smart connect), after which the home screen shows its Home tab.
//
// The tab loads when first shown (start()), and lives as long as the home screen, so the measured
// latencies, the tab and the search survive tab switches.
class ServersScreenState : public QObject, public TabState {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("ServersScreenState belongs to the window")

    // Loading (a spinner only), Failed (the error block) or Loaded (the list).
    Q_PROPERTY(morvane::ServersScreenState::Phase phase READ phase NOTIFY phaseChanged)
    // The failure's own full text, under "Failed to load servers".
    Q_PROPERTY(QString errorText READ errorText NOTIFY phaseChanged)
    // 0 "All Servers", 1 "Favorites".
    Q_PROPERTY(int selectedTab READ selectedTab WRITE setSelectedTab NOTIFY selectedTabChanged)
    // The two lists' names, in the order of selectedTab.
    Q_PROPERTY(QStringList listNames READ listNames CONSTANT)
    // What the search field holds; the list keeps the servers whose name, country or region holds
    // it, in any letter case.
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    // The shown list, sorted: roles serverId, name, country, region, premium, ping, pingLine,
    // favorite, selected.
    Q_PROPERTY(QAbstractItemModel* servers READ servers CONSTANT)
    // The line shown instead of an empty list ("" while the list has rows).
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY emptyTextChanged)
    // The banner slot, as on the home tab: eligibility is checked, nothing is drawn on the desktop.
    Q_PROPERTY(bool bannerEligible READ bannerEligible NOTIFY bannerChanged)
    Q_PROPERTY(bool bannerVisible READ bannerVisible CONSTANT)

public:
    // The services it uses.
    struct Services {
        AppSettingsService& appSettings;
        AuthService& auth;
        VpnController& controller;
        InterstitialAdService& interstitials;
        ServerLatencyService& latency;
        Logger& logger;
        PlanService& plans;
        Preferences& preferences;
        ServerRepository& servers;
    };

    enum class Phase { Loading, Failed, Loaded };
    Q_ENUM(Phase)

    static constexpr const char* kFavoritesKeyPrefix = "morvane_favorite_server_ids";

    ServersScreenState(Services services, TabSwitch& tabs, QObject* parent = nullptr);

    Phase phase() const { return m_phase; }
    QString errorText() const { return m_errorText; }
    int selectedTab() const { return m_selectedTab; }
    QStringList listNames() const { return {Texts::serversAllTab(), Texts::serversFavoritesTab()}; }
    void setSelectedTab(int tab);
    QString searchText() const { return m_searchText; }
    void setSearchText(const QString& text);
    QAbstractItemModel* servers() { return &m_sorted; }
    QString emptyText() const { return m_emptyText; }
    bool bannerEligible() const { return m_banner->eligible(); }
    bool bannerVisible() const { return false; }

    // The preference key holding the favourites of an identity: "_user_<id>" for an identity with
    // an id, else "_guest_<guest id>" for one with a guest id, else "_guest_local".
    static QString favoriteServerIdsKey(const std::optional<AuthUser>& identity);
    const QSet<qint64>& favoriteIds() const { return m_favoriteIds; }
    const ServerListModel& model() const { return m_model; }

    // A latency check answered: the server shows its text and moves to its place in the list.
    void applyLatency(qint64 serverId, const QString& pingText);

    // Loads the catalogue, the favourites and the banner check, and follows sign-in and plan
    // changes (the tab's first showing). Only the first call does anything.
    void start();
    // The refresh button, "Retry", pulling the list down and F5: loads the catalogue again (from
    // the cache when it is younger than a minute) and measures every server again.
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void toggleFavorite(qint64 serverId);
    // A tap on a server card: selects it (reconnecting through it when a connection is up or
    // starting), then shows the Home tab.
    Q_INVOKABLE void chooseServer(qint64 serverId);
    // The Smart Connect tile: connects to the fastest server, then shows the Home tab.
    Q_INVOKABLE void smartConnect();

signals:
    void phaseChanged();
    void selectedTabChanged();
    void searchTextChanged();
    void emptyTextChanged();
    void bannerChanged();

private:
    void tabShown(bool first) override;
    QCoro::Task<> load(quint64 generation);
    void startLatencyChecks();
    void loadFavorites();
    QCoro::Task<> runChoice(VpnServer server);
    QCoro::Task<> runSmartConnect();
    void serverSelected();
    void setPhase(Phase phase, const QString& errorText = {});
    void updateEmptyText();

    Services m_services;
    TabSwitch& m_tabs;
    bool m_started = false;
    Phase m_phase = Phase::Loading;
    QString m_errorText;
    int m_selectedTab = 0;
    QString m_searchText;
    QString m_emptyText;
    quint64 m_loadGeneration = 0;

    QHash<qint64, QString> m_pingResults;
    QSet<qint64> m_pingsInFlight;
    QSet<qint64> m_favoriteIds;

    ServerListModel m_model;
    ServerListFilter m_filter;
    ServerListSort m_sorted;

    BannerSlot* m_banner;
};

} // namespace morvane
