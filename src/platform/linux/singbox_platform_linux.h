#pragma once

#include "platform/singbox_platform.h"

#include <QList>

namespace morvane {

// sing-box on Linux: found beside the program, at engine/singbox_path or on the PATH; its child
// process dies with the client; the sweep ends only copies that run this client's configuration.
class LinuxSingboxPlatform final : public SingboxPlatform {
public:
    explicit LinuxSingboxPlatform(SingboxPlatformOptions options);

    QString executableName() const override;
    QStringList executableCandidates() const override;
    QString notFoundMessage() const override;
    QString configFolder() const override;
    QString configPath() const override;
    void prepareConfigFolder() const override;
    void prepareProcess(QProcess& process) override;
    void processStarted(QProcess& process) override;
    void requestStop(QProcess& process) override;
    QStringConverter::Encoding outputEncoding() const override;
    QString exitedImmediatelyMessage(const SingboxExit& exit) const override;
    QCoro::Task<> sweep() override;

    // Process ids of this user's sing-box processes whose command line is `run -c <configPath>`.
    static QList<qint64> processesRunning(const QString& configPath);
    // Why root may not run this file, or empty when it may: it and every folder above it (as
    // written and with its links resolved) belong to root (or this user) and nobody else can write them.
    static QString untrustedReason(const QString& path);

private:
    SingboxPlatformOptions m_options;
    mutable QStringList m_refused; // candidates left out by trustedOnly, with the reason
};

} // namespace morvane
