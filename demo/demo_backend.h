#pragma once

#include "demo_data.h"
#include "loopback_http_server.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <map>
#include <optional>

class QTcpServer;

namespace morvane {
class Clock;
}

namespace morvane::demo {

struct DemoOptions {
    QString demoPassword;                      // empty: a random one for this run
    bool maintenance = false;                  // the settings' maintenance gate
    bool forceUpdate = false;                  // the settings' force-update gate
    std::optional<qint64> sessionLimitMinutes; // replaces the demo account's per-connection time
    // Servers added after the demo's own, three endpoints each on one loopback port that nothing
    // listens on: a catalogue of a large fleet for measurements of long use.
    int extraServers = 0;
};

// A self-contained stand-in for the Morvane backend: every endpoint the client calls, over
// in-memory state seeded with demo data. Codes that a real service would e-mail, and what it does,
// go to logLine instead. Serves on loopback only.
class DemoBackend : public LoopbackHttpServer {
    Q_OBJECT
public:
    explicit DemoBackend(Clock& clock, DemoOptions options = {}, QObject* parent = nullptr);
    ~DemoBackend() override;

    // Opens a loopback listener for every catalogue endpoint (so latency checks connect), then the
    // API on the address and port (0 = a free port). Fails with an Error.
    void start(quint16 port = 0, const QHostAddress& address = QHostAddress(QHostAddress::LocalHost));

    QString demoEmail() const { return kDemoEmail; }
    QString demoPassword() const { return m_demoPassword; }

signals:
    // One line of the demo's log, "MORVANE DEMO BACKEND: " first. Never carries a token or password.
    void logLine(const QString& line);

protected:
    void answer(const HttpRequest& request, QHttpServerResponder&& responder) override;

private:
    struct Code {
        QString digits;
        qint64 expiresAtMs = 0;
        int attemptsLeft = 0;
    };
    struct UserNotification {
        qint64 id = 0;
        QString title;
        QString message;
        qint64 createdAtMs = 0;
        bool read = false;
    };
    struct Account {
        qint64 id = 0;
        bool guest = false;
        QString guestId;
        QString email;
        QString fullName;
        QByteArray passwordSalt;
        QByteArray passwordKey;
        PlanSeed plan;
        qint64 expiryMs = 0; // paid plans
        qint64 dataUsedBytes = 0;
        QSet<QString> devices;
        QString presence = QStringLiteral("offline");
        QList<UserNotification> notifications;
        std::optional<Code> resetCode;
        std::optional<Code> deleteCode;
    };
    struct Session {
        qint64 id = 0;
        qint64 accountId = 0;
        qint64 serverId = 0;
        QString deviceId;
        QString vpnType;
        qint64 port = 0;
        qint64 startedAtMs = 0;
        std::optional<qint64> endedAtMs;
        QString endReason;
        qint64 bytesRx = 0;
        qint64 bytesTx = 0;
        qint64 totalBytes = 0; // sum of the accepted deltas
        qint64 durationSeconds = 0;
    };
    using Handler = HttpAnswer (DemoBackend::*)(const HttpRequest&);
    struct Route {
        const char* method;
        const char* path;
        Handler handler;
    };

    HttpAnswer route(const HttpRequest& request);
    void log(const QString& text);

    // Identity
    HttpAnswer guestLogin(const HttpRequest& request);
    HttpAnswer login(const HttpRequest& request);
    HttpAnswer registerAccount(const HttpRequest& request);
    HttpAnswer forgotPassword(const HttpRequest& request);
    HttpAnswer verifyResetOtp(const HttpRequest& request);
    HttpAnswer resetPassword(const HttpRequest& request);
    HttpAnswer changePassword(const HttpRequest& request);
    HttpAnswer requestAccountDeleteOtp(const HttpRequest& request);
    HttpAnswer confirmAccountDelete(const HttpRequest& request);
    HttpAnswer deviceSync(const HttpRequest& request);
    HttpAnswer presence(const HttpRequest& request);
    HttpAnswer logout(const HttpRequest& request);
    // Plan, catalogue, settings
    HttpAnswer planStatus(const HttpRequest& request);
    HttpAnswer catalogue(const HttpRequest& request);
    HttpAnswer settings(const HttpRequest& request);
    HttpAnswer generate204(const HttpRequest& request);
    // Notifications
    HttpAnswer broadcasts(const HttpRequest& request);
    HttpAnswer userNotifications(const HttpRequest& request);
    HttpAnswer unreadCount(const HttpRequest& request);
    HttpAnswer markRead(const HttpRequest& request, qint64 notificationId);
    // Sessions
    HttpAnswer startSession(const HttpRequest& request);
    HttpAnswer sessionUsage(const HttpRequest& request);
    HttpAnswer endSession(const HttpRequest& request);

    Account& createAccount(bool guest);
    Account* accountByEmail(const QString& email);
    Account& bearerAccount(const HttpRequest& request);
    Account& registeredBearerAccount(const HttpRequest& request, const QString& guestRefusal);
    QString issueToken(const Account& account);
    void revokeTokens(qint64 accountId, const QString& except = {});
    void setPassword(Account& account, const QString& password);
    bool passwordMatches(const Account& account, const QString& password) const;
    Code newCode();
    // Checks a code; a wrong guess uses up one attempt, the last one drops the code.
    bool codeMatches(std::optional<Code>& code, const QString& digits);
    void notify(Account& account, const QString& title, const QString& message);
    void endOpenSessions(qint64 accountId, const QString& reason, const QString& deviceId = {});
    Session* openSessionOf(qint64 accountId);
    Json userJson(const Account& account) const;
    Json planStatusJson(const Account& account);
    QString who(const Account& account) const;

    Clock& m_clock;
    DemoOptions m_options;
    QString m_demoPassword;
    qint64 m_startedAtMs = 0;

    std::map<qint64, Account> m_accounts;
    QHash<QString, qint64> m_tokens; // bearer token -> account id
    std::map<qint64, Session> m_sessions;
    qint64 m_nextAccountId = 1001;
    qint64 m_nextSessionId = 1;
    qint64 m_nextNotificationId = 101;

    Json m_catalogue = Json::array(); // filled by start()
    QList<QTcpServer*> m_endpointListeners;
};

} // namespace morvane::demo
