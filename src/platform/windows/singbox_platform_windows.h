#pragma once

#include "platform/singbox_platform.h"

#include <QList>

namespace morvane {

class Clock;

// sing-box on Windows: sing-box.exe beside the program or under the working folder, tied to the
// client by a job object that ends it when the client ends, however it ends; the sweep ends only
// copies that run this client's configuration, with taskkill.
class WindowsSingboxPlatform final : public SingboxPlatform {
public:
    WindowsSingboxPlatform(Clock& clock, SingboxPlatformOptions options);
    ~WindowsSingboxPlatform() override;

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

    // Process ids of the sing-box.exe processes whose command line is `run -c <configPath>`.
    static QList<qint64> processesRunning(const QString& configPath);

private:
    Clock& m_clock;
    SingboxPlatformOptions m_options;
    void* m_job = nullptr; // the job object's handle
};

} // namespace morvane
