/*
 * Tells whether the other end of a local socket runs as the same user, by asking the operating
 * system and not the peer. On Windows the pipe leads to the server's process id, its token and the
 * user SID in it; elsewhere one socket option gives the user id. A step that fails makes the
 * answer false.
 */
#include "platform/local_peer.h"

#include <QLocalSocket>

#ifdef Q_OS_WIN
#include <memory>
#include <windows.h>
#else
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace morvane {

#ifdef Q_OS_WIN
namespace {

// The user of a process's token, or none.
std::unique_ptr<BYTE[]> tokenUser(HANDLE process) {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(process, TOKEN_QUERY, &token))
        return nullptr;
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    // Holds the SID as well as the structure pointing to it, so the buffer must live until
    // EqualSid() is done.
    auto buffer = std::make_unique<BYTE[]>(size);
    const bool read = size > 0 && ::GetTokenInformation(token, TokenUser, buffer.get(), size, &size);
    ::CloseHandle(token);
    return read ? std::move(buffer) : nullptr;
}

} // namespace

bool peerIsThisUser(QLocalSocket& socket) {
    ULONG serverPid = 0;
    if (!::GetNamedPipeServerProcessId(reinterpret_cast<HANDLE>(socket.socketDescriptor()), &serverPid))
        return false;
    // A pipe served by this very process needs no token comparison.
    if (serverPid == ::GetCurrentProcessId())
        return true;
    HANDLE server = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, serverPid);
    if (!server)
        return false;
    const auto theirs = tokenUser(server);
    ::CloseHandle(server);
    const auto ours = tokenUser(::GetCurrentProcess());
    return theirs && ours &&
           ::EqualSid(reinterpret_cast<TOKEN_USER*>(theirs.get())->User.Sid,
                      reinterpret_cast<TOKEN_USER*>(ours.get())->User.Sid);
}
#else
bool peerIsThisUser(QLocalSocket& socket) {
#ifdef SO_PEERCRED
    struct ucred credentials {};
    socklen_t length = sizeof(credentials);
    return ::getsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials, &length) ==
               0 &&
           length == sizeof(credentials) && credentials.uid == ::geteuid();
#else
    Q_UNUSED(socket)
    return false;
#endif
}
#endif

} // namespace morvane
