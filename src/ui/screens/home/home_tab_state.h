#pragma once

#include "models/plan_status.h"
#include "ui/banner_eligibility.h"
#include "ui/navigator.h"
#include "ui/plan_loader.h"
#include "ui/tab_state.h"
#include "ui/tone.h"
#include "ui/ui_services.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <optional>

namespace morvane {

class LeftoverBlockState;
class Overlays;

// The home tab: the state pill, the power button and its caption, smart connect, the selected
// server, the live figures, the unread badge on the bell, the plan usage card and the banner slot.
// Every text the tab shows is a property here, so the tab only lays them out.
//
// The controller's figures are followed from creation; the plan card, the banner check and the
// badge load, and follow their sources, once the tab is first shown (start()). The tab lives until
// the process ends.
class HomeTabState : public QObject, public TabState {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("HomeTabState belongs to the window")

    // A power-button operation runs; further taps are ignored meanwhile.
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)

    // The state pill: "Connected", "Connecting" or "Not Connected", in the tone Connected, Accent
    // or Danger.
    Q_PROPERTY(QString pillText READ pillText NOTIFY connectionChanged)
    Q_PROPERTY(morvane::Tone::Value pillTone READ pillTone NOTIFY connectionChanged)
    // The power button's tone: Connected when connected, else Accent.
    Q_PROPERTY(morvane::Tone::Value buttonTone READ buttonTone NOTIFY connectionChanged)
    // The stronger glow of a connected button.
    Q_PROPERTY(bool glowStrong READ glowStrong NOTIFY connectionChanged)
    // The waves' busy look: a connect is running or a tap operation is.
    Q_PROPERTY(bool busyLook READ busyLook NOTIFY connectionChanged)
    // "Tap to Disconnect", "Connecting..." or "Tap to Connect".
    Q_PROPERTY(QString caption READ caption NOTIFY connectionChanged)
    // The controller's one status line, shown under the caption.
    Q_PROPERTY(QString statusMessage READ statusMessage NOTIFY connectionChanged)
    // "Internet blocked until the VPN reconnects" while the block holds traffic back, else "".
    Q_PROPERTY(QString blockedNotice READ blockedNotice NOTIFY connectionChanged)
    // A block left by an earlier run holds: the window offers to reconnect or to lift it (an
    // overlay of its own, LeftoverBlockState, open while the offer stands once the tab was shown).
    Q_PROPERTY(bool leftoverOffer READ leftoverOffer NOTIFY connectionChanged)
    // The engine is a demo one (configured so): the tab says that traffic is not tunnelled.
    Q_PROPERTY(bool demoEngine READ demoEngine CONSTANT)

    // The Smart Connect card's subtitle: the selected server's name, or "Best Location".
    Q_PROPERTY(QString smartConnectSubtitle READ smartConnectSubtitle NOTIFY serverChanged)
    // The selected-server card: the server's name over its region (or its country when the region
    // is empty), with the flag of its country (empty flag: the globe).
    Q_PROPERTY(QString serverTitle READ serverTitle NOTIFY serverChanged)
    Q_PROPERTY(QString serverSubtitle READ serverSubtitle NOTIFY serverChanged)
    Q_PROPERTY(QString serverCountry READ serverCountry NOTIFY serverChanged)
    Q_PROPERTY(QString serverFlag READ serverFlag NOTIFY serverChanged)

    // The three stat tiles.
    Q_PROPERTY(QString downloadText READ downloadText NOTIFY statsChanged)
    Q_PROPERTY(QString uploadText READ uploadText NOTIFY statsChanged)
    Q_PROPERTY(QString connectedTimeText READ connectedTimeText NOTIFY statsChanged)

    // The unread badge on the bell: "" (no badge), "1" to "9", or "9+".
    Q_PROPERTY(int unreadCount READ unreadCount NOTIFY badgeChanged)
    Q_PROPERTY(QString badgeText READ badgeText NOTIFY badgeChanged)
    Q_PROPERTY(bool badgeVisible READ badgeVisible NOTIFY badgeChanged)

    // The plan usage card. An empty line is not shown.
    Q_PROPERTY(QString planName READ planName NOTIFY planChanged)
    Q_PROPERTY(QString dataUsedText READ dataUsedText NOTIFY planChanged)
    Q_PROPERTY(QString sessionRemainingText READ sessionRemainingText NOTIFY planChanged)
    Q_PROPERTY(QString monthlyRemainingText READ monthlyRemainingText NOTIFY planChanged)

    // The banner slot: whether the plan and the settings allow a banner, and whether one is drawn
    // (never on the desktop, where no advertising shows).
    Q_PROPERTY(bool bannerEligible READ bannerEligible NOTIFY bannerChanged)
    Q_PROPERTY(bool bannerVisible READ bannerVisible CONSTANT)

    // A pull-to-refresh runs.
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY refreshingChanged)

public:
    // The services it uses.
    struct Services {
        AppSettingsService& appSettings;
        AuthService& auth;
        const AppConfig& config;
        VpnController& controller;
        InterstitialAdService& interstitials;
        Logger& logger;
        NotificationService& notifications;
        PlanService& plans;
        Preferences& preferences;
        UserConnect& userConnect;
    };

    HomeTabState(Services services, Navigator& navigator, Overlays& overlays, QObject* parent = nullptr);

    bool busy() const { return m_busy; }
    QString pillText() const { return m_connection.pillText; }
    Tone::Value pillTone() const { return m_connection.pillTone; }
    Tone::Value buttonTone() const { return m_connection.buttonTone; }
    bool glowStrong() const { return m_connection.glowStrong; }
    bool busyLook() const { return m_connection.busyLook; }
    QString caption() const { return m_connection.caption; }
    QString statusMessage() const { return m_connection.statusMessage; }
    QString blockedNotice() const { return m_connection.blockedNotice; }
    bool leftoverOffer() const { return m_connection.leftoverOffer; }
    bool demoEngine() const;
    QString smartConnectSubtitle() const { return m_server.smartConnectSubtitle; }
    QString serverTitle() const { return m_server.title; }
    QString serverSubtitle() const { return m_server.subtitle; }
    QString serverCountry() const { return m_server.country; }
    QString serverFlag() const { return m_server.flag; }
    QString downloadText() const { return m_stats.download; }
    QString uploadText() const { return m_stats.upload; }
    QString connectedTimeText() const { return m_stats.connectedTime; }
    int unreadCount() const { return m_unreadCount; }
    QString badgeText() const { return badgeText(m_unreadCount); }
    bool badgeVisible() const { return m_unreadCount > 0; }
    QString planName() const { return m_plan.name; }
    QString dataUsedText() const { return m_plan.dataUsed; }
    QString sessionRemainingText() const { return m_plan.sessionRemaining; }
    QString monthlyRemainingText() const { return m_plan.monthlyRemaining; }
    bool bannerEligible() const { return m_banner->eligible(); }
    bool bannerVisible() const { return false; }
    bool refreshing() const { return m_refreshing; }

    // "" for no unread notification, the number up to 9, "9+" beyond.
    static QString badgeText(int count);

    // The tab is first shown: loads the plan card, the banner check and the badge, and starts
    // following the sign-in, the plan, the notifications and the controller. Only the first call
    // does anything.
    void start();
    // The power button: disconnects a running or starting connection, or lifts the block that
    // holds while the VPN is down; else connects when the plan is paid. Ignored while an earlier
    // tap still runs.
    Q_INVOKABLE void handleTap();
    // Connects when the plan is paid, whatever the state (the offer after a block left in place).
    Q_INVOKABLE void reconnect();
    // Connects to the fastest server.
    Q_INVOKABLE void smartConnect();
    // The window's start-up has run: connects as the power button would, to the selected server,
    // when the user asked for it at start and nothing is connected or connecting yet.
    void connectOnStart();
    // Pull-to-refresh: brings the state in line with the engine, then checks the banner again.
    Q_INVOKABLE void refresh();

signals:
    void busyChanged();
    void connectionChanged();
    void serverChanged();
    void statsChanged();
    void badgeChanged();
    void planChanged();
    void bannerChanged();
    void refreshingChanged();
    // A transient message for the window's message bar.
    void messageRequested(const QString& text);

private:
    void tabShown(bool first) override;
    struct ConnectionView {
        QString pillText;
        Tone::Value pillTone = Tone::Danger;
        Tone::Value buttonTone = Tone::Accent;
        bool glowStrong = false;
        bool busyLook = false;
        QString caption;
        QString statusMessage;
        QString blockedNotice;
        bool leftoverOffer = false;
        bool operator==(const ConnectionView&) const = default;
    };
    struct ServerView {
        QString smartConnectSubtitle;
        QString title;
        QString subtitle;
        QString country;
        QString flag;
        bool operator==(const ServerView&) const = default;
    };
    struct StatsView {
        QString download;
        QString upload;
        QString connectedTime;
        bool operator==(const StatsView&) const = default;
    };
    struct PlanView {
        QString name;
        QString dataUsed;
        QString sessionRemaining;
        QString monthlyRemaining;
        bool operator==(const PlanView&) const = default;
    };

    static PlanView planView(const std::optional<PlanStatus>& plan);

    QCoro::Task<> tap(bool connectOnly);
    QCoro::Task<> runSmartConnect();
    QCoro::Task<> runRefresh();

    void onControllerChanged();
    // Opens the leftover block's offer while it stands, and ends it once it does not.
    void followLeftoverOffer();
    void updateControllerViews();
    void setBusy(bool busy);
    void setRefreshing(bool refreshing);

    // Unread badge: one count query at a time; an ask while one runs is answered by a new query
    // once it returns, and the older answer is dropped.
    void askUnreadCount();
    QCoro::Task<> loadUnreadCount();

    // Plan card: the last fetch started is the one shown.
    void showPlan();

    Services m_services;
    Overlays& m_overlays;
    QPointer<LeftoverBlockState> m_leftoverOffer;
    bool m_started = false;
    bool m_busy = false;
    bool m_refreshing = false;
    ConnectionView m_connection;
    ServerView m_server;
    StatsView m_stats;

    int m_unreadCount = 0;
    bool m_countPending = false;
    bool m_countAgain = false;
    // The controller's connected and connecting flags as last seen: a connection starting or
    // ending is worth a new count, a tick of the connected time is not.
    std::pair<bool, bool> m_controllerPhase{false, false};

    PlanView m_plan = planView(std::nullopt);
    PlanLoader* m_planLoader;
    BannerSlot* m_banner;
};

} // namespace morvane
