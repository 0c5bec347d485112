/*
 * Keeps one identity, registered or guest, in step across memory, the secret store and the
 * preferences, and runs the account calls against the backend. Start-up goes through
 * initGuestLogin, which restores a stored session or opens a guest one. Guest login and signIn
 * both end in saveAuth, which replaces the session and announces it; logoutToGuest clears the
 * session and then logs in as a guest. Session changes raise m_sessionSerial, so a coroutine
 * resuming after a network wait can tell whether its session is still current. Work that nobody
 * awaits is counted by inBackground.
 */
#include "services/auth_service.h"

#include "core/error.h"
#include "core/logger.h"
#include "platform/device_info.h"
#include "platform/preferences.h"
#include "platform/secret_store.h"
#include "platform/system_info.h"
#include "services/ads_state.h"
#include "services/api_client.h"

#include <QPointer>

namespace morvane {

namespace {

// Preference keys of the identity; the token lives in the secret store under kTokenKey.
namespace key {
const QString deviceId = QStringLiteral("device_id");
const QString deviceName = QStringLiteral("device_name");
const QString authType = QStringLiteral("auth_type");
const QString userId = QStringLiteral("user_id");
const QString guestId = QStringLiteral("guest_id");
const QString isPremium = QStringLiteral("is_premium");
const QString email = QStringLiteral("email");
const QString fullName = QStringLiteral("full_name");
const QString premiumExpiry = QStringLiteral("premium_expiry");
const QString authProvider = QStringLiteral("auth_provider");
// Same text as kTokenKey, but a key of the preferences: readStoredToken migrates the value and
// logoutToGuest removes it.
const QString legacyToken = QStringLiteral("auth_token");
} // namespace key

// Removed, in this order, when a session ends; the device keys stay.
const QString* const kSessionKeys[] = {&key::authType,      &key::userId,      &key::guestId,
                                       &key::isPremium,     &key::email,       &key::fullName,
                                       &key::premiumExpiry, &key::authProvider};

const QString kTokenKey = QStringLiteral("auth_token");
const QString kPlatform = QStringLiteral("android"); // the backend only knows its mobile platforms
const QString kAppVersion = QStringLiteral("0.1.0");

bool isBlank(const std::optional<QString>& text) {
    return !text || text->trimmed().isEmpty();
}

// A missing or null entry and one of blanks alone all give an empty string, so callers need a
// single isEmpty test before they fall back.
QString nativeText(const QVariantMap& info, const char* name) {
    const QVariant value = info.value(QLatin1String(name));
    return value.isNull() ? QString() : value.toString().trimmed();
}

} // namespace

// Apart from the QObject parent, the collaborators are held as references and must outlive this
// object, including any background work still using them.
AuthService::AuthService(ApiClient& api, Preferences& preferences, SecretStore& secrets,
                         DeviceInfoChannel& deviceInfo, RandomSource& random, Logger& logger, AdsState& ads,
                         QObject* parent)
    : QObject(parent), m_api(api), m_preferences(preferences), m_secrets(secrets), m_deviceInfo(deviceInfo),
      m_random(random), m_logger(logger), m_ads(ads) {}

AuthService::~AuthService() = default;

// Raises the serial even when the token is absent or unchanged, because each call stands for a new
// session. The token reaches the logger here, before any request can carry it.
void AuthService::setToken(std::optional<QString> token) {
    ++m_sessionSerial;
    m_authToken = std::move(token);
    if (m_authToken)
        m_logger.addSecret(*m_authToken);
}

void AuthService::notifyAuthChanged() {
    // Raised before the signal, so a slot that reads authVersion sees the new number.
    ++m_authVersion;
    emit authVersionChanged();
}

QCoro::Task<std::optional<QString>> AuthService::readStoredToken() {
    std::optional<QString> token = co_await m_secrets.read(kTokenKey);
    // Empty counts as missing because saveAuth writes an empty string when an answer brings no
    // token.
    if (!token || token->isEmpty()) {
        // Earlier builds kept the token in the preferences: move it into the secret store. The copy
        // there goes only once the store has kept it for good (without a secret service it keeps
        // it for this run only, and the session would be lost at the next start).
        if (const auto legacy = m_preferences.getString(key::legacyToken)) {
            token = legacy;
            m_logger.addSecret(*legacy);
            if (co_await m_secrets.write(kTokenKey, *legacy))
                m_preferences.remove(key::legacyToken);
        }
    }
    co_return token;
}

QCoro::Task<> AuthService::initGuestLogin() {
    const std::optional<QString> token = co_await readStoredToken();
    const std::optional<QString> authType = m_preferences.getString(key::authType);
    // Without a token the stored user is worthless, so its preferences are not read; a successful
    // guest login overwrites or removes them in saveAuth.
    if (!token || token->isEmpty()) {
        co_await guestLogin();
        co_return;
    }

    // Has to come before the background calls below: QCoro tasks start running at once, and both
    // calls return without sending anything when there is no token.
    setToken(token);
    AuthUser user;
    user.id = m_preferences.getInt(key::userId);
    user.guestId = m_preferences.getString(key::guestId);
    // A session stored without a type is restored as a guest, so isSignedIn refuses the account
    // operations until a real sign-in.
    user.type = authType.value_or(QStringLiteral("guest"));
    user.isPremium = m_preferences.getBool(key::isPremium).value_or(false);
    user.email = m_preferences.getString(key::email);
    user.fullName = m_preferences.getString(key::fullName);
    user.premiumExpiry = m_preferences.getString(key::premiumExpiry);
    user.authProvider = m_preferences.getString(key::authProvider).value_or(QStringLiteral("password"));
    m_currentUser = user;
    notifyAuthChanged();

    // The device sync needs just a token, while presence also needs a registered user. A restored
    // guest with an id therefore syncs its device but sends no presence.
    if (user.id) {
        inBackground(syncCurrentDeviceInBackground());
        inBackground(markPresenceOnline());
    }
}

QCoro::Task<> AuthService::guestLogin() {
    const QString deviceId = co_await getOrCreateDeviceId();
    ApiRequest request;
    request.method = "POST";
    request.path = QStringLiteral("/users/guest-login");
    request.headers = HeaderForm::Json;
    request.body = co_await deviceBody(deviceId);
    const ApiResponse response = co_await m_api.send(request);
    // Decoded before the status is looked at, so an error answer that is not a JSON object fails
    // with the decoder's error and not with the default text below.
    const Json object = ApiClient::decodeStrict(response.body);
    if (response.status == 200 && ApiClient::isSuccess(object)) {
        co_await saveAuth(object);
        co_return;
    }
    throw Error(ApiClient::failureText(object, QStringLiteral("Guest login failed")));
}

QCoro::Task<> AuthService::saveAuth(Json response) {
    const Json& tokenValue = member(response, "token");
    const std::optional<QString> token =
        tokenValue.is_null() ? std::nullopt : std::optional<QString>(jsonText(tokenValue));
    const Json& userValue = member(response, "user");
    if (!userValue.is_null() && !userValue.is_object())
        throw Error(QStringLiteral("TypeError: \"user\" must be an object, not ") + jsonTypeName(userValue));
    // Parse before anything is stored or announced: a malformed user changes nothing.
    const AuthUser user = AuthUser::fromJson(userValue.is_object() ? userValue : Json::object());

    // Token, user and ad flag change with no suspension between them, so no other coroutine can
    // see the new token beside the old user. The slower stores follow.
    setToken(token);
    m_currentUser = user;
    // The ad flag of the previous session must not carry over to this user; bannerEnabled answers
    // false until the flag is set again.
    m_ads.planAdsEnabled = false;

    // An answer without a token overwrites the old one with an empty string; otherwise the next
    // start would restore the previous session's token.
    co_await m_secrets.write(kTokenKey, token.value_or(QString()));
    m_preferences.setString(key::authType, user.type);
    m_preferences.setBool(key::isPremium, user.isPremium);
    // An absent id has to be removed, not skipped, or the next start would pair the previous
    // account's id with the new token.
    if (user.id)
        m_preferences.setInt(key::userId, *user.id);
    else
        m_preferences.remove(key::userId);
    // The same rule for optional texts. When a guest session follows a user with an email, the
    // guest's blank email removes the stored one.
    const auto storeText = [this](const QString& name, const std::optional<QString>& value) {
        if (isBlank(value))
            m_preferences.remove(name);
        else
            m_preferences.setString(name, *value);
    };
    storeText(key::guestId, user.guestId);
    storeText(key::email, user.email);
    storeText(key::fullName, user.fullName);
    storeText(key::premiumExpiry, user.premiumExpiry);
    m_preferences.setString(key::authProvider, user.authProvider);

    // Announced once memory and stores agree. The presence call then checks the new user, so a
    // guest login sends none.
    notifyAuthChanged();
    inBackground(markPresenceOnline());
}

// Tries the platform's id first, then the saved one, then a random one. A platform id of "ab12"
// becomes "android:ab12" and replaces a different saved id, even a random one made earlier. A
// failed platform read is logged and never stops a sign-in by itself.
QCoro::Task<QString> AuthService::getOrCreateDeviceId() {
    const QString saved = m_preferences.getString(key::deviceId).value_or(QString());
    try {
        const std::optional<QVariantMap> info = co_await m_deviceInfo.getDeviceInfo();
        QString androidId;
        if (info)
            androidId = nativeText(*info, "android_id");
        if (!androidId.isEmpty()) {
            const QString id = QStringLiteral("android:") + androidId;
            if (id != saved)
                m_preferences.setString(key::deviceId, id);
            co_return id;
        }
    } catch (...) {
        m_logger.log(QStringLiteral("DEVICE INFO: failed to read ANDROID_ID: ") +
                     errorText(std::current_exception()));
    }
    // Reusing the saved id keeps the device the same one for the backend when the platform gives
    // no id; a new random id at each start would look like a new device.
    if (!saved.isEmpty())
        co_return saved;

    // 16 random bytes give 32 hex digits, 40 characters with the prefix. The id is stored before
    // it is returned, so the next call finds it as the saved one.
    const QString id = QStringLiteral("windows:") + QString::fromLatin1(m_random.bytes(16).toHex());
    m_preferences.setString(key::deviceId, id);
    co_return id;
}

// Stores each name the platform reports, so that a later failed read can still answer with the
// last known one. The fixed default is returned but not stored, which keeps it from passing for a
// reported name.
QCoro::Task<QString> AuthService::getDeviceName() {
    try {
        const std::optional<QVariantMap> info = co_await m_deviceInfo.getDeviceInfo();
        QString name;
        if (info)
            name = nativeText(*info, "device_name");
        if (!name.isEmpty()) {
            m_preferences.setString(key::deviceName, name);
            co_return name;
        }
    } catch (...) {
        m_logger.log(QStringLiteral("DEVICE INFO: failed to read device name: ") +
                     errorText(std::current_exception()));
    }
    const QString stored = m_preferences.getString(key::deviceName).value_or(QString());
    co_return stored.isEmpty() ? QStringLiteral("Windows Device") : stored;
}

QCoro::Task<Json> AuthService::deviceBody(QString deviceId) {
    const QString deviceName = co_await getDeviceName();
    co_return Json{{"device_id", toStd(deviceId)},
                   {"device_name", toStd(deviceName)},
                   {"platform", toStd(kPlatform)},
                   {"app_version", toStd(kAppVersion)}};
}

// Copies the token at the moment of the call. A request built before a wait therefore keeps the
// token of its own session, even if the user changes meanwhile.
ApiRequest AuthService::authorizedJsonRequest(const QString& path) const {
    ApiRequest request;
    request.method = "POST";
    request.path = path;
    request.headers = HeaderForm::JsonBearer;
    request.bearerToken = authToken();
    return request;
}

QCoro::Task<> AuthService::syncCurrentDevice() {
    if (!hasAuthToken())
        co_return;
    QPointer<AuthService> self(this);
    // Taken before the first wait, together with the token in the request below, so serial and
    // token belong to the same session. If the sync starts at serial 1 and a sign-in raises it to
    // 2, a 401 for the old token ends nothing.
    const quint64 session = m_sessionSerial;
    ApiRequest request = authorizedJsonRequest(QStringLiteral("/user/device-sync"));
    const QString deviceId = co_await getOrCreateDeviceId();
    request.body = co_await deviceBody(deviceId);
    const ApiResponse response = co_await m_api.send(request);
    // The service may have been destroyed while the answer was on its way; the serial and the
    // logger may be used only if it still exists.
    if (!self)
        co_return;
    if (response.status == 401 && session != m_sessionSerial) {
        // The user signed in again (or out) meanwhile: the expired session is gone already, and the
        // newer one is not this answer's to end.
        m_logger.log(QStringLiteral("DEVICE SYNC: an earlier session expired; the current one stays"));
        co_return;
    }
    if (response.status == 401) {
        m_logger.log(QStringLiteral("DEVICE SYNC: saved session expired; switching to guest"));
        // The release and offline calls inside still carry the expired token, but their HTTP
        // status is not examined, so a refusal cannot stop the switch. If the guest login fails,
        // the error goes to the caller of this sync.
        co_await logoutToGuest(true);
        co_return;
    }
    // The body is decoded for failures alone; a status below 400 counts as done whatever the body
    // holds.
    if (response.status >= 400)
        throw Error(ApiClient::failureText(ApiClient::decodeStrict(response.body),
                                           QStringLiteral("Device sync failed")));
}

// Also ends a GuestSignInError from the switch to guest, which nobody awaits here. The logger is a
// member, so a failure is logged only while the service exists.
QCoro::Task<> AuthService::syncCurrentDeviceInBackground() {
    QPointer<AuthService> self(this);
    try {
        co_await syncCurrentDevice();
    } catch (...) {
        if (self)
            m_logger.log(QStringLiteral("DEVICE SYNC: failed: ") + errorText(std::current_exception()));
    }
}

QCoro::Task<> AuthService::inBackground(QCoro::Task<> work) {
    QPointer<AuthService> self(this);
    // Counted before the first wait, so waitForBackgroundWork sees the work even when called right
    // after this returns.
    ++m_backgroundWork;
    try {
        co_await std::move(work);
    } catch (...) {
        // Each kind of background work logs its own failure.
    }
    // Waiters are woken at zero only: with two pieces of work the first to end takes the count
    // from 2 to 1 silently, and the second wakes them. After destruction the counter must not be
    // touched, hence the test of self first.
    if (self && --m_backgroundWork == 0)
        m_backgroundWorkEnded.wake();
}

QCoro::Task<> AuthService::waitForBackgroundWork() {
    QPointer<AuthService> self(this);
    // A loop, because new work may have started between the wake-up and this coroutine resuming.
    // The test of self comes first, as the service may have gone during the wait.
    while (self && m_backgroundWork > 0)
        co_await m_backgroundWorkEnded.next();
}

QCoro::Task<> AuthService::sendPresenceStatus(QString status) {
    // Guests have no presence, so for them both the online and the offline call end here without a
    // request.
    if (!hasAuthToken() || !isRegisteredUser())
        co_return;
    QPointer<AuthService> self(this);
    try {
        ApiRequest request = authorizedJsonRequest(QStringLiteral("/user/presence"));
        request.body = Json{{"status", toStd(status)}};
        // Shorter than the default 15 s, as a logout waits for the offline call.
        request.timeout = 8s;
        // The answer is dropped. Since HTTP error statuses are not failures of send, a refused
        // presence passes unnoticed; transport errors and time-outs are logged and go no further.
        co_await m_api.send(request);
    } catch (...) {
        if (self)
            m_logger.log(QStringLiteral("PRESENCE: ") + status + QStringLiteral(" failed: ") +
                         errorText(std::current_exception()));
    }
}

QCoro::Task<> AuthService::markPresenceOnline() {
    return sendPresenceStatus(QStringLiteral("online"));
}

QCoro::Task<> AuthService::markPresenceOffline() {
    return sendPresenceStatus(QStringLiteral("offline"));
}

// Best effort: a failure is logged and the logout goes on. It has to run while the token and the
// user are still in memory, because without them it returns at once.
QCoro::Task<> AuthService::releaseCurrentDeviceSlot() {
    if (!hasAuthToken() || !isRegisteredUser())
        co_return;
    try {
        ApiRequest request = authorizedJsonRequest(QStringLiteral("/user/logout"));
        const QString deviceId = co_await getOrCreateDeviceId();
        request.body = Json{{"device_id", toStd(deviceId)}};
        request.timeout = 10s;
        co_await m_api.send(request);
    } catch (...) {
        m_logger.log(QStringLiteral("LOGOUT DEVICE RELEASE: failed: ") + errorText(std::current_exception()));
    }
}

QCoro::Task<> AuthService::logoutToGuest(bool markOffline) {
    // Both calls need the session that is cleared below, so they come first; their requests may
    // hold the logout up for 10 s and then 8 s. Account deletion passes false, since the backend
    // no longer accepts that account.
    if (markOffline) {
        co_await releaseCurrentDeviceSlot();
        try {
            co_await markPresenceOffline();
        } catch (...) {
            m_logger.log(QStringLiteral("PRESENCE OFFLINE: failed during logout: ") +
                         errorText(std::current_exception()));
        }
    }

    co_await m_secrets.remove(kTokenKey);
    for (const QString* name : kSessionKeys)
        m_preferences.remove(*name);
    // With the secret store now empty, a legacy copy left here would be migrated by
    // readStoredToken at the next start and bring the ended session back.
    if (m_preferences.contains(key::legacyToken))
        m_preferences.remove(key::legacyToken);

    // Raised before the guest login is sent, so a late answer for the old session is recognised
    // during that wait too. A successful login raises it again through setToken: from 3 to 4 here,
    // then to 5.
    ++m_sessionSerial;
    m_authToken.reset();
    m_currentUser.reset();
    try {
        co_await guestLogin();
    } catch (...) {
        // A transport error and a refusal both become this one type with their text kept, because
        // the old session is already gone and callers must be able to tell that from a logout that
        // never happened.
        throw GuestSignInError(errorText(std::current_exception()));
    }
}

QString AuthService::loggedOutWithoutGuestText(const QString& failure) {
    return QStringLiteral("Logged out, but guest sign-in failed: ") + failure;
}

// Account operations.

QCoro::Task<> AuthService::signIn(QString path, Json body, QString defaultFailure, bool acceptCreated) {
    const QString deviceId = co_await getOrCreateDeviceId();
    const Json device = co_await deviceBody(deviceId);
    // Device fields are merged into the caller's body and would win over equal names: a login
    // sends 2 + 4 = 6 fields, a registration 3 + 4 = 7. The device object needs a name of its own,
    // because items() refers to it throughout the loop.
    for (const auto& [name, value] : device.items())
        body[name] = value;
    ApiRequest request;
    request.method = "POST";
    request.path = path;
    request.headers = HeaderForm::Json;
    request.body = body;
    const ApiResponse response = co_await m_api.send(request);
    const Json object = ApiClient::decodeStrict(response.body);
    // Registration may be answered with 201 as well as 200. For a login a 201 is a failure, even
    // with "success" true.
    const bool statusOk = response.status == 200 || (acceptCreated && response.status == 201);
    if (statusOk && ApiClient::isSuccess(object)) {
        // Nothing of the current session has been touched up to here, so a failed sign-in leaves
        // the user as they were.
        co_await saveAuth(object);
        co_return;
    }
    throw Error(ApiClient::failureText(object, defaultFailure));
}

QCoro::Task<> AuthService::login(QString email, QString password) {
    Json body = {{"email", toStd(email)}, {"password", toStd(password)}};
    co_await signIn(QStringLiteral("/users/login"), std::move(body), QStringLiteral("Login failed"), false);
}

QCoro::Task<> AuthService::registerUser(QString email, QString fullName, QString password) {
    Json body = {{"email", toStd(email)}, {"password", toStd(password)}, {"full_name", toStd(fullName)}};
    co_await signIn(QStringLiteral("/users/register"), std::move(body), QStringLiteral("Register failed"),
                    true);
}

QCoro::Task<> AuthService::googleLogin() {
    throw Error(QStringLiteral("Google login is not available in the Windows build yet."));
    // Never reached, but it makes this function a coroutine: the error is kept in the task and
    // appears when the caller awaits it, not at the call itself.
    co_return;
}

QCoro::Task<> AuthService::passwordResetCall(QString path, Json body, QString defaultFailure) {
    ApiRequest request;
    request.method = "POST";
    request.path = path;
    request.headers = HeaderForm::Json;
    request.body = std::move(body);
    const ApiResponse response = co_await m_api.send(request);
    // A body such as [] becomes an empty object, so even with status 200 it lacks "success" and
    // fails with the operation's default text. Text that is not JSON fails in the decoder.
    const Json object = ApiClient::decodeObjectOrEmpty(response.body);
    if (response.status != 200 || !ApiClient::isSuccess(object))
        throw Error(ApiClient::failureText(object, defaultFailure));
}

QCoro::Task<> AuthService::requestPasswordReset(QString email) {
    Json body = {{"email", toStd(email.trimmed())}};
    co_await passwordResetCall(QStringLiteral("/users/forgot-password"), std::move(body),
                               QStringLiteral("Failed to request password reset"));
}

QCoro::Task<> AuthService::verifyPasswordResetOtp(QString email, QString code) {
    Json body = {{"email", toStd(email.trimmed())}, {"code", toStd(code.trimmed())}};
    co_await passwordResetCall(QStringLiteral("/users/verify-reset-otp"), std::move(body),
                               QStringLiteral("Failed to verify reset code"));
}

QCoro::Task<> AuthService::resetPassword(QString email, QString code, QString newPassword) {
    // Email and code are trimmed, so " 4711 " goes out as "4711". The password is sent exactly as
    // typed, because spaces can be part of it.
    Json body = {
        {"email", toStd(email.trimmed())}, {"code", toStd(code.trimmed())}, {"password", toStd(newPassword)}};
    co_await passwordResetCall(QStringLiteral("/users/reset-password"), std::move(body),
                               QStringLiteral("Failed to reset password"));
}

bool AuthService::isSignedIn() const {
    // A token without a loaded user counts as signed in, unlike isRegisteredUser, which needs a
    // user. A guest's token does not.
    return hasAuthToken() && (!m_currentUser || m_currentUser->type != QLatin1String("guest"));
}

QCoro::Task<> AuthService::changePassword(QString currentPassword, QString newPassword) {
    if (!isSignedIn())
        throw Error(QStringLiteral("Login is required to change password"));
    if (m_currentUser && m_currentUser->isGoogleAccount())
        throw Error(QStringLiteral(
            "This account uses Google sign-in. Manage the password from your Google Account."));

    ApiRequest request = authorizedJsonRequest(QStringLiteral("/user/change-password"));
    request.body = Json{{"current_password", toStd(currentPassword)}, {"new_password", toStd(newPassword)}};
    const ApiResponse response = co_await m_api.send(request);
    // This decoder never fails, so an HTML error page still leads to one of the status texts below
    // and not to a format error.
    const Json object = ApiClient::decodeApiObject(response.body);
    const QString message = ApiClient::message(object).value_or(QString()).trimmed();
    if (response.status >= 200 && response.status < 300 && ApiClient::isSuccess(object))
        co_return;
    // The backend's own message wins over the status. A 401 without one gets the text below, and
    // it does not end the session, since the cause may be just a wrong current password.
    if (!message.isEmpty())
        throw Error(message);
    if (response.status == 401 || response.status == 403)
        throw Error(QStringLiteral("Session expired or current password is incorrect."));
    throw Error(QStringLiteral("Failed to change password. Please try again."));
}

QCoro::Task<> AuthService::requestAccountDeleteOtp() {
    if (!isSignedIn())
        throw Error(QStringLiteral("Login is required to delete an account"));
    const ApiResponse response =
        co_await m_api.send(authorizedJsonRequest(QStringLiteral("/user/request-account-delete-otp")));
    const Json object = ApiClient::decodeApiObject(response.body);
    if (response.status == 200 && ApiClient::isSuccess(object))
        co_return;
    if (isDeletedOrInvalidAccountResponse(response.status, object)) {
        // The session ends first and the error follows, because no deletion code was sent. If the
        // guest login fails as well, its GuestSignInError replaces the text below.
        co_await logoutToGuest(false);
        throw Error(ApiClient::failureText(
            object, QStringLiteral("This account is no longer active. Please sign in again.")));
    }
    throw Error(ApiClient::failureText(object, QStringLiteral("Failed to send deletion code")));
}

QCoro::Task<> AuthService::deleteAccountWithOtp(QString code) {
    if (!isSignedIn())
        throw Error(QStringLiteral("Login is required to delete an account"));
    ApiRequest request = authorizedJsonRequest(QStringLiteral("/user/confirm-account-delete"));
    request.body = Json{{"code", toStd(code.trimmed())}};
    request.timeout = 20s;
    const ApiResponse response = co_await m_api.send(request);
    const Json object = ApiClient::decodeApiObject(response.body);
    // An account the backend reports as already gone counts as deleted: a 401 with "Account
    // deleted" ends the session and returns normally, just like a confirmed deletion. A wrong code
    // leaves the session alone.
    if ((response.status == 200 && ApiClient::isSuccess(object)) ||
        isDeletedOrInvalidAccountResponse(response.status, object)) {
        co_await logoutToGuest(false);
        co_return;
    }
    throw Error(ApiClient::failureText(object, QStringLiteral("Failed to delete account")));
}

bool AuthService::isDeletedOrInvalidAccountResponse(int status, const Json& object) {
    const Json* value = &member(object, "message");
    // Falls back to "error" only when "message" is null or absent; an empty "message" is used as
    // it stands and matches no word.
    if (value->is_null())
        value = &member(object, "error");
    const QString text = value->is_null() ? QString() : jsonText(*value).toLower();
    if (status != 401 && status != 403)
        return false;
    // Needs both a 401 or 403 and one of these words, compared in lower case. A 403 with "Account
    // Suspended" matches; a 403 with "Wrong code" and a 404 with "deleted" do not, so neither ends
    // the session.
    for (const char* word : {"deleted", "suspended", "authentication", "session expired"})
        if (text.contains(QLatin1String(word)))
            return true;
    return false;
}

} // namespace morvane
