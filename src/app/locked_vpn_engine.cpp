#include "app/locked_vpn_engine.h"

namespace morvane {

LockedVpnEngine::LockedVpnEngine(VpnEngine& engine, const QString& lockFile)
    : m_engine(engine), m_lock(lockFile) {
    m_lock.setStaleLockTime(0); // a lock is stale only when its process is gone
}

QCoro::Task<bool> LockedVpnEngine::connect(Json map, QString host, int port, QString protocol) {
    m_lastError.clear();
    if (!m_lock.isLocked() && !m_lock.tryLock(0)) {
        qint64 pid = 0;
        QString hostName;
        QString application;
        m_lock.getLockInfo(&pid, &hostName, &application);
        m_lastError =
            QStringLiteral("Another Morvane VPN (process %1) is using the tunnel of this data folder. "
                           "Disconnect it first.")
                .arg(pid);
        co_return false;
    }
    const bool connected =
        co_await m_engine.connect(std::move(map), std::move(host), port, std::move(protocol));
    if (!connected && !m_engine.isRunning())
        m_lock.unlock();
    co_return connected;
}

QCoro::Task<> LockedVpnEngine::disconnect() {
    // Without the lock, a tunnel that runs belongs to another process: leave it alone. When nobody
    // holds the lock, leftovers of an earlier run are still cleaned up.
    if (!m_lock.isLocked() && !m_lock.tryLock(0))
        co_return;
    co_await m_engine.disconnect();
    m_lock.unlock();
}

} // namespace morvane
