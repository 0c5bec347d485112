#pragma once

#include "services/vpn_engine.h"

#include <QLockFile>
#include <functional>

namespace morvane {

// One tunnel per configuration folder: the engine is only driven while this process holds the
// lock that lives beside the sing-box configuration, so two clients that share that folder (a
// window and a `connect` command) never fight over the adapter, and neither stops or sweeps the
// other's sing-box. The lock's scope is the sweep's: the sweep ends what runs that configuration.
class LockedVpnEngine final : public VpnEngine {
public:
    // prepareFolder makes the lock's folder (and fails with the reason when it cannot be trusted).
    LockedVpnEngine(VpnEngine& engine, const QString& lockFile, std::function<void()> prepareFolder = {});

    void initialize() override { m_engine.initialize(); }
    bool claim() override;
    void releaseClaim() override;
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
    // The lock, or false when another process holds it or its folder cannot be used.
    bool acquire();

    VpnEngine& m_engine;
    std::function<void()> m_prepareFolder;
    QString m_lockFile;
    QLockFile m_lock;
    QString m_lastError;
};

} // namespace morvane
