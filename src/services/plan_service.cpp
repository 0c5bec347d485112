/*
 * Loads the account's plan status from the backend and answers repeated questions from a cache
 * entry tied to the account that asked. getPlanStatus chooses between that entry, a plain fetch
 * and a forced fetch that overlapping callers share. Both kinds of request end in fetch, which on
 * success sets the ads flag, fills the cache and raises the change counter. The coroutines may
 * resume after the service is destroyed, so they check a QPointer before touching members again.
 */
#include "services/plan_service.h"

#include "core/error.h"
#include "core/logger.h"
#include "services/ads_state.h"
#include "services/api_client.h"
#include "services/auth_service.h"

#include <QCoroSignal>
#include <QPointer>
#include <QStringBuilder>

namespace morvane {

namespace {

const QString kPlanStatusPath = QStringLiteral("/user/plan-status");

QString boolText(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// An absent number gives empty text and a known zero gives "0", so the signature tells the two
// apart.
QString optionalNumber(const std::optional<qint64>& value) {
    return value ? QString::number(*value) : QString();
}

// The values the screens show; a change in any of them raises planVersion.
QString planSignature(const PlanStatus& p) {
    // The separator keeps neighbouring numbers apart: 1 and 23 give "1|23", 12 and 3 give "12|3".
    // A value missing from this list can change without raising planVersion.
    return QStringList{p.planCode,
                       p.planName,
                       p.expiryDate.value_or(QString()),
                       boolText(p.adsEnabled),
                       boolText(p.rewardEnabled),
                       boolText(p.canConnect),
                       p.blockReason.value_or(QString()),
                       QString::number(p.dataUsedMb),
                       optionalNumber(p.dataRemainingMb),
                       optionalNumber(p.monthlyRemainingMb),
                       optionalNumber(p.sessionDataUsedMb),
                       optionalNumber(p.sessionDataRemainingMb),
                       QString::number(p.deviceLimit),
                       QString::number(p.devicesUsed)}
        .join(u'|');
}

} // namespace

PlanService::PlanService(ApiClient& api, Clock& clock, Logger& logger, const AuthService& auth, AdsState& ads,
                         QObject* parent)
    : QObject(parent), m_api(api), m_clock(clock), m_logger(logger), m_auth(auth), m_ads(ads) {}

// User 41 of type "free" with token "abc" gives "41:free:abc". A new token alone changes the key,
// so a status cached before it no longer matches.
QString PlanService::cacheKey() const {
    const std::optional<AuthUser>& user = m_auth.currentUser();
    const QString id = user && user->id ? QString::number(*user->id) : QStringLiteral("guest");
    const QString type = user ? user->type : QStringLiteral("guest");
    return id % u':' % type % u':' % m_auth.authToken();
}

// A forced fetch on its way, which later forced fetches for the same account wait for. It lives as
// long as the fetch or any caller waiting for it, whichever is longer.
class SharedPlanFetch : public QObject {
    Q_OBJECT
public:
    explicit SharedPlanFetch(QString key) : accountKey(std::move(key)) {}

    QString accountKey;
    // Set after status or failure, so whoever sees it true finds one of the two filled.
    bool done = false;
    std::optional<PlanStatus> status;
    std::exception_ptr failure;

signals:
    void finished();
};

QCoro::Task<PlanStatus> PlanService::getPlanStatus(bool forceRefresh) {
    QString accountKey = cacheKey();
    if (forceRefresh)
        co_return co_await sharedForcedFetch(std::move(accountKey));
    const CachedPlan* cached = m_cache.fresh(m_clock.nowMs());
    if (cached && cached->accountKey == accountKey)
        co_return PlanStatus(cached->status);
    co_return co_await fetch(std::move(accountKey));
}

QCoro::Task<PlanStatus> PlanService::sharedForcedFetch(QString accountKey) {
    // Only a fetch for the same account is joined. One for another account takes over the slot
    // below, while the earlier one finishes through its own shared object.
    if (m_forcedFetch && m_forcedFetch->accountKey == accountKey)
        co_return co_await outcomeOf(m_forcedFetch);

    auto shared = std::make_shared<SharedPlanFetch>(accountKey);
    // Published before the request suspends, so that a forced call arriving meanwhile finds it.
    m_forcedFetch = shared;
    QPointer<PlanService> self(this);
    try {
        shared->status = co_await fetch(std::move(accountKey));
    } catch (...) {
        // Kept instead of let out at once, because the waiters must be woken after a failure too.
        shared->failure = std::current_exception();
    }
    // Another account's fetch may hold the slot by now and must stay. Clearing comes before the
    // signal, so that a woken caller who forces again starts a new request.
    if (self && m_forcedFetch == shared)
        m_forcedFetch.reset();
    shared->done = true;
    emit shared->finished();
    if (shared->failure)
        std::rethrow_exception(shared->failure);
    co_return PlanStatus(*shared->status);
}

// Static and holding its own share of the fetch, so waiting does not depend on the service staying
// alive.
QCoro::Task<PlanStatus> PlanService::outcomeOf(std::shared_ptr<SharedPlanFetch> shared) {
    while (!shared->done)
        co_await qCoro(shared.get(), &SharedPlanFetch::finished);
    if (shared->failure)
        std::rethrow_exception(shared->failure);
    co_return PlanStatus(*shared->status);
}

QCoro::Task<PlanStatus> PlanService::fetch(QString accountKey) {
    ApiRequest request;
    request.path = kPlanStatusPath;
    request.headers = HeaderForm::BearerOnly;
    // Read in the same run as the account key, with no suspension between, so the answer is stored
    // under the account whose token fetched it.
    request.bearerToken = m_auth.authToken();
    request.timeout = 15s;
    m_logger.log(QStringLiteral("PLAN STATUS: GET ") + m_api.url(kPlanStatusPath).toString());

    QPointer<PlanService> self(this);
    const ApiResponse response = co_await m_api.send(request);
    const Json body = ApiClient::decodeStrict(response.body);
    if (response.status != 200 || !ApiClient::isSuccess(body))
        throw Error(ApiClient::failureText(body, QStringLiteral("Failed to load plan status")));

    const Json& planJson = member(body, "plan_status");
    // A null goes on to fromJson; an array, text or number fails here, before anything is stored.
    if (!planJson.is_null() && !planJson.is_object())
        throw Error(QStringLiteral("TypeError: expected a JSON object for \"plan_status\" but got ") +
                    jsonTypeName(planJson));
    PlanStatus status = PlanStatus::fromJson(planJson);
    if (!self)
        co_return status; // the service is gone: answer without touching it

    m_logger.log(u"PLAN STATUS: " % status.planCode % u" canConnect=" % boolText(status.canConnect) %
                 u" reason=" % status.blockReason.value_or(QStringLiteral("-")));
    m_ads.planAdsEnabled = status.adsEnabled;
    m_cache.store(CachedPlan{accountKey, status}, m_clock.nowMs());
    notifyIfPlanChanged(status);
    co_return status;
}

// The last signature starts out empty, so the first successful fetch takes the version from 0 to
// 1. The same values again leave it at 1. It outlives invalidateCache, so a refetch alone raises
// nothing.
void PlanService::notifyIfPlanChanged(const PlanStatus& status) {
    QString signature = planSignature(status);
    if (signature == m_lastSignature)
        return;
    m_lastSignature = std::move(signature);
    ++m_planVersion;
    emit planVersionChanged();
}

} // namespace morvane

#include "plan_service.moc"
