#pragma once

#include "services/vpn_engine.h"

#include <QLockFile>

namespace morvane {

// One tunnel per data folder: the engine is only driven while this process holds the folder's
// tunnel lock, so a window and a `connect` command never fight over the adapter, and neither
// stops or sweeps the other's sing-box.
class LockedVpnEngine final : public VpnEngine {
public:
    LockedVpnEngine(VpnEngine& engine, const QString& lockFile);

    void initialize() override { m_engine.initialize(); }
    QCoro::Task<bool> connect(Json map, QString host, int port, QString protocol) override;
    QCoro::Task<> disconnect() override;
    bool isRunning() const override { return m_lock.isLocked() && m_engine.isRunning(); }
    QString engineLastError() const override {
        return m_lastError.isEmpty() ? m_engine.engineLastError() : m_lastError;
    }
    void setUnexpectedExitHandler(std::function<void(int exitCode)> handler) override {
        m_engine.setUnexpectedExitHandler(std::move(handler));
    }

private:
    VpnEngine& m_engine;
    QLockFile m_lock;
    QString m_lastError;
};

} // namespace morvane
