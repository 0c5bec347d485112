#pragma once

class QLocalSocket;

namespace morvane {

// Whether the process at the other end of a connected local socket runs as this process's user
// (the peer's credentials on Linux; the pipe server's process token on Windows). False when that
// cannot be told.
bool peerIsThisUser(QLocalSocket& socket);

} // namespace morvane
