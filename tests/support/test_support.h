#pragma once

#include "core/error.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <memory>
#include <optional>

namespace morvane::test {

// The outcome of a task started without waiting, for tests that drive a FakeClock meanwhile.
template<typename T> struct Pending {
    bool done = false;
    std::optional<T> value;
    std::exception_ptr error;

    QString errorText() const { return error ? morvane::errorText(error) : QString(); }
    bool wait(int realTimeoutMs = 10000) const {
        return QTest::qWaitFor([this] { return done; }, realTimeoutMs);
    }
};

template<> struct Pending<void> {
    bool done = false;
    std::exception_ptr error;

    QString errorText() const { return error ? morvane::errorText(error) : QString(); }
    bool wait(int realTimeoutMs = 10000) const {
        return QTest::qWaitFor([this] { return done; }, realTimeoutMs);
    }
};

namespace detail {
template<typename T> QCoro::Task<> capture(QCoro::Task<T> task, std::shared_ptr<Pending<T>> out) {
    try {
        if constexpr (std::is_void_v<T>)
            co_await std::move(task);
        else
            out->value = co_await std::move(task);
    } catch (...) {
        out->error = std::current_exception();
    }
    out->done = true;
}
} // namespace detail

// Starts a task; the test keeps the event loop and the clock moving and then reads the outcome.
template<typename T> std::shared_ptr<Pending<T>> start(QCoro::Task<T> task) {
    auto out = std::make_shared<Pending<T>>();
    detail::capture(std::move(task), out);
    return out;
}

// Runs a task to its end on a nested event loop (only for tasks that need no virtual time).
template<typename T> auto run(QCoro::Task<T> task, int realTimeoutMs = 10000) {
    auto pending = start(std::move(task));
    if (!pending->wait(realTimeoutMs))
        throw std::runtime_error("task did not finish in time");
    if (pending->error)
        std::rethrow_exception(pending->error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*pending->value);
}

// The failure text of a task that must fail; "" when it completed.
template<typename T> QString failureOf(QCoro::Task<T> task, int realTimeoutMs = 10000) {
    auto pending = start(std::move(task));
    if (!pending->wait(realTimeoutMs))
        return QStringLiteral("<timed out>");
    return pending->errorText();
}

} // namespace morvane::test

namespace morvane::test {

// Folder of the stand-in programs built by tests/standins.
// Delivers the calls still queued for a fixture's objects while they are alive. A coroutine that
// awaits a signal is resumed through a queued call; one left in the queue when a test ends would
// run in the next test, over services that have gone.
inline void deliverQueuedCalls() {
    for (int round = 0; round < 4; ++round) // a resumed coroutine may queue the next
        QCoreApplication::sendPostedEvents();
}

inline QString standinDir() {
    const QByteArray fromEnv = qgetenv("MORVANE_STANDIN_DIR");
    return fromEnv.isEmpty() ? QString() : QString::fromLocal8Bit(fromEnv);
}

// Nobody but this user can read `path`. On Windows that rests on the access list of the user's
// profile folder, which QFile::permissions does not read (it reports every file readable by all),
// so there it is not checked.
inline bool othersCannotRead(const QString& path) {
#ifdef Q_OS_WIN
    Q_UNUSED(path);
    return true;
#else
    return !(QFile::permissions(path) & (QFileDevice::ReadOther | QFileDevice::ReadGroup));
#endif
}

// The stand-in program `name` (sing-box, netsh, ...): "name.exe" on Windows.
// A program's output as text, lines ending in "\n" (a Windows console program ends them in "\r\n";
// dropping every "\r" holds when the two arrive in different reads).
inline QString textOf(const QByteArray& output) {
    return QString::fromUtf8(output).remove(QLatin1Char('\r'));
}

// Runs a program to its end, killing it after timeoutMs: whether it ended by itself, its exit code
// and what it printed.
struct ProgramRun {
    bool ended = false;
    int exitCode = -1;
    QString out;
    QString err;
};
inline ProgramRun runToEnd(const QString& program, const QStringList& arguments, int timeoutMs = 30000) {
    QProcess process;
    process.start(program, arguments);
    ProgramRun run;
    run.ended = process.waitForFinished(timeoutMs);
    if (!run.ended) {
        process.kill();
        process.waitForFinished();
    }
    run.exitCode = process.exitCode();
    run.out = textOf(process.readAllStandardOutput());
    run.err = textOf(process.readAllStandardError());
    return run;
}

// Ends a console program that holds nothing to clean up (a demo service) and waits for it. SIGTERM
// on Linux; Windows has no end request for a console program that QProcess can send (Ctrl+C goes
// to a whole console), so there it is killed.
inline bool endConsoleProgram(QProcess& process, int timeoutMs = 5000) {
#ifdef Q_OS_WIN
    process.kill();
#else
    process.terminate();
#endif
    return process.waitForFinished(timeoutMs);
}

inline QString standin(const QString& name) {
#ifdef Q_OS_WIN
    return standinDir() + u'/' + name + QStringLiteral(".exe");
#else
    return standinDir() + u'/' + name;
#endif
}

// A path as an INI value: with forward slashes, since INI reads a backslash as the start of an
// escape (a native "Z:\work\build" comes back as "Z:ork", a backspace and "uild").
inline QString iniPath(const QString& path) {
    return QDir::fromNativeSeparators(path);
}

} // namespace morvane::test

#include "core/json.h"

namespace morvane::test {
inline bool compareJson(const Json& t1, const Json& t2, const char* actual, const char* expected,
                        const char* file, int line) {
    // QTest frees the texts it is handed.
    auto actualText = [&t1]() -> const char* { return qstrdup(t1.dump().c_str()); };
    auto expectedText = [&t2]() -> const char* { return qstrdup(t2.dump().c_str()); };
    return QTest::compare_helper(t1 == t2, "Compared JSON values are not the same", actualText, expectedText,
                                 actual, expected, file, line);
}
} // namespace morvane::test

// QCOMPARE for JSON values (QCOMPARE itself trips over nlohmann's implicit conversions).
#define QCOMPARE_JSON(actual, expected)                                                                      \
    do {                                                                                                     \
        if (!::morvane::test::compareJson((actual), ::morvane::Json(expected), #actual, #expected, __FILE__, \
                                          __LINE__))                                                         \
            return;                                                                                          \
    } while (false)
