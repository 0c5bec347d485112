#pragma once

#include "app/cli_options.h"
#include "core/json.h"

#include <QCoroTask>
#include <QObject>
#include <cstdio>
#include <functional>

namespace morvane {

class AppContext;
struct AuthUser;
struct PlanStatus;
struct VpnServer;

// The headless commands: the same start-up, services and controller as the window, printing
// text or JSON. Exit status: 0 success, 1 the operation failed.
class CommandLineClient : public QObject {
    Q_OBJECT
public:
    struct Streams {
        std::FILE* out = stdout;
        std::FILE* err = stderr;
        // The first line of standard input (the password; not shown when typed at a terminal).
        std::function<std::optional<QString>()> readLine;
    };

    CommandLineClient(AppContext& context, CliInvocation invocation, Streams streams,
                      QObject* parent = nullptr);

    // Runs start-up, then the command.
    QCoro::Task<int> run();

    static Json identityJson(const AuthUser& user);
    static Json planJson(const PlanStatus& plan);
    // The document with every "uuid" value replaced by asterisks of the same length.
    static Json maskUuids(Json document);

signals:
    // Something the foreground connect waits for has happened (a change, a termination request).
    void wake();

private:
    QCoro::Task<> runCommand();
    QCoro::Task<> status();
    QCoro::Task<> plan();
    QCoro::Task<> servers();
    QCoro::Task<> signIn();
    QCoro::Task<> logout();
    QCoro::Task<> notifications();
    QCoro::Task<> config();
    QCoro::Task<int> connectAndStay();
    void printConnectionChange();

    QString readPassword();
    void printIdentity();
    void print(const QString& text);
    void printJson(const Json& document);

    AppContext& m_context;
    CliInvocation m_invocation;
    Streams m_streams;
    bool m_terminationRequested = false;
    QString m_lastStatusPrinted;
    Json m_lastJsonPrinted;
};

} // namespace morvane
