#include "app/locked_vpn_engine.h"

#include "core/error.h"

namespace morvane {

LockedVpnEngine::LockedVpnEngine(VpnEngine& engine, const QString& lockFile,
                                 std::function<void()> prepareFolder)
    : m_engine(engine), m_prepareFolder(std::move(prepareFolder)), m_lockFile(lockFile), m_lock(lockFile) {
    m_lock.setStaleLockTime(0); // a lock is stale only when its process is gone
}

bool LockedVpnEngine::acquire() {
    if (m_lock.isLocked())
        return true;
    if (m_prepareFolder)
        m_prepareFolder();
    return m_lock.tryLock(0);
}

bool LockedVpnEngine::claim() {
    m_lastError.clear();
    bool locked = false;
    try {
        locked = acquire();
    } catch (...) {
        m_lastError = QStringLiteral("Failed to start sing-box: ") + errorText(std::current_exception());
        return false;
    }
    if (!locked && m_lock.error() != QLockFile::LockFailedError) {
        m_lastError = QStringLiteral("Failed to start sing-box: cannot create the tunnel lock ") + m_lockFile;
        return false;
    }
    if (!locked) {
        qint64 pid = 0;
        QString hostName;
        QString application;
        m_lock.getLockInfo(&pid, &hostName, &application);
        m_lastError =
            QStringLiteral("Another Morvane VPN (process %1) is using the tunnel. Disconnect it first.")
                .arg(pid);
        return false;
    }
    return true;
}

void LockedVpnEngine::releaseClaim() {
    if (m_lock.isLocked() && !m_engine.isRunning())
        m_lock.unlock();
}

QCoro::Task<bool> LockedVpnEngine::connect(Json map, QString host, int port, QString protocol) {
    if (!claim())
        co_return false;
    const bool connected =
        co_await m_engine.connect(std::move(map), std::move(host), port, std::move(protocol));
    if (!connected && !m_engine.isRunning())
        m_lock.unlock();
    co_return connected;
}

QCoro::Task<> LockedVpnEngine::disconnect() {
    // Without the lock, a tunnel that runs belongs to another process: leave it alone. When nobody
    // holds the lock, leftovers of an earlier run are still cleaned up.
    bool locked = false;
    try {
        locked = acquire();
    } catch (...) {
        locked = false; // a folder that cannot be trusted holds nothing of ours
    }
    if (!locked)
        co_return;
    co_await m_engine.disconnect();
    m_lock.unlock();
}

} // namespace morvane
