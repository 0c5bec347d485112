// The privileged service as the system runs it: its own process as root, clients connecting to
// its socket as different users (the socket's peer credentials are taken at connect time, so a
// connection made while this process's effective uid is another user's is that user's).

#include "app/cli.h"
#include "platform/linux/singbox_platform_linux.h"
#include "platform/service_protocol.h"
#include "services/singbox_document_guard.h"
#include "support/cli_fixture.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>
#include <unistd.h>

using namespace morvane;
using namespace morvane::test;

namespace {

// Plain numbers are enough: root may take a uid that has no account. They have to be nonzero,
// since RawClient reads 0 as "stay root", and different from each other, since the ownership tests
// set one user against the other.
constexpr uid_t kUserA = 41001;
constexpr uid_t kUserB = 41002;

// A connection to the service, made as `uid`, that sends one request at a time and reads its answer.
class RawClient {
public:
    // Only the effective uid changes, and only around the connect. The real uid stays root, which
    // is what lets the second seteuid(0) succeed. A failure here ends the whole run through
    // qFatal, because going on as the wrong user would make later results meaningless.
    RawClient(const QString& name, uid_t uid) {
        if (uid != 0 && ::seteuid(uid) != 0)
            qFatal("seteuid failed");
        socket.connectToServer(name);
        const bool connected = socket.waitForConnected(5000);
        // Goes back to root before the result is looked at. The rest of the process needs root
        // again, for chown, for reading root's files and for the next client's switch to another
        // uid.
        if (uid != 0 && ::seteuid(0) != 0)
            qFatal("seteuid back failed");
        if (!connected)
            qFatal("cannot connect to %s", qPrintable(name));
    }

    // Sends the line as it is and gives the answer (an event first is skipped).
    Json sendLine(const QByteArray& line) {
        socket.write(line + '\n');
        return nextReply();
    }
    // Fills in "version" and "id" only where the request has none, so a test can still send its
    // own. Ids count per connection: the first call of a new client carries id 1, the next id 2.
    Json call(Json request) {
        if (!request.contains("version"))
            request["version"] = 1;
        if (!request.contains("id"))
            request["id"] = ++lastId;
        // dump() without an indent gives a single line, with a newline inside a string escaped.
        // The '\n' that sendLine adds is therefore the one real newline, and the service sees
        // exactly one request.
        return sendLine(QByteArray::fromStdString(request.dump()));
    }
    Json op(const char* name) { return call(Json{{"op", name}}); }

    // Takes the next line from the buffer, reading more from the socket while no full line is
    // there, and passes over messages with an "event" member. When nothing arrives for 30 seconds
    // or the connection ends, the result is {"closed": true}, which has no "ok", so checks such as
    // value("ok", false) fail on it.
    Json nextReply() {
        while (true) {
            // One read may bring half a line or several lines. The loop goes on until a newline is
            // there, and the 30 seconds count anew for each read, not for the whole answer.
            while (!buffer.contains('\n')) {
                if (!socket.waitForReadyRead(30000))
                    return Json{{"closed", true}};
                buffer += socket.readAll();
            }
            const qsizetype newline = buffer.indexOf('\n');
            Json message = parseJson(buffer.left(newline));
            // Removes the line and its newline but keeps what follows. If an event and the answer
            // came in one read, the next pass finds the answer already in the buffer and does not
            // wait.
            buffer.remove(0, newline + 1);
            if (!message.contains("event"))
                return message;
        }
    }

    QLocalSocket socket;
    QByteArray buffer;
    int lastId = 0;
};

// JSON written with single quotes, which read more easily in a table.
QString dq(const char* text) {
    return QString::fromUtf8(text).replace(u'\'', u'"');
}
QByteArray dqb(const char* text) {
    return dq(text).toUtf8();
}

// Gives an empty string for a reply with "ok" true and the text of "error" otherwise, which lets
// tests compare the text or ask for isEmpty(). A reply without "ok" counts as not ok.
QString errorOf(const Json& reply) {
    return reply.value("ok", false) ? QString() : jsonText(reply.value("error", Json("")));
}

// A valid connect without "version" and "id": call() adds them, while the table of refusals sets
// them itself because it sends finished lines.
Json connectRequest() {
    Json map = {{"host", "sg1.example.test"},
                {"port", 443},
                {"uuid", "0f8e3c1a-5b7d-4e2f-9a6c-1d3b5f7e9a2c"},
                {"sni", "www.example.com"},
                {"public_key", kReality},
                {"short_id", "ab12"}};
    return {
        {"op", "connect"}, {"map", map}, {"host", "sg1.example.test"}, {"port", 443}, {"protocol", "vless"}};
}

// A valid block. The extra braces around address and port make "destinations" an array with one
// object in it. The addresses come from ranges reserved for documentation and private use.
Json blockRequest() {
    return {{"op", "block_apply"},
            {"rules",
             {{"tunnelInterface", "morvane0"},
              {"tunnelNetworks", {"172.19.0.1/30"}},
              {"destinations", {{{"address", "203.0.113.7"}, {"port", 443}}}},
              {"localNetworks", {"192.168.0.0/16"}}}}};
}

} // namespace

// Most tests here talk to one service process that initTestCase starts, and Qt Test runs the slots
// in the order they are declared. Each of them therefore has to leave the service without a
// tunnel, a block or a claim, or the next one is refused or finds a block in place that it did not
// ask for. The restart test runs services of its own, and the last three tests do not connect to
// any.
class VpnServiceTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    QProcess service;
    QString name;
    // Where the service puts sing-box's configuration, beneath the folder of its socket. The
    // service is not told this path, so it has to match the service's own choice: singboxes()
    // finds the processes by it.
    QString configPath;

    // The process ids of the sing-box processes running on this service's configuration. The
    // service has its own network namespace but shares the process ids with this test, so they can
    // be looked up in /proc from here.
    QList<qint64> singboxes() const { return LinuxSingboxPlatform::processesRunning(configPath); }

private slots:
    void initTestCase() {
        // A skip in initTestCase skips the tests of the class too. Without root neither the change
        // of uid in RawClient nor the network namespace would be possible.
        if (::geteuid() != 0)
            QSKIP("the service runs as root and its clients as other users");
        QVERIFY(dir.isValid());
        // QTemporaryDir makes its folder for the owner alone, and a client needs search permission
        // on each folder above the socket to connect. The flags add up to 0715: others may enter
        // and list, but not write.
        QVERIFY(QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                      QFileDevice::ExeOwner | QFileDevice::ExeGroup |
                                                      QFileDevice::ExeOther | QFileDevice::ReadOther));
        name = dir.filePath(QStringLiteral("run/service.sock"));
        configPath = dir.filePath(QStringLiteral("run/tunnel/sing-box-config.json"));
        const QString settings = dir.filePath(QStringLiteral("service.ini"));
        QFile file(settings);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(("[engine]\nsingbox_path=" + standin(QStringLiteral("sing-box")) + "\n").toUtf8());
        file.close();

        // In a network namespace of its own: its block (real nftables) changes nothing outside the test.
        // Its clients reach it through the socket's path all the same.
        service.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // With --net alone, unshare does not fork but turns into the service. The QProcess
        // therefore holds the service itself, and terminate() and kill() reach it directly.
        service.start(
            QStringLiteral("unshare"),
            {QStringLiteral("--net"), QStringLiteral("--"),
             qEnvironmentVariable("MORVANE_TEST_BINARY_DIR") + QStringLiteral("/src/morvane-vpn-service"),
             QStringLiteral("--name"), name, QStringLiteral("--config"), settings});
        QVERIFY2(service.waitForStarted(), qPrintable(service.errorString()));
        // waitForStarted only shows that unshare was started. The socket's file is the sign that
        // the service has come up, so the first client has to wait for it.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(name), 10000);
    }

    void cleanupTestCase() {
        // There is nothing to end when initTestCase skipped before it started the service.
        if (service.state() == QProcess::NotRunning)
            return;
        service.terminate();
        // terminate() sends SIGTERM, so this also checks that the service ends by itself within
        // ten seconds and takes its sing-box along.
        QVERIFY(service.waitForFinished(10000));
        QVERIFY(singboxes().isEmpty());
    }

    // Each row is one raw line and a piece of the error expected for it. The lines go out
    // unchanged, which is how text that is not JSON or lacks an id can be sent at all.
    void refusesWhatItCannotTrustAndKeepsServing_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("error");
        // Takes a valid connect and replaces one member, so the refusal can only come from that
        // member. "version" and "id" are set first and can be replaced in the same way.
        const auto connectWith = [](const char* key, Json value) {
            Json request = connectRequest();
            request["version"] = 1;
            request["id"] = 9;
            request[key] = std::move(value);
            return QByteArray::fromStdString(request.dump());
        };
        // The same for one member inside "rules". A key that blockRequest does not have, such as
        // "allow", is added instead of replaced.
        const auto rulesWith = [](const char* key, Json value) {
            Json request = blockRequest();
            request["version"] = 1;
            request["id"] = 9;
            request["rules"][key] = std::move(value);
            return QByteArray::fromStdString(request.dump());
        };
        QTest::newRow("not JSON") << QByteArray("connect please") << "request is not JSON";
        QTest::newRow("not an object") << QByteArray("[1,2]") << "request is not a JSON object";
        QTest::newRow("no id") << dqb("{'version':1,'op':'status'}") << "\"id\" must be";
        QTest::newRow("another version")
            << dqb("{'version':2,'id':1,'op':'status'}") << "unsupported protocol version";
        QTest::newRow("unknown op") << dqb("{'version':1,'id':1,'op':'run'}") << "unknown op \"run\"";
        QTest::newRow("unknown member")
            << dqb("{'version':1,'id':1,'op':'status','path':'/bin/sh'}") << "unknown member \"path\"";
        QTest::newRow("port 0") << connectWith("port", 0) << "\"port\" must be a port from 1 to 65535";
        // Together with port 0 this tests both edges of the range. Cut down to 16 bits, 65536
        // would turn into 0 and 65537 into a valid 1, so the number has to be checked before it is
        // narrowed.
        QTest::newRow("port 65536") << connectWith("port", 65536)
                                    << "\"port\" must be a port from 1 to 65535";
        QTest::newRow("port as text")
            << connectWith("port", "443") << "\"port\" must be a port from 1 to 65535";
        // Converted to an integer, 443.5 would become the valid port 443. The row expects the
        // fraction to be refused, not dropped.
        QTest::newRow("port with a fraction") << connectWith("port", 443.5) << "\"port\" must be a port";
        QTest::newRow("host with a command")
            << connectWith("host", "a.example; rm -rf /") << "\"host\" is neither";
        QTest::newRow("host with a scope") << connectWith("host", "fe80::1%eth0") << "\"host\" is neither";
        QTest::newRow("host too long")
            << connectWith("host", std::string(300, 'a')) << "\"host\" must be 1 to 253";
        QTest::newRow("map not an object") << connectWith("map", "x") << "\"map\" must be an object";
        // The newline is escaped on the wire, so the service receives one whole request and meets
        // the real newline only once it has parsed the string.
        QTest::newRow("protocol with a newline")
            << connectWith("protocol", "vless\nx") << "\"protocol\" must be";
        QTest::newRow("interface with a script")
            << rulesWith("tunnelInterface", "morvane0; flush ruleset") << "\"tunnelInterface\" must be";
        QTest::newRow("network with a script")
            << rulesWith("localNetworks", Json{"10.0.0.0 } accept"}) << "is not an IP address";
        // An IPv4 prefix goes up to 32, so 33 is the first length out of range. The braces around
        // the text make it an array with one entry, the form "localNetworks" and "tunnelNetworks"
        // have.
        QTest::newRow("network with no prefix")
            << rulesWith("tunnelNetworks", Json{"10.0.0.0/33"}) << "has no valid prefix length";
        QTest::newRow("destination with a scope")
            << rulesWith("destinations", Json{{{"address", "fe80::1%eth0"}, {"port", 443}}})
            << "is not an IP address";
        QTest::newRow("destination port 0")
            << rulesWith("destinations", Json{{{"address", "203.0.113.7"}, {"port", 0}}})
            << "\"port\" must be a port";
        QTest::newRow("unknown rule") << rulesWith("allow", true) << "unknown member \"allow\"";
        Json full = connectRequest();
        full["version"] = 1;
        full["id"] = 9;
        // A map with "inbounds" and "outbounds" is a complete sing-box document instead of the
        // fields of one server. This one has no tunnel but a proxy listening on all addresses.
        full["map"] = {{"inbounds", {{{"type", "mixed"}, {"listen", "0.0.0.0"}, {"listen_port", 7890}}}},
                       {"outbounds", Json::array({Json{{"type", "direct"}}})}};
        QTest::newRow("full document listening outside the tunnel")
            << QByteArray::fromStdString(full.dump()) << "is an inbound other than the tunnel";
    }
    void refusesWhatItCannotTrustAndKeepsServing() {
        QFETCH(QByteArray, line);
        QFETCH(QString, error);
        RawClient client(name, kUserA);
        const Json reply = client.sendLine(line);
        // Compares a part of the text, as the rows hold only the piece that matters. The whole
        // reply is printed on failure.
        QVERIFY2(errorOf(reply).contains(error), qPrintable(QString::fromStdString(reply.dump())));
        QVERIFY(singboxes().isEmpty());
        // The default is the opposite of what is expected, so an answer without "inPlace" fails
        // too. Other checks in this class choose their defaults in the same way.
        QCOMPARE(client.op("block_in_place").value("inPlace", true), false);
        // The same connection goes on being served.
        QCOMPARE(client.op("status").value("ok", false), true);
    }

    void aLineTooLongEndsOnlyItsConnection() {
        RawClient client(name, kUserA);
        // Ten bytes over the limit, before the newline is counted. The content does not matter, as
        // the length is refused before anything is said about the JSON.
        const Json reply = client.sendLine(QByteArray(ServiceProtocol::kMaxMessageBytes + 10, 'x'));
        QCOMPARE(errorOf(reply), QStringLiteral("request too long"));
        // Fails only if more bytes arrive while the connection is still open. Silence for five
        // seconds or a closed connection both pass.
        QVERIFY(!client.socket.waitForReadyRead(5000) ||
                client.socket.state() != QLocalSocket::ConnectedState || client.socket.bytesAvailable() == 0);
        RawClient next(name, kUserA);
        QCOMPARE(next.op("status").value("ok", false), true);
    }

    // One user cannot wear the service out: beyond its share, that user's connections are refused,
    // while another user is still served.
    void oneUsersConnectionsAreLimited() {
        // Held through pointers because a QLocalSocket can be neither copied nor moved. The vector
        // keeps the connections open until the test ends, and then closes them, since later tests
        // connect as kUserB again.
        std::vector<std::unique_ptr<RawClient>> many;
        for (int i = 0; i < 32; ++i) {
            many.push_back(std::make_unique<RawClient>(name, kUserB));
            // Waiting for an answer on each connection makes sure that the service has taken it up
            // before the next one is made. By the end of the loop 32 are open at once.
            QCOMPARE(many.back()->op("status").value("ok", false), true);
        }
        RawClient oneTooMany(name, kUserB);
        // The refusal comes without a request: the test sends nothing and just reads. The connect
        // itself still succeeds, so RawClient's constructor does not fail here.
        QCOMPARE(errorOf(oneTooMany.nextReply()), QStringLiteral("too many connections"));
        RawClient other(name, kUserA);
        QCOMPARE(other.op("status").value("ok", false), true);
    }

    void theTunnelAndTheBlockBelongToTheUserWhoStartedThem() {
        RawClient owner(name, kUserA);
        const Json connected = owner.call(connectRequest());
        QVERIFY2(connected.value("ok", false), qPrintable(QString::fromStdString(connected.dump())));
        QCOMPARE(owner.op("status").value("running", false), true);
        QCOMPARE(singboxes().size(), 1);
        // sing-box runs as root, on a configuration the user cannot read.
        struct stat info {};
        // Looks at the folder, not the file: with mode 0700 and root as its owner, nobody else can
        // reach what is inside, whatever the file's own mode is. The mask 07777 leaves the
        // permission bits and drops the file type.
        QCOMPARE(::stat(QFile::encodeName(QFileInfo(configPath).absolutePath()).constData(), &info), 0);
        QCOMPARE(info.st_mode & 07777, 0700u);
        QCOMPARE(info.st_uid, 0u);
        QVERIFY(::seteuid(kUserA) == 0);
        // The result is kept and checked only after the return to root. A failed QVERIFY leaves
        // the function at once, and here that would leave the process running as kUserA for the
        // tests that follow.
        const bool readable = QFile(configPath).open(QIODevice::ReadOnly);
        QVERIFY(::seteuid(0) == 0);
        QVERIFY(!readable);
        QVERIFY(errorOf(owner.call(blockRequest())).isEmpty());

        RawClient other(name, kUserB);
        const QString inUse = QStringLiteral("The VPN is in use by another user on this computer");
        QCOMPARE(errorOf(other.op("claim")), inUse);
        QCOMPARE(errorOf(other.call(connectRequest())), inUse);
        QCOMPARE(errorOf(other.call(blockRequest())), inUse);
        QCOMPARE(errorOf(other.op("block_remove")), inUse);
        QCOMPARE(other.op("status").value("running", true), false); // not this user's to read
        // The answer is ok although nothing is stopped. The next two checks show it: the owner
        // still sees the tunnel running, and there is still one sing-box.
        QCOMPARE(other.op("disconnect").value("ok", false), true);  // and not to stop
        QCOMPARE(owner.op("status").value("running", false), true);
        QCOMPARE(singboxes().size(), 1);

        // Its client gone (quit or killed alike: the connection ends), sing-box goes; the block
        // stays the user's until that user's client comes back.
        owner.socket.abort();
        QTRY_VERIFY_WITH_TIMEOUT(singboxes().isEmpty(), 10000);
        QCOMPARE(errorOf(other.call(connectRequest())), inUse);
        // A new connection with the owner's uid is accepted where kUserB was just refused, so the
        // block belongs to the user and not to the connection that asked for it.
        RawClient back(name, kUserA);
        QVERIFY(errorOf(back.op("claim")).isEmpty());
        QVERIFY(errorOf(back.op("release")).isEmpty());

        // The administrator may lift another user's block.
        RawClient root(name, 0);
        QVERIFY(errorOf(root.op("block_remove")).isEmpty());
        // The same claim was refused while the block stood. It works now because nothing of kUserA
        // is left, and the release after it frees the service for the tests that follow.
        QVERIFY(errorOf(other.op("claim")).isEmpty());
        QVERIFY(errorOf(other.op("release")).isEmpty());
    }

    // A service that ends takes its block with it here (its network namespace goes): started
    // again, it puts the block back, still its user's.
    void aWantedBlockIsPutBackWhenTheServiceStartsAgain() {
        QTemporaryDir own;
        QVERIFY(own.isValid());
        QCOMPARE(::chmod(QFile::encodeName(own.path()).constData(), 0755), 0);
        const QString socket = own.filePath(QStringLiteral("run/service.sock"));
        // Starts the service without --config, since this test asks for a block but no tunnel and
        // needs no engine set. It returns true once the process runs and the socket's file is
        // there.
        const auto start = [&](QProcess& process) {
            process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            process.start(QStringLiteral("unshare"), {QStringLiteral("--net"), QStringLiteral("--"),
                                                      qEnvironmentVariable("MORVANE_TEST_BINARY_DIR") +
                                                          QStringLiteral("/src/morvane-vpn-service"),
                                                      QStringLiteral("--name"), socket});
            return process.waitForStarted() && QTest::qWaitFor([&] { return QFile::exists(socket); }, 10000);
        };
        {
            QProcess first;
            QVERIFY(start(first));
            RawClient owner(socket, kUserA);
            QVERIFY(errorOf(owner.call(blockRequest())).isEmpty());
            QCOMPARE(owner.op("block_in_place").value("inPlace", false), true);
            // SIGKILL leaves the service no chance to save anything on its way out. What the
            // second service puts back must have been stored by then.
            first.kill(); // and its namespace with the table
            QVERIFY(first.waitForFinished(10000));
        }
        // A killed service leaves its socket's file behind. start() waits for that file, so with
        // the old one still there it would return before the second service listens.
        QFile::remove(socket);
        QProcess second;
        QVERIFY(start(second));
        RawClient other(socket, kUserB);
        // Asked again and again for up to ten seconds, as the block may come back a little after
        // the socket. Another user may ask whether a block is in place, but the next check shows
        // that this user cannot remove it.
        QVERIFY(QTest::qWaitFor([&] { return other.op("block_in_place").value("inPlace", false); }, 10000));
        QCOMPARE(errorOf(other.op("block_remove")),
                 QStringLiteral("The VPN is in use by another user on this computer"));
        RawClient owner(socket, kUserA);
        QVERIFY(errorOf(owner.op("block_remove")).isEmpty());
        QCOMPARE(owner.op("block_in_place").value("inPlace", true), false);
        second.terminate();
        QVERIFY(second.waitForFinished(10000));
    }

    // Here the two clients have the same uid, so what separates them is the connection: the claim
    // belongs to the first one until it releases it. The test compares only the start of the
    // message because the process id after it differs from run to run.
    void aSecondClientOfTheSameUserIsToldWhoHoldsTheTunnel() {
        RawClient first(name, kUserA);
        QVERIFY(errorOf(first.op("claim")).isEmpty());
        RawClient second(name, kUserA);
        QVERIFY(errorOf(second.op("claim")).startsWith(QStringLiteral("Another Morvane VPN (process ")));
        QVERIFY(errorOf(first.op("release")).isEmpty());
        QVERIFY(errorOf(second.op("claim")).isEmpty());
        QVERIFY(errorOf(second.op("release")).isEmpty());
    }

    // The command line as an ordinary user (a uid without an account): its connect runs through
    // the service, sing-box runs as root, and killing the client leaves no sing-box.
    void anOrdinaryUsersConnectRunsThroughTheService() {
        TunnelService backend(dir.filePath(QStringLiteral("user.ini")));
        backend.throughTheService(name);
        const QString home = dir.filePath(QStringLiteral("user-home"));
        QVERIFY(QDir().mkpath(home + QStringLiteral("/runtime")));
        // The folders were made by root, and the client has to write in them as kUserA. Mode 0700
        // is what a runtime folder is expected to have.
        for (const QString& path : {home, home + QStringLiteral("/runtime")}) {
            QVERIFY(::chown(QFile::encodeName(path).constData(), kUserA, kUserA) == 0);
            QVERIFY(::chmod(QFile::encodeName(path).constData(), 0700) == 0);
        }

        QProcess client;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // A uid without an account has no home folder to look up, so both paths are given through
        // the environment.
        environment.insert(QStringLiteral("HOME"), home);
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/runtime"));
        environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS")); // root's session is not this user's
        client.setProcessEnvironment(environment);
        client.setProcessChannelMode(QProcess::MergedChannels);
        // Unlike RawClient, setpriv changes the real uid and the group as well and drops root's
        // extra groups, so the client keeps no rights of root. It then turns into the client,
        // which makes client.kill() below hit the client itself.
        client.start(QStringLiteral("setpriv"),
                     {QStringLiteral("--reuid=%1").arg(kUserA), QStringLiteral("--regid=%1").arg(kUserA),
                      QStringLiteral("--clear-groups"), QStringLiteral("--"),
                      qEnvironmentVariable("MORVANE_CLIENT_BINARY"), QStringLiteral("--config"),
                      backend.configFile, QStringLiteral("--data-dir"), home + QStringLiteral("/data"),
                      QStringLiteral("connect"), QStringLiteral("7")});
        QString output;
        // Also stops waiting when the client has ended, so a failed connect does not take the full
        // 30 seconds. For that reason `connected` alone proves nothing, and the next check looks
        // for the text again.
        const bool connected = QTest::qWaitFor(
            [&] {
                output += QString::fromUtf8(client.readAll());
                return output.contains(QStringLiteral("Connected via Main")) ||
                       client.state() == QProcess::NotRunning;
            },
            30000);
        QVERIFY2(connected && output.contains(QStringLiteral("Connected via Main")), qPrintable(output));
        const QList<qint64> running = singboxes();
        QCOMPARE(running.size(), 1);
        struct stat info {};
        // The owner of a process's folder in /proc is the user the process runs as, here 0 for
        // root.
        QCOMPARE(::stat(QFile::encodeName(QStringLiteral("/proc/%1").arg(running[0])).constData(), &info), 0);
        QCOMPARE(info.st_uid, 0u); // the service's, not the user's

        // SIGKILL keeps the client from disconnecting by itself. Only the end of its connection
        // can tell the service to stop sing-box, which is why the test then waits for it.
        client.kill();
        QVERIFY(client.waitForFinished(10000));
        QTRY_VERIFY_WITH_TIMEOUT(singboxes().isEmpty(), 10000);
    }

    // No service where the client looks for it: the user is told so, and how to start it.
    void aClientWithoutItsServiceSaysHowToStartIt() {
        // The settings name a socket in the folder "none", which is not created, so the connect
        // has to fail. The exit code is checked as well as the text, since scripts depend on it.
        const QString config = dir.filePath(QStringLiteral("no-service.ini"));
        QFile file(config);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(("[service]\nname=" + dir.filePath(QStringLiteral("none/service.sock")) + "\n").toUtf8());
        file.close();
        const ProgramRun run =
            runToEnd(qEnvironmentVariable("MORVANE_CLIENT_BINARY"),
                     {QStringLiteral("--config"), config, QStringLiteral("--data-dir"),
                      dir.filePath(QStringLiteral("no-service-data")), QStringLiteral("unblock")});
        QVERIFY(run.ended);
        QCOMPARE(run.exitCode, CommandLineClient::kBlockNotLifted);
        QCOMPARE(run.err.trimmed(),
                 QStringLiteral(
                     "Could not lift the block: The Morvane VPN service is not installed or not running. "
                     "Start it with \"sudo systemctl start morvane-vpn-service\", or install Morvane VPN "
                     "again."));
    }

    // A full document from the backend runs as root: what reaches beyond the tunnel is removed
    // (when it only serves the user's eyes) or refuses the document.
    void fullDocumentsKeepToTheTunnel_data() {
        QTest::addColumn<QString>("document");
        QTest::addColumn<QString>("refusal"); // empty: runs, as `expected`
        QTest::addColumn<QString>("expected");
        const QString tun = dq("'inbounds':[{'type':'tun','interface_name':'morvane0'}]");
        const QString out = dq("'outbounds':[{'type':'vless','server':'a.example','server_port':443}]");
        // Puts `extra` directly after the outbounds, so it has to be empty or begin with a comma.
        const auto doc = [&](const QString& extra) { return u'{' + tun + u',' + out + extra + u'}'; };
        QTest::newRow("plain") << doc({}) << QString() << doc({});
        // Only "output" goes, while "level" stays. The next row loses its "experimental" member as
        // a whole.
        QTest::newRow("log file removed") << doc(dq(",'log':{'level':'info','output':'/etc/passwd'}"))
                                          << QString() << doc(dq(",'log':{'level':'info'}"));
        QTest::newRow("experimental removed")
            << doc(dq(",'experimental':{'clash_api':{'external_controller':'0.0.0.0:9090','external_ui':'/"
                      "'},'cache_file':{'enabled':true,'path':'/etc/x'}}"))
            << QString() << doc({});
        // This "path" is part of a URL, not a file, so the document must pass unchanged. The hosts
        // row at the end has a member of the same name that does name a file and is refused: the
        // place decides, not the name.
        QTest::newRow("transport path kept") << dq("{'inbounds':[{'type':'tun'}],'outbounds':[{'type':'vless'"
                                                   ",'transport':{'type':'ws','path':'/ws'}}]}")
                                             << QString()
                                             << dq("{'inbounds':[{'type':'tun'}],'outbounds':[{'type':'vless'"
                                                   ",'transport':{'type':'ws','path':'/ws'}}]}");
        QTest::newRow("listening inbound")
            << dq("{'inbounds':[{'type':'tun'},{'type':'socks','listen':'::','listen_port':1080}],'outbounds'"
                  ":[]}")
            << QStringLiteral("inbounds[1] is an inbound other than the tunnel") << QString();
        QTest::newRow("remote rule set")
            << doc(dq(",'route':{'rule_set':[{'type':'remote','url':'https://x.example/r.srs'}]}"))
            << QStringLiteral("route.rule_set[0] is read from a file or downloaded") << QString();
        QTest::newRow("local rule set")
            << doc(dq(",'route':{'rule_set':[{'type':'local','path':'/root/r.srs'}]}"))
            << QStringLiteral("route.rule_set[0] is read from a file or downloaded") << QString();
        QTest::newRow("certificate file")
            << dq("{'inbounds':[{'type':'tun'}],'outbounds':[{'type':'trojan','tls':{'certificate_path':'/"
                  "root/.ssh/id_rsa'}}]}")
            << QStringLiteral("outbounds[0].tls.certificate_path names a file") << QString();
        QTest::newRow("tor program")
            << dq("{'inbounds':[{'type':'tun'}],'outbounds':[{'type':'tor','executable_path':'/tmp/x'}]}")
            << QStringLiteral("outbounds[0] runs a program or keeps state on disk") << QString();
        // Refused although it listens on a loopback address, because it is still a listener
        // besides the tunnel.
        QTest::newRow("services") << doc(dq(",'services':[{'type':'resolved','listen':'127.0.0.53'}]"))
                                  << QStringLiteral("services starts listeners outside the tunnel")
                                  << QString();
        QTest::newRow("hosts file") << doc(dq(",'dns':{'servers':[{'type':'hosts','path':['/etc/shadow']}]}"))
                                    << QStringLiteral("dns.servers[0].path names a file") << QString();
    }
    void fullDocumentsKeepToTheTunnel() {
        QFETCH(QString, document);
        QFETCH(QString, refusal);
        QFETCH(QString, expected);
        try {
            // checked() either returns the document to run or throws an Error. Coming back
            // normally is a failure for a row with a refusal, and throwing is one for a row
            // without. The results are compared as parsed JSON, so spacing in the texts has no
            // effect.
            const Json result = SingboxDocumentGuard::checked(parseJson(document));
            QVERIFY2(refusal.isEmpty(), "the document was not refused");
            QVERIFY2(result == parseJson(expected), result.dump().c_str());
        } catch (const Error& e) {
            QVERIFY2(!refusal.isEmpty(), qPrintable(e.message()));
            QVERIFY2(e.message().contains(refusal), qPrintable(e.message()));
        }
    }

    // Root runs sing-box only from a file that nobody else can change, in folders nobody else can write.
    void singboxOnlyFromWhereOnlyRootWrites() {
        // Not under /tmp, which everybody may write.
        QTemporaryDir tree(qEnvironmentVariable("MORVANE_TEST_BINARY_DIR") + QStringLiteral("/trust-XXXXXX"));
        QVERIFY(tree.isValid());
        ::chmod(QFile::encodeName(tree.path()).constData(), 0755);
        const auto make = [&](const QString& relative, mode_t mode, uid_t owner = 0) {
            const QString path = tree.filePath(relative);
            QDir().mkpath(QFileInfo(path).absolutePath());
            QFile::copy(standin(QStringLiteral("sing-box")), path);
            ::chmod(QFile::encodeName(path).constData(), mode);
            if (::chown(QFile::encodeName(path).constData(), owner, 0) != 0)
                qFatal("chown failed");
            return path;
        };
        QCOMPARE(LinuxSingboxPlatform::untrustedReason(make(QStringLiteral("ok/sing-box"), 0755)), QString());
        // The write bit for the group is enough to be refused, even though the group here is
        // root's.
        QVERIFY(LinuxSingboxPlatform::untrustedReason(make(QStringLiteral("gw/sing-box"), 0775))
                    .endsWith(QStringLiteral("can be changed by other users")));
        // The mode is the same as in the accepted case. The owner alone makes the difference,
        // since an owner can change the file or its mode at will.
        QVERIFY(LinuxSingboxPlatform::untrustedReason(make(QStringLiteral("user/sing-box"), 0755, kUserA))
                    .endsWith(QStringLiteral("belongs to another user")));
        // The file is as good as the accepted one, and only its folder is opened afterwards. The
        // sticky bit in 01777, as on /tmp, does not make the folder acceptable.
        const QString open = make(QStringLiteral("open/sing-box"), 0755);
        ::chmod(QFile::encodeName(tree.filePath(QStringLiteral("open"))).constData(), 01777);
        QVERIFY(LinuxSingboxPlatform::untrustedReason(open).endsWith(
            QStringLiteral("can be changed by other users")));
        // A link in a trusted folder to a file in an open one is judged by where it leads.
        const QString link = tree.filePath(QStringLiteral("ok/linked"));
        QVERIFY(QFile::link(open, link));
        QVERIFY(!LinuxSingboxPlatform::untrustedReason(link).isEmpty());
    }
};

QTEST_GUILESS_MAIN(VpnServiceTest)
#include "tst_vpn_service.moc"
