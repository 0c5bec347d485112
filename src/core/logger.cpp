#include "core/logger.h"

#include "core/clock.h"
#include "core/plain_text.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>

#ifdef Q_OS_WIN
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace morvane {

Logger::Logger(const Clock& clock, QObject* parent) : QObject(parent), m_clock(clock) {}

Logger::~Logger() = default;

namespace {

// Every write lands at the end of the file as it is at that moment, whoever else writes to it (the
// window and a command over the same data folder share one log). O_APPEND does that on POSIX
// systems; on Windows Qt's Append only seeks to the end once, at opening, and a handle opened
// for appending alone is what does it.
bool openForAppending(QFile& file, const QString& path) {
#ifdef Q_OS_WIN
    const HANDLE handle =
        CreateFileW(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(path).utf16()),
                    FILE_APPEND_DATA | SYNCHRONIZE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        file.setFileName(path);
        return file.open(QIODevice::Append); // for its error text
    }
    const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_APPEND | _O_BINARY);
    if (descriptor < 0) {
        CloseHandle(handle);
        file.setFileName(path);
        return file.open(QIODevice::Append);
    }
    return file.open(descriptor, QIODevice::WriteOnly | QIODevice::Append, QFileDevice::AutoCloseHandle);
#else
    // Never through a symbolic link: whoever could place one would choose the file we write.
    const int descriptor = ::open(QFile::encodeName(path).constData(),
                                  O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (descriptor < 0)
        return false;
    ::fchmod(descriptor, 0600);
    return file.open(descriptor, QIODevice::WriteOnly | QIODevice::Append, QFileDevice::AutoCloseHandle);
#endif
}

QString openError(const QFile& file) {
#ifdef Q_OS_WIN
    return file.errorString();
#else
    Q_UNUSED(file)
    return errno == ELOOP ? QStringLiteral("it is a symbolic link")
                          : QString::fromLocal8Bit(std::strerror(errno));
#endif
}

} // namespace

bool Logger::openFile(const QString& path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    m_file.close();
    m_path = path;
    // Lines end in "\n" on every system: the log reads the same wherever it was written.
    if (!openForAppending(m_file, path)) {
        std::fprintf(stderr, "LOGGER: cannot open %s: %s\n", qPrintable(path), qPrintable(openError(m_file)));
        return false;
    }
#ifdef Q_OS_WIN
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
#endif
    m_fileBytes = m_file.size();
    return true;
}

void Logger::writeFile(const QByteArray& bytes) {
    // Rotated before a write would take the file past its size, so no file outgrows it (unless
    // one burst alone is larger).
    if (m_fileBytes > 0 && m_fileBytes + bytes.size() > kMaxFileBytes)
        rotate();
    if (!m_file.isOpen())
        return;
    m_file.write(bytes);
    m_file.flush();
    m_fileBytes += bytes.size();
}

void Logger::rotate() {
    // Another process writing the same log may have rotated it already.
    const QFileInfo onDisk(m_path);
    if (onDisk.exists() && !onDisk.isSymLink() && onDisk.size() < m_fileBytes) {
        m_file.close();
        if (openForAppending(m_file, m_path))
            m_fileBytes = m_file.size();
        return;
    }
    m_file.close();
    QFile::remove(rotatedPath(m_path, kRotatedFiles));
    for (int n = kRotatedFiles - 1; n >= 1; --n)
        QFile::rename(rotatedPath(m_path, n), rotatedPath(m_path, n + 1));
    QFile::rename(m_path, rotatedPath(m_path, 1));
    m_fileBytes = 0;
    if (!openForAppending(m_file, m_path)) {
        std::fprintf(stderr, "LOGGER: cannot open %s: %s\n", qPrintable(m_path),
                     qPrintable(openError(m_file)));
    }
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
    // Masked before it is cut, so that no part of a secret is left at the cut.
    const QString line = plain::capped(plain::escapeControls(redact(rawLine)), kMaxLineLength);
    if (m_file.isOpen()) {
        const qint64 nowMs = m_clock.nowMs();
        if (nowMs != m_stampMs) {
            // Straight to UTC: going through local time looks up the time zone on every line.
            m_stamp = QDateTime::fromMSecsSinceEpoch(nowMs, Qt::UTC).toString(Qt::ISODateWithMs).toLatin1();
            m_stampMs = nowMs;
        }
        m_batched += m_stamp;
        m_batched += ' ';
        m_batched += line.toUtf8();
        m_batched += '\n';
        if (m_batchDepth == 0) {
            writeFile(m_batched);
            m_batched.truncate(0); // keeps the buffer for the next line
        }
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

void Logger::beginBatch() {
    ++m_batchDepth;
}

void Logger::endBatch() {
    if (m_batchDepth == 0 || --m_batchDepth > 0 || m_batched.isEmpty())
        return;
    if (m_file.isOpen())
        writeFile(m_batched);
    m_batched.truncate(0);
}

QStringList Logger::capturedStartingWith(const QString& prefix) const {
    QStringList lines;
    for (const QString& line : m_captured)
        if (line.startsWith(prefix))
            lines.append(line);
    return lines;
}

} // namespace morvane
