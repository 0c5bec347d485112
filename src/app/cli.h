#pragma once

#include "app/cli_options.h"
#include "core/json.h"
#include "core/wakeup.h"

#include <QCoroTask>
#include <QObject>
#include <cstdio>
#include <functional>
#include <memory>

namespace morvane {

class AppContext;
class AppLifecycle;
class TerminationSignals;
struct AuthUser;
struct PlanStatus;
struct VpnServer;

// The headless commands: the same start-up, services and controller as the window, printing
// text or JSON. Exit status: 0 success, 1 the operation failed, kBlockNotLifted (unblock only).
class CommandLineClient : public QObject {
    Q_OBJECT
public:
    // unblock's status when the block could not be lifted (or the firewall could not be reached
    // to lift it): a block may still be in place. An uninstaller stops on it.
    static constexpr int kBlockNotLifted = 3;
    struct Streams {
        std::FILE* out = stdout;
        std::FILE* err = stderr;
        // The first line of standard input (the password; not shown when typed at a terminal).
        std::function<std::optional<QString>()> readLine;
    };

    CommandLineClient(AppContext& context, CliInvocation invocation, Streams streams,
                      QObject* parent = nullptr);
    ~CommandLineClient() override;

    // Runs start-up, then the command.
    QCoro::Task<int> run();

    static Json identityJson(const AuthUser& user);
    static Json planJson(const PlanStatus& plan);

private:
    QCoro::Task<> runCommand();
    // The exit status once the preferences are written: a failure to save them fails the command.
    int endOfRun(int status);
    QCoro::Task<> status();
    QCoro::Task<> plan();
    QCoro::Task<> servers();
    QCoro::Task<> signIn();
    QCoro::Task<> logout();
    QCoro::Task<> notifications();
    QCoro::Task<> config();
    QCoro::Task<int> unblock();
    QCoro::Task<int> connectAndStay();
    QCoro::Task<> connectFlow();
    void onTerminationSignal();
    void announceEnding(const QString& howToQuit);
    void printConnectionChange();
    // "Internet blocked until the VPN reconnects", once each time the block starts to hold.
    void printBlockChange();
    // The text to show for the controller's state now; none while there is nothing to show.
    std::optional<QString> shownStatus() const;

    QString readPassword();
    void printIdentity();
    void print(const QString& text);
    void printJson(const Json& document);
    // Error texts go to stderr, each one once in a row.
    void printError(const QString& text);
    // A remark for the person at the terminal; in JSON mode on stderr, so stdout stays JSON.
    void printNotice(const QString& text);

    AppContext& m_context;
    CliInvocation m_invocation;
    Streams m_streams;
    // The connect command's exit clean-up and its termination signals.
    std::unique_ptr<AppLifecycle> m_lifecycle;
    std::unique_ptr<TerminationSignals> m_termination;
    // Something the connect command waits for has happened (a change, a termination request).
    Wakeup m_wakeup;
    bool m_terminationRequested = false;
    bool m_endingAnnounced = false;
    // The connect sequence of the command has returned (a "Connected via" line may follow).
    bool m_connectReturned = false;
    bool m_flowDone = false;
    int m_flowStatus = 0;
    QString m_flowFailure;
    bool m_blockPrinted = false;
    QString m_lastStatusPrinted;
    QString m_lastErrorPrinted;
    Json m_lastJsonPrinted;
};

} // namespace morvane
