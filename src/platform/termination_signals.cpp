/*
 * Turns the system's requests to end the program into Qt signals delivered by the event loop. On
 * POSIX the handler writes the signal number as one byte into a socket pair, and a notifier on the
 * other end reads it and emits. On Windows a console handler and a native event filter queue the
 * calls instead. The handlers are process-wide and have no object of their own, so they work
 * through statics.
 */
#include "platform/termination_signals.h"

#include <QPointer>
#include <QSocketNotifier>

#ifdef Q_OS_WIN
#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <windows.h>
#else
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace morvane {

namespace {
QPointer<TerminationSignals> g_receiver; // the handler below can only reach a static
#ifndef Q_OS_WIN
int g_pipe[2] = {-1, -1};

void onSignal(int number) {
    const char byte = char(number);
    [[maybe_unused]] const auto written = ::write(g_pipe[1], &byte, 1); // async-signal-safe
}
#else
BOOL WINAPI onConsoleEvent(DWORD type) {
    // Ctrl+C is reported as 2, the number of SIGINT; the other events, such as Ctrl+Break or
    // closing the console, as 15, that of SIGTERM.
    const int number = type == CTRL_C_EVENT ? 2 : 15;
    if (g_receiver)
        QMetaObject::invokeMethod(g_receiver, "terminationRequested", Qt::QueuedConnection,
                                  Q_ARG(int, number));
    // TRUE marks the event as handled; after Ctrl+C the default handler would otherwise end the
    // program before the queued call ran.
    return TRUE;
}
#endif
} // namespace

#ifdef Q_OS_WIN
// WM_CLOSE posted to the main thread rather than to a window: no window procedure sees it.
struct TerminationSignals::CloseMessages : QAbstractNativeEventFilter {
    explicit CloseMessages(TerminationSignals& owner) : owner(owner) {}
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (eventType != "windows_generic_MSG")
            return false;
        const MSG* msg = static_cast<const MSG*>(message);
        // A null window handle marks a message posted to the thread; a window's own WM_CLOSE is
        // left to its window procedure.
        if (msg->hwnd != nullptr || msg->message != WM_CLOSE)
            return false;
        QMetaObject::invokeMethod(&owner, &TerminationSignals::closeRequested, Qt::QueuedConnection);
        return true;
    }
    TerminationSignals& owner;
};
#else
struct TerminationSignals::CloseMessages {};
#endif

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {
    g_receiver = this;
#ifndef Q_OS_WIN
    // The pair is made once and kept for later objects. When it cannot be made, the constructor
    // returns before sigaction, so the signals keep their default effect.
    if (g_pipe[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM, 0, g_pipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this] {
        char byte = 0;
        if (::read(g_pipe[0], &byte, 1) == 1)
            emit terminationRequested(int(byte));
    });
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // System calls the signal interrupts are resumed where possible instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
#else
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
    m_closeMessages = std::make_unique<CloseMessages>(*this);
    if (QCoreApplication::instance())
        QCoreApplication::instance()->installNativeEventFilter(m_closeMessages.get());
#endif
}

TerminationSignals::~TerminationSignals() {
#ifndef Q_OS_WIN
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
#else
    SetConsoleCtrlHandler(onConsoleEvent, FALSE);
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(m_closeMessages.get());
#endif
}

} // namespace morvane
