#pragma once

#include "models/plan_status.h"
#include "services/timed_cache.h"

#include <QCoroTask>
#include <QObject>
#include <chrono>
#include <memory>
#include <optional>

namespace morvane {

class ApiClient;
class AuthService;
class SharedPlanFetch;
class Clock;
class Logger;
struct AdsState;

// What the backend allows the current account, cached for 60 seconds per account (user id, type
// and token), with a change counter that rises only when a value the screens show has changed.
// One instance per process.
class PlanService : public QObject {
    Q_OBJECT
    // Raised by one whenever a fetched plan differs in a shown value from the one before.
    Q_PROPERTY(int planVersion READ planVersion NOTIFY planVersionChanged)

public:
    static constexpr std::chrono::milliseconds kCacheWindow{60'000};

    PlanService(ApiClient& api, Clock& clock, Logger& logger, const AuthService& auth, AdsState& ads,
                QObject* parent = nullptr);

    // The cached status when it is younger than the window, was fetched for the same account and
    // no refresh is forced; else a fresh fetch. Fails with the backend's message, "Failed to load
    // plan status", or a transport, time-out, format or type error; a failure changes nothing.
    // Forced fetches for the same account that overlap share one request and its outcome.
    QCoro::Task<PlanStatus> getPlanStatus(bool forceRefresh);

    // Forgets the cached status (sign-in changes, resume, accepted usage reports).
    void invalidateCache() { m_cache.clear(); }

    int planVersion() const { return m_planVersion; }

signals:
    void planVersionChanged();

private:
    struct CachedPlan {
        QString accountKey;
        PlanStatus status;
    };

    QString cacheKey() const;
    QCoro::Task<PlanStatus> fetch(QString accountKey);
    QCoro::Task<PlanStatus> sharedForcedFetch(QString accountKey);
    static QCoro::Task<PlanStatus> outcomeOf(std::shared_ptr<SharedPlanFetch> shared);
    void notifyIfPlanChanged(const PlanStatus& status);

    ApiClient& m_api;
    Clock& m_clock;
    Logger& m_logger;
    const AuthService& m_auth;
    AdsState& m_ads;
    TimedCache<CachedPlan> m_cache{kCacheWindow};
    std::shared_ptr<SharedPlanFetch> m_forcedFetch; // the forced fetch on its way, if any
    std::optional<QString> m_lastSignature;
    int m_planVersion = 0;
};

} // namespace morvane
