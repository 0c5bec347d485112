#pragma once

#include <QFile>
#include <QObject>
#include <QStringList>

namespace morvane {

class Clock;

// The one place every log line goes through: appended to the log file as "<timestamp> <line>",
// echoed to stderr when verbose, and kept in memory when a test captures lines.
class Logger : public QObject {
    Q_OBJECT
public:
    explicit Logger(const Clock& clock, QObject* parent = nullptr);
    ~Logger() override;

    // Opens (creating folders) the log file; lines logged before go to stderr/capture only.
    bool openFile(const QString& path);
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

    const Clock& m_clock;
    QFile m_file;
    QString m_path; // the file's own name is gone where it was opened by its handle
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
