#include "app/app_context.h"

#include <QDir>
#include <QStandardPaths>

namespace morvane {

namespace {

// Separate data folders (a demo, a second profile) keep separate tokens.
QString secretServiceName(const QString& dataDir) {
    return QStringLiteral("Morvane VPN:") + QDir(dataDir).absolutePath();
}

QString prepareDataDir(const QString& dataDir) {
    QDir().mkpath(dataDir);
    QFile::setPermissions(dataDir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return dataDir;
}

} // namespace

QString DataPaths::defaultDataDir() {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

AppContext::AppContext(AppConfig config, DataPaths paths, bool verbose)
    : m_config(std::move(config)), m_paths(std::move(paths)), m_logger(m_clock),
      m_preferences((prepareDataDir(m_paths.dataDir), m_paths.preferencesFile())),
      m_secrets(secretServiceName(m_paths.dataDir), m_logger), m_package(PackageInfo::current()),
      m_api(m_config.backendBaseUrl, m_clock),
      m_auth(m_api, m_preferences, m_secrets, m_deviceInfo, m_random, m_logger, m_ads) {
    m_logger.setVerbose(verbose);
    m_logger.openFile(m_paths.logFile());
}

} // namespace morvane
