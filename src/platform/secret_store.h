#pragma once

#include <QCoroTask>
#include <QHash>
#include <QString>
#include <optional>

namespace morvane {

class Logger;

// The platform's protected per-user store for credentials (the bearer token).
class SecretStore {
public:
    virtual ~SecretStore() = default;
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    // True when the value was stored for good; false when it is only kept for this run.
    virtual QCoro::Task<bool> write(QString key, QString value) = 0;
    virtual QCoro::Task<> remove(QString key) = 0;
};

// The secret service through QtKeychain (Windows Credential Manager, libsecret, KWallet).
// When no secret service answers, secrets are kept in memory only for this run, never on disk.
class KeychainSecretStore final : public SecretStore {
public:
    KeychainSecretStore(QString service, Logger& logger);

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<bool> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

    bool usingMemoryFallback() const { return m_memoryOnly; }

private:
    void fallBackToMemory(const QString& reason);

    QString m_service;
    Logger& m_logger;
    bool m_memoryOnly = false;
    QHash<QString, QString> m_memory;
};

} // namespace morvane
