// Desktop notices through the freedesktop notification service, over a real bus: a private
// dbus-daemon started by the test, with a stand-in notification service on a connection of its
// own (the messages go through the daemon as they do on a desktop).
#include "core/logger.h"
#include "platform/linux/freedesktop_notifier.h"
#include "support/doubles.h"
#include "support/fake_clock.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace morvane;
using namespace morvane::test;

namespace {

struct ImageData {
    int width = 0, height = 0, rowStride = 0;
    bool hasAlpha = false;
    int bitsPerSample = 0, channels = 0;
    QByteArray pixels;
};

const QDBusArgument& operator>>(const QDBusArgument& argument, ImageData& image) {
    argument.beginStructure();
    argument >> image.width >> image.height >> image.rowStride >> image.hasAlpha >> image.bitsPerSample >>
        image.channels >> image.pixels;
    argument.endStructure();
    return argument;
}

// What one Notify call carried.
struct Received {
    QString appName;
    uint replacesId = 0;
    QString icon;
    QString summary;
    QString body;
    QStringList actions;
    QString desktopEntry;
    ImageData image;
    int timeout = 0;
};

// The notification service of a desktop, as far as a client sees it.
class StandInNotifications : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    QStringList capabilities{QStringLiteral("body"), QStringLiteral("body-markup")};
    bool refuse = false; // answer Notify with an error
    QList<Received> received;

public slots:
    Q_SCRIPTABLE QStringList GetCapabilities() { return capabilities; }
    Q_SCRIPTABLE uint Notify(const QString& appName, uint replacesId, const QString& icon,
                             const QString& summary, const QString& body, const QStringList& actions,
                             const QVariantMap& hints, int timeout) {
        Received r{appName,
                   replacesId,
                   icon,
                   summary,
                   body,
                   actions,
                   hints.value(QStringLiteral("desktop-entry")).toString(),
                   {},
                   timeout};
        const QVariant image = hints.value(QStringLiteral("image-data"));
        if (image.canConvert<QDBusArgument>())
            image.value<QDBusArgument>() >> r.image;
        received.append(r);
        if (refuse) {
            sendErrorReply(QDBusError::Failed, QStringLiteral("not now"));
            return 0;
        }
        return replacesId ? replacesId : uint(100 + received.size());
    }
};

// A session bus of the test's own: nothing on the machine's desktop sees these notices, and no
// notification daemon can be started on it by activation.
class PrivateBus {
public:
    PrivateBus() {
        QFile config(m_dir.filePath(QStringLiteral("bus.conf")));
        config.open(QIODevice::WriteOnly);
        config.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN\" "
                     "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                     "<busconfig><type>session</type><listen>unix:dir=" +
                     QFile::encodeName(m_dir.path()) +
                     "</listen><policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                     "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
        config.close();
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--config-file=") + config.fileName(), QStringLiteral("--nofork"),
                        QStringLiteral("--print-address=1")});
        if (m_daemon.waitForStarted() && m_daemon.waitForReadyRead(10000))
            address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    }
    ~PrivateBus() {
        for (const QString& name : m_names)
            QDBusConnection::disconnectFromBus(name);
        m_daemon.terminate();
        m_daemon.waitForFinished();
    }
    QDBusConnection connect(const QString& name) {
        m_names.append(name);
        return QDBusConnection::connectToBus(address, name);
    }

    QString address;

private:
    QTemporaryDir m_dir;
    QProcess m_daemon;
    QStringList m_names;
};

QImage logo() {
    QImage image(64, 64, QImage::Format_ARGB32);
    image.fill(QColor(5, 139, 255));
    return image;
}

} // namespace

class DesktopNotifierTest : public QObject {
    Q_OBJECT

    std::unique_ptr<PrivateBus> bus;
    std::unique_ptr<StandInNotifications> service;
    FakeClock clock;
    std::unique_ptr<Logger> logger;
    std::unique_ptr<FreedesktopNotifier> notifier;
    FakeDesktopNotifier fallback;

    // The stand-in takes the service's name on a connection of its own.
    bool startService() {
        QDBusConnection connection = bus->connect(QStringLiteral("service"));
        return connection.registerObject(FreedesktopNotifier::kPath, service.get(),
                                         QDBusConnection::ExportScriptableSlots) &&
               connection.registerService(FreedesktopNotifier::kService);
    }
    // Shows one notice and waits until the notifier has dealt with it.
    bool notify(const QString& title, const QString& text) {
        QSignalSpy delivered(notifier.get(), &FreedesktopNotifier::delivered);
        notifier->show(title, text);
        return delivered.wait(10000);
    }

private slots:
    void init() {
        bus = std::make_unique<PrivateBus>();
        QVERIFY2(!bus->address.isEmpty(), "dbus-daemon did not start");
        service = std::make_unique<StandInNotifications>();
        logger = std::make_unique<Logger>(clock);
        logger->setCapture(true);
        notifier = std::make_unique<FreedesktopNotifier>(
            bus->connect(QStringLiteral("client")),
            NotifierIdentity{QStringLiteral("Morvane VPN"), QStringLiteral("com.morvanevpn.Client"),
                             QStringLiteral("com.morvanevpn.Client"), logo()},
            *logger);
        notifier->setFallback(&fallback);
        fallback.shown.clear();
    }
    void cleanup() {
        notifier.reset();
        bus.reset();
        service.reset();
    }

    // A notice reaches the service with the app's name and icon (by name, and as pixels for a
    // client that is not installed), for the service's own time on screen; the next one replaces
    // it rather than piling up.
    void noticesReachTheServiceAndReplaceEachOther() {
        QVERIFY(startService());
        QVERIFY(notify(QStringLiteral("Connected"), QStringLiteral("Your traffic now goes through SG 1.")));
        QVERIFY(notify(QStringLiteral("Connection lost"), QStringLiteral("The network is gone.")));

        QCOMPARE(service->received.size(), 2);
        const Received& first = service->received.at(0);
        QCOMPARE(first.appName, QStringLiteral("Morvane VPN"));
        QCOMPARE(first.replacesId, 0u);
        QCOMPARE(first.icon, QStringLiteral("com.morvanevpn.Client"));
        QCOMPARE(first.summary, QStringLiteral("Connected"));
        QCOMPARE(first.body, QStringLiteral("Your traffic now goes through SG 1."));
        QVERIFY(first.actions.isEmpty());
        QCOMPARE(first.desktopEntry, QStringLiteral("com.morvanevpn.Client"));
        QCOMPARE(first.timeout, -1);
        QCOMPARE(first.image.width, 64);
        QCOMPARE(first.image.height, 64);
        QCOMPARE(first.image.channels, 4);
        QVERIFY(first.image.hasAlpha);
        QCOMPARE(first.image.bitsPerSample, 8);
        QCOMPARE(first.image.rowStride, 64 * 4);
        QCOMPARE(first.image.pixels.size(), 64 * 64 * 4);
        QCOMPARE(first.image.pixels.left(4), QByteArray("\x05\x8b\xff\xff", 4)); // RGBA, in that order

        QCOMPARE(service->received.at(1).replacesId, 101u); // the id the first one was given
        QCOMPARE(service->received.at(1).summary, QStringLiteral("Connection lost"));
        QVERIFY(fallback.shown.isEmpty());
    }

    // The body is markup where the service says it reads markup: a server's name shows as written.
    void theBodyShowsAsWritten_data() {
        QTest::addColumn<QStringList>("capabilities");
        QTest::addColumn<QString>("body");
        QTest::newRow("markup") << QStringList{QStringLiteral("body"), QStringLiteral("body-markup")}
                                << QStringLiteral(
                                       "Your traffic now goes through R&amp;D &lt;b&gt;1&lt;/b&gt;.");
        QTest::newRow("plain") << QStringList{QStringLiteral("body")}
                               << QStringLiteral("Your traffic now goes through R&D <b>1</b>.");
    }
    void theBodyShowsAsWritten() {
        QFETCH(QStringList, capabilities);
        QFETCH(QString, body);
        service->capabilities = capabilities;
        QVERIFY(startService());
        QVERIFY(notify(QStringLiteral("Connected"),
                       QStringLiteral("Your traffic now goes through R&D <b>1</b>.")));
        QCOMPARE(service->received.size(), 1);
        QCOMPARE(service->received.first().body, body);
        QCOMPARE(service->received.first().summary, QStringLiteral("Connected"));
    }

    // Without a service on the bus, or with one that refuses, the notice goes to the fallback and
    // the log says why; once a service takes notices again they go there, and a refused notice is
    // not replaced by id.
    void aNoticeNobodyTakesGoesToTheFallback() {
        QVERIFY(notify(QStringLiteral("Connected"), QStringLiteral("Up.")));
        QCOMPARE(fallback.shown, QStringList{QStringLiteral("Connected: Up.")});
        const QStringList errors = logger->captured().filter(QStringLiteral("DESKTOP NOTICE ERROR: "));
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors.first().contains(QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown")),
                 qPrintable(errors.first()));

        QVERIFY(startService());
        QVERIFY(notify(QStringLiteral("Connection lost"), QStringLiteral("Down.")));
        QCOMPARE(service->received.size(), 1);
        QCOMPARE(fallback.shown.size(), 1);

        service->refuse = true;
        QVERIFY(notify(QStringLiteral("Connected"), QStringLiteral("Up again.")));
        QCOMPARE(fallback.shown.last(), QStringLiteral("Connected: Up again."));
        service->refuse = false;
        QVERIFY(notify(QStringLiteral("Could not reconnect"), QStringLiteral("Given up.")));
        QCOMPARE(service->received.size(), 3);
        QCOMPARE(service->received.last().replacesId, 0u);
        QCOMPARE(fallback.shown.size(), 2);
    }

    // Notices shown in a burst arrive in order, each replacing the one before.
    void aBurstArrivesInOrder() {
        QVERIFY(startService());
        QSignalSpy delivered(notifier.get(), &FreedesktopNotifier::delivered);
        for (const char* title : {"One", "Two", "Three"})
            notifier->show(QString::fromLatin1(title), QStringLiteral("text"));
        QTRY_COMPARE_WITH_TIMEOUT(delivered.size(), 3, 10000);
        QCOMPARE(service->received.size(), 3);
        QStringList titles;
        for (const Received& r : service->received)
            titles << r.summary;
        QCOMPARE(titles,
                 (QStringList{QStringLiteral("One"), QStringLiteral("Two"), QStringLiteral("Three")}));
        QCOMPARE(service->received.at(2).replacesId, 101u);
    }
};

QTEST_GUILESS_MAIN(DesktopNotifierTest)
#include "tst_desktop_notifier.moc"
