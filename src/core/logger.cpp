#include "core/logger.h"

#include "platform/clock.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <cstdio>

namespace morvane {

Logger::Logger(const Clock& clock, QObject* parent) : QObject(parent), m_clock(clock) {}

Logger::~Logger() = default;

bool Logger::openFile(const QString& path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    m_file.close();
    m_file.setFileName(path);
    if (!m_file.open(QIODevice::Append | QIODevice::Text)) {
        std::fprintf(stderr, "LOGGER: cannot open %s: %s\n", qPrintable(path),
                     qPrintable(m_file.errorString()));
        return false;
    }
    m_file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return true;
}

void Logger::addSecret(const QString& secret) {
    // Short values would mask ordinary words; tokens and uuids are long.
    if (secret.size() >= 8 && !m_secrets.contains(secret))
        m_secrets.append(secret);
}

QString Logger::redact(QString line) const {
    for (const QString& secret : m_secrets)
        line.replace(secret, QString(secret.size(), QLatin1Char('*')));
    return line;
}

void Logger::log(const QString& rawLine) {
    const QString line = redact(rawLine);
    if (m_file.isOpen()) {
        // Straight to UTC: going through local time looks up the time zone on every line.
        const QString stamp = QDateTime::fromMSecsSinceEpoch(m_clock.nowMs(), Qt::UTC).toString(Qt::ISODateWithMs);
        m_file.write((stamp + QLatin1Char(' ') + line + QLatin1Char('\n')).toUtf8());
        m_file.flush();
    }
    if (m_verbose) {
        const QByteArray bytes = (line + QLatin1Char('\n')).toUtf8();
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
        std::fflush(stderr);
    }
    if (m_capture)
        m_captured.append(line);
    emit lineLogged(line);
}

QStringList Logger::capturedStartingWith(const QString& prefix) const {
    QStringList lines;
    for (const QString& line : m_captured)
        if (line.startsWith(prefix))
            lines.append(line);
    return lines;
}

} // namespace morvane
