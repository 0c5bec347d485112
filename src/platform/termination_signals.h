#pragma once

#include <QObject>
#include <memory>

namespace morvane {

// Delivers SIGINT and SIGTERM (Ctrl+C, Ctrl+Break and console close on Windows) as a Qt signal
// on the event loop, so a foreground command can clean up before it exits.
//
// On Windows a program is also asked to end politely with WM_CLOSE: one to each of its top-level
// windows and, from QProcess::terminate, one to its main thread. The thread's arrives as
// closeRequested, so that a program with no window yet (still starting) can be ended too. It
// comes after the windows' own, so it is a close request of its own and never the "second
// signal" that stops waiting for the service.
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

signals:
    void terminationRequested(int signalNumber);
    void closeRequested();

private:
    struct CloseMessages;
    std::unique_ptr<CloseMessages> m_closeMessages;
};

} // namespace morvane
