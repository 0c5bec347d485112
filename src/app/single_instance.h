#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>
#include <memory>

class QLocalServer;

namespace morvane {

class Logger;

// One window per data folder. The first start holds a lock file and listens on a local socket;
// a later start finds the lock taken, asks the first one over the socket to show its window, and
// ends. Commands without a window never take part.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    // `lockFile`: a file in a folder only this user can write. `serverName`: the local socket's
    // path (or, on Windows, the pipe's name).
    SingleInstance(QString lockFile, QString serverName, Logger& logger, QObject* parent = nullptr);
    ~SingleInstance() override;

    enum class Role { First, HandedOver, Alone };
    // First: this process holds the folder's window and answers later starts. HandedOver: another
    // process holds it and was asked to show itself; this one should end. Alone: the lock or the
    // socket could not be used, so this process runs as if it were the only one.
    Role claim();

signals:
    // A later start asked for the window.
    void showRequested();

private:
    bool askFirstToShow();
    void listen();

    Logger& m_logger;
    QLockFile m_lock;
    QString m_serverName;
    std::unique_ptr<QLocalServer> m_server;
};

} // namespace morvane
