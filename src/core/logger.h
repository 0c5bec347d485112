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
    void setVerbose(bool verbose) { m_verbose = verbose; }
    void setCapture(bool capture) { m_capture = capture; }

    // Texts that must never reach a log (tokens); every occurrence is masked with asterisks.
    void addSecret(const QString& secret);

    void log(const QString& line);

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
    bool m_verbose = false;
    bool m_capture = false;
    QStringList m_captured;
    QStringList m_secrets;
};

} // namespace morvane
