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

private:
    SingboxPlatformOptions m_options;
};

} // namespace morvane
