#pragma once

#include <QObject>

namespace morvane {

// Delivers SIGINT and SIGTERM (Ctrl+C, Ctrl+Break and console close on Windows) as a Qt signal
// on the event loop, so a foreground command can clean up before it exits.
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

signals:
    void terminationRequested(int signalNumber);
};

} // namespace morvane
