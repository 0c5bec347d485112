#include "platform/terminal_input.h"

#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <csignal>
#include <termios.h>
#include <unistd.h>
#endif

namespace morvane {

namespace {

#ifndef Q_OS_WIN

// What a signal that ends the program puts back; only a handler can reach it, so it is static.
termios g_savedMode{};
volatile std::sig_atomic_t g_echoOff = 0;
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

void restoreAndEnd(int number) {
    if (g_echoOff)
        ::tcsetattr(STDIN_FILENO, TCSANOW, &g_savedMode); // async-signal-safe
    ::signal(number, SIG_DFL);
    ::raise(number);
}

// Echo off on the terminal for the life of this object; nothing when standard input is no terminal.
class EchoOff {
public:
    EchoOff() {
        if (!::isatty(STDIN_FILENO) || ::tcgetattr(STDIN_FILENO, &g_savedMode) != 0)
            return;
        struct sigaction action = {};
        action.sa_handler = restoreAndEnd;
        sigemptyset(&action.sa_mask);
        for (size_t i = 0; i < std::size(kEndingSignals); ++i)
            sigaction(kEndingSignals[i], &action, &m_previous[i]);
        termios quiet = g_savedMode;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        quiet.c_lflag |= ECHONL; // the Enter key still moves to the next line
        g_echoOff = 1;
        if (::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) != 0) {
            g_echoOff = 0;
            restoreHandlers();
            return;
        }
        m_active = true;
    }
    ~EchoOff() {
        if (!m_active)
            return;
        ::tcsetattr(STDIN_FILENO, TCSANOW, &g_savedMode);
        g_echoOff = 0;
        restoreHandlers();
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

    bool active() const { return m_active; }
    // The terminal shows the line break itself.
    static void endLine() {}

private:
    void restoreHandlers() {
        for (size_t i = 0; i < std::size(kEndingSignals); ++i)
            sigaction(kEndingSignals[i], &m_previous[i], nullptr);
    }

    bool m_active = false;
    struct sigaction m_previous[std::size(kEndingSignals)] = {};
};

#else

HANDLE g_input = nullptr;
DWORD g_savedMode = 0;
volatile LONG g_echoOff = 0;

BOOL WINAPI restoreOnBreak(DWORD) {
    if (g_echoOff)
        ::SetConsoleMode(g_input, g_savedMode);
    return FALSE; // the default handling (ending the program) goes on
}

// Echo off on the console for the life of this object; nothing when standard input is no console.
class EchoOff {
public:
    EchoOff() {
        g_input = ::GetStdHandle(STD_INPUT_HANDLE);
        if (g_input == nullptr || g_input == INVALID_HANDLE_VALUE || !::GetConsoleMode(g_input, &g_savedMode))
            return;
        ::SetConsoleCtrlHandler(restoreOnBreak, TRUE);
        g_echoOff = 1;
        if (!::SetConsoleMode(g_input, g_savedMode & ~DWORD(ENABLE_ECHO_INPUT))) {
            g_echoOff = 0;
            ::SetConsoleCtrlHandler(restoreOnBreak, FALSE);
            return;
        }
        m_active = true;
    }
    ~EchoOff() {
        if (!m_active)
            return;
        ::SetConsoleMode(g_input, g_savedMode);
        g_echoOff = 0;
        ::SetConsoleCtrlHandler(restoreOnBreak, FALSE);
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

    bool active() const { return m_active; }
    // Without echo the console does not show the Enter key either.
    static void endLine() { std::fputs("\n", stderr); }

private:
    bool m_active = false;
};

#endif

} // namespace

std::optional<QString> readSecretLine(const QString& prompt) {
    EchoOff echoOff;
    if (echoOff.active()) {
        std::fputs(prompt.toUtf8().constData(), stderr);
        std::fflush(stderr);
    }
    std::string line;
    const bool read = static_cast<bool>(std::getline(std::cin, line));
    if (echoOff.active())
        EchoOff::endLine();
    if (!read)
        return std::nullopt;
    return QString::fromStdString(line);
}

#ifdef Q_OS_WIN
void useParentConsole() {
    if (!::AttachConsole(ATTACH_PARENT_PROCESS))
        return;
    const auto reopenWhenUnset = [](DWORD handle, const char* device, const char* mode, FILE* stream) {
        const HANDLE current = ::GetStdHandle(handle);
        if (current == nullptr || current == INVALID_HANDLE_VALUE)
            std::freopen(device, mode, stream);
    };
    reopenWhenUnset(STD_OUTPUT_HANDLE, "CONOUT$", "w", stdout);
    reopenWhenUnset(STD_ERROR_HANDLE, "CONOUT$", "w", stderr);
    reopenWhenUnset(STD_INPUT_HANDLE, "CONIN$", "r", stdin);
}
#else
void useParentConsole() {}
#endif

} // namespace morvane
