#pragma once

#include <QFile>
#include <QObject>
#include <QStringList>

namespace morvane {

class Clock;

// The one place every log line goes through: appended to the log file as "<timestamp> <line>",
// echoed to stderr when verbose, and kept in memory when a test captures lines. Every call is one
// physical line: line breaks and other control characters inside it are written escaped, and a
// line longer than kMaxLineLength is cut. The file rotates: past kMaxFileBytes it becomes
// "<name>.1" (the older ones move up to "<name>.<kRotatedFiles>", the oldest goes), so the log
// never holds more than (kRotatedFiles + 1) * kMaxFileBytes plus one batch.
class Logger : public QObject {
    Q_OBJECT
public:
    // A day of use with a connection every ten minutes writes about 1 MiB; four files of 4 MiB
    // keep several days for a support request and stay small beside the data folder.
    static constexpr qint64 kMaxFileBytes = 4 * 1024 * 1024;
    static constexpr int kRotatedFiles = 3;
    // The longest line of this client's own (a generated sing-box document) is a few KiB.
    static constexpr qsizetype kMaxLineLength = 16 * 1024;

    explicit Logger(const Clock& clock, QObject* parent = nullptr);
    ~Logger() override;

    // Opens (creating folders) the log file, never through a symbolic link; lines logged before go
    // to stderr/capture only.
    bool openFile(const QString& path);
    // The rotated file `n` (1 the newest) of a log file.
    static QString rotatedPath(const QString& path, int n) { return path + u'.' + QString::number(n); }
    // The log file's path; empty while no file is open.
    QString filePath() const { return m_file.isOpen() ? m_path : QString(); }
    void setVerbose(bool verbose) { m_verbose = verbose; }
    void setCapture(bool capture) { m_capture = capture; }

    // Texts that must never reach a log (tokens); every occurrence is masked with asterisks.
    void addSecret(const QString& secret);

    void log(const QString& line);
    // The text with every secret masked, as a log line would show it (for texts shown elsewhere).
    QString masked(const QString& text) const { return redact(text); }

    // Between these, file lines are kept and written in one go when the outermost batch ends, so
    // a burst (a catalogue of thousands of lines) costs one write instead of one per line.
    // Capture, stderr and lineLogged still see every line at once. Prefer LogBatch.
    void beginBatch();
    void endBatch();

    const QStringList& captured() const { return m_captured; }
    void clearCaptured() { m_captured.clear(); }
    // Captured lines that start with the given text.
    QStringList capturedStartingWith(const QString& prefix) const;

signals:
    void lineLogged(const QString& line);

private:
    QString redact(QString line) const;
    void writeFile(const QByteArray& bytes);
    void rotate();

    const Clock& m_clock;
    QFile m_file;
    QString m_path; // the file's own name is gone where it was opened by its handle
    qint64 m_fileBytes = 0; // the file's size as this process last knew it
    bool m_verbose = false;
    bool m_capture = false;
    QStringList m_captured;
    QStringList m_secrets;
    int m_batchDepth = 0;
    QByteArray m_batched;
    qint64 m_stampMs = -1; // the time m_stamp was formatted for
    QByteArray m_stamp;
};

// Batches the file lines of one synchronous burst (never across a co_await).
class LogBatch {
public:
    explicit LogBatch(Logger& logger) : m_logger(logger) { m_logger.beginBatch(); }
    ~LogBatch() { m_logger.endBatch(); }
    LogBatch(const LogBatch&) = delete;
    LogBatch& operator=(const LogBatch&) = delete;

private:
    Logger& m_logger;
};

} // namespace morvane
