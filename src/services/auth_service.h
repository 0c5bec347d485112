#pragma once

#include "core/error.h"
#include "core/json.h"
#include "core/wakeup.h"
#include "models/auth_user.h"

#include <QCoroTask>
#include <QObject>
#include <optional>

namespace morvane {

class ApiClient;
class DeviceInfoChannel;
class Logger;
class Preferences;
class RandomSource;
class SecretStore;
struct AdsState;
struct ApiRequest;

// How logoutToGuest fails once the session has ended: nothing of it is left on this device, but the
// guest session that should follow could not be opened. The process runs without an identity until
// a sign-in, or the next start, opens one. The message is the guest sign-in's own failure.
class GuestSignInError : public Error {
public:
    using Error::Error;
};

// Who is using the client: the device id, the stored session (token in the secret store, the user
// in the preferences), the guest session, presence, and every account operation.
class AuthService : public QObject {
    Q_OBJECT
    // Raised by one on every sign-in and every restore of a stored session.
    Q_PROPERTY(int authVersion READ authVersion NOTIFY authVersionChanged)

public:
    AuthService(ApiClient& api, Preferences& preferences, SecretStore& secrets, DeviceInfoChannel& deviceInfo,
                RandomSource& random, Logger& logger, AdsState& ads, QObject* parent = nullptr);
    ~AuthService() override;

    // The bearer token; empty when there is none.
    QString authToken() const { return m_authToken.value_or(QString()); }
    bool hasAuthToken() const { return m_authToken && !m_authToken->isEmpty(); }
    const std::optional<AuthUser>& currentUser() const { return m_currentUser; }
    // A current user with an id whose type is not "guest".
    bool isRegisteredUser() const { return m_currentUser && m_currentUser->isRegistered(); }
    int authVersion() const { return m_authVersion; }

    // Start-up: restores the stored session without waiting for the network, or signs in as a guest.
    QCoro::Task<> initGuestLogin();
    QCoro::Task<> guestLogin();
    // Ends the current session and signs in as a guest. Once the session has ended, a failed guest
    // sign-in throws GuestSignInError.
    QCoro::Task<> logoutToGuest(bool markOffline = true);
    // What a user is told when logoutToGuest threw GuestSignInError.
    static QString loggedOutWithoutGuestText(const QString& failure);
    QCoro::Task<> markPresenceOnline();
    QCoro::Task<> markPresenceOffline();
    // Completes when the work started without waiting (the device sync after a restore, presence
    // "online" after a sign-in) has ended, each part within its own time-out. A command waits for
    // it before it exits, or that work would be dropped half-way.
    QCoro::Task<> waitForBackgroundWork();

    QCoro::Task<QString> getOrCreateDeviceId();
    // {"device_id", "device_name", "platform", "app_version"}.
    QCoro::Task<Json> deviceBody(QString deviceId);

    // Account operations.
    QCoro::Task<> login(QString email, QString password);
    QCoro::Task<> registerUser(QString email, QString fullName, QString password);
    QCoro::Task<> googleLogin();
    QCoro::Task<> requestPasswordReset(QString email);
    QCoro::Task<> verifyPasswordResetOtp(QString email, QString code);
    QCoro::Task<> resetPassword(QString email, QString code, QString newPassword);
    QCoro::Task<> changePassword(QString currentPassword, QString newPassword);
    QCoro::Task<> requestAccountDeleteOtp();
    // Once the backend has confirmed the deletion (or says the account is gone), the account has left
    // this device: a failed guest sign-in after it throws GuestSignInError, never a plain Error.
    QCoro::Task<> deleteAccountWithOtp(QString code);

    static bool isDeletedOrInvalidAccountResponse(int status, const Json& object);

signals:
    void authVersionChanged();

private:
    QCoro::Task<std::optional<QString>> readStoredToken();
    QCoro::Task<> saveAuth(Json response);
    void notifyAuthChanged();
    QCoro::Task<QString> getDeviceName();
    QCoro::Task<> syncCurrentDevice();
    QCoro::Task<> syncCurrentDeviceInBackground();
    // Runs work that nobody waits for, counted so that waitForBackgroundWork can.
    QCoro::Task<> inBackground(QCoro::Task<> work);
    QCoro::Task<> sendPresenceStatus(QString status);
    QCoro::Task<> releaseCurrentDeviceSlot();
    QCoro::Task<> signIn(QString path, Json body, QString defaultFailure, bool acceptCreated);
    QCoro::Task<> passwordResetCall(QString path, Json body, QString defaultFailure);
    ApiRequest authorizedJsonRequest(const QString& path) const;
    // Token present and the current user (if any) is not a guest.
    bool isSignedIn() const;
    void setToken(std::optional<QString> token);

    ApiClient& m_api;
    Preferences& m_preferences;
    SecretStore& m_secrets;
    DeviceInfoChannel& m_deviceInfo;
    RandomSource& m_random;
    Logger& m_logger;
    AdsState& m_ads;

    std::optional<QString> m_authToken;
    std::optional<AuthUser> m_currentUser;
    int m_authVersion = 0;
    int m_backgroundWork = 0;
    Wakeup m_backgroundWorkEnded;
    // Raised whenever the session changes (a sign-in, a restore, a sign-out), so an answer that
    // comes back for an earlier session can tell.
    quint64 m_sessionSerial = 0;
};

} // namespace morvane
