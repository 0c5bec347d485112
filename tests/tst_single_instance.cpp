// A later start of the window hands over only to this user's window: a pipe of the expected name
// that another user made first is neither asked nor believed.

#include "app/single_instance.h"
#include "core/logger.h"
#include "platform/clock.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <sys/stat.h>
#include <unistd.h>

using namespace morvane;

class SingleInstanceTest : public QObject {
    Q_OBJECT

private slots:
    void handsOverOnlyToThisUsersWindow_data() {
        QTest::addColumn<int>("serverUid");
        QTest::addColumn<int>("role");
        QTest::newRow("this user's window") << 0 << int(SingleInstance::Role::HandedOver);
        QTest::newRow("another user's pipe") << 41003 << int(SingleInstance::Role::Alone);
    }
    void handsOverOnlyToThisUsersWindow() {
        QFETCH(int, serverUid);
        QFETCH(int, role);
        if (::geteuid() != 0)
            QSKIP("listens as another user (root's seteuid)");
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QCOMPARE(::chmod(QFile::encodeName(dir.path()).constData(), 0777),
                 0); // the other user's pipe goes here too
        const QString lockFile = dir.filePath(QStringLiteral("window.lock"));
        const QString name = dir.filePath(QStringLiteral("window.sock"));

        // The first window holds the lock; whoever listens on the name answers as a window does.
        QLockFile held(lockFile);
        QVERIFY(held.tryLock(0));
        QLocalServer server;
        if (serverUid != 0)
            QVERIFY(::seteuid(uid_t(serverUid)) == 0);
        const bool listening = server.listen(name);
        if (serverUid != 0)
            QVERIFY(::seteuid(0) == 0);
        QVERIFY2(listening, qPrintable(server.errorString()));
        connect(&server, &QLocalServer::newConnection, &server, [&server] {
            QLocalSocket* socket = server.nextPendingConnection();
            connect(socket, &QLocalSocket::readyRead, socket, [socket] {
                if (socket->canReadLine() && socket->readLine(64) == "show\n")
                    socket->write("shown\n");
            });
        });

        SystemClock clock;
        Logger logger(clock);
        logger.setCapture(true);
        // The later start blocks while it asks: the answering server runs on a thread of its own.
        QThread thread;
        server.moveToThread(&thread);
        thread.start();
        SingleInstance later(dir.filePath(QStringLiteral("window.lock")), name, logger);
        QCOMPARE(int(later.claim()), role);
        QMetaObject::invokeMethod(
            &server, [&server] { server.close(); }, Qt::BlockingQueuedConnection);
        thread.quit();
        thread.wait();
        if (role == int(SingleInstance::Role::Alone))
            QVERIFY(logger.captured().contains(
                QStringLiteral("APP INSTANCE: the window's pipe is held by another user")));
    }
};

QTEST_GUILESS_MAIN(SingleInstanceTest)
#include "tst_single_instance.moc"
