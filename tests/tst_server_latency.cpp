/*
 * Checks how a server's latency is measured: which host and port are tried, how three timed
 * attempts become one text, and how many measurements run at once. Most tests use a scripted
 * connector and a virtual clock, so they start a measurement, advance the clock and then compare
 * the result, the connection requests and the log line. The loopback tests use real sockets with
 * the same virtual clock and so need a loop that moves only the pauses along. Scripts have to be
 * in place before a measurement starts, because its first attempt begins at once.
 */
#include "core/logger.h"
#include "models/vpn_server.h"
#include "platform/tcp_connector.h"
#include "services/server_latency_service.h"
#include "support/fake_clock.h"
#include "support/fake_tcp_connector.h"
#include "support/test_support.h"

#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

using namespace morvane;
using namespace morvane::test;
using Outcome = FakeTcpConnector::Outcome;

// Lets a whole server be a column of test data; the targets test fetches one per row.
Q_DECLARE_METATYPE(VpnServer)

namespace {

// A lower priority number is tried first, and an inactive endpoint is never a target however low
// its number.
VpnEndpoint endpoint(const QString& host, qint64 port, qint64 priority, bool active = true) {
    VpnEndpoint e;
    e.host = host;
    e.port = port;
    e.priorityOrder = priority;
    e.isActive = active;
    return e;
}

// The name is always "Tokyo", which the expected log lines below rely on. Host, address and ports
// default to empty, so a test that gives only endpoints has no fallback to the server's own
// fields.
VpnServer server(QList<VpnEndpoint> endpoints, const QString& host = {}, const QString& ip = {},
                 QList<qint64> ports = {}) {
    VpnServer s;
    s.serverName = QStringLiteral("Tokyo");
    s.endpoints = std::move(endpoints);
    s.host = host;
    s.ip = ip;
    s.ports = std::move(ports);
    return s;
}

// "80,x,-": connect after 80 ms, fail at once, never answer.
QList<Outcome> outcomes(const QString& script) {
    // One outcome per attempt, in order. A step that is neither "x" nor "-" is taken as
    // milliseconds, and toInt gives 0 for text that is no number, so a mistyped step connects at
    // once.
    QList<Outcome> list;
    for (const QString& step : script.split(QLatin1Char(','))) {
        if (step == QLatin1String("x"))
            list.append(Outcome::failAfter(0ms));
        else if (step == QLatin1String("-"))
            list.append(Outcome::silent());
        else
            list.append(Outcome::connectAfter(milliseconds(step.toInt())));
    }
    return list;
}

} // namespace

class ServerLatencyTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeClock> clock;
    // The logger and the connector take the clock, and the service takes all three. Members are
    // destroyed in reverse order of declaration, so the clock has to stay first and the service
    // last.
    std::unique_ptr<Logger> logger;
    std::unique_ptr<FakeTcpConnector> scripted;
    std::unique_ptr<ServerLatencyService> latency;

    QStringList pingLines() const { return logger->capturedStartingWith(QStringLiteral("SERVER PING: ")); }

    // Real connections take real time while the virtual clock stands still; the pauses between
    // attempts are the only timers that the test moves past.
    QString measureDriving(ServerLatencyService& service, const VpnServer& target) {
        auto pending = start(service.measure(target));
        // Each round waits until the measurement is done or the clock's next timer is the pause
        // between attempts, then moves the clock by that pause. While a connection is still being
        // made the next timer is a different one, and moving the clock then could cut a real
        // attempt short.
        while (!pending->done) {
            const bool progressed = QTest::qWaitFor(
                [&] {
                    return pending->done || clock->nextDelay() == ServerLatencyService::pauseBetweenAttempts;
                },
                5000);
            // The limit is 5 seconds of real time for one step. The returned text matches no
            // expected result, so a measurement that hangs turns into a failed comparison and not
            // an endless loop.
            if (!progressed)
                return QStringLiteral("<stuck>");
            // The wait may have ended because the measurement finished, and then no pause is left
            // to skip.
            if (!pending->done)
                clock->advance(ServerLatencyService::pauseBetweenAttempts);
        }
        return pending->value.value_or(QString());
    }

private slots:
    void init() {
        clock = std::make_unique<FakeClock>();
        logger = std::make_unique<Logger>(*clock);
        logger->setCapture(true);
        scripted = std::make_unique<FakeTcpConnector>(*clock);
        // Hosts without a script of their own connect after 10 ms, which gives the "best 10ms"
        // expected in targets.
        scripted->setDefault(Outcome::connectAfter(10ms));
        latency = std::make_unique<ServerLatencyService>(*scripted, *clock, *logger);
    }

    void targets_data() {
        QTest::addColumn<VpnServer>("target");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");

        // It stands second in the list but has the lower priority, so list order alone would pick
        // the wrong endpoint. The spaces around the host must be gone from both the request and
        // the log.
        VpnEndpoint trojan = endpoint(QStringLiteral(" a.example "), 2053, 1);
        trojan.protocol = QStringLiteral("trojan");
        QTest::newRow("lowest priority active endpoint, any protocol")
            << server({endpoint(QStringLiteral("b.example"), 8443, 2), trojan}) << "a.example" << 2053;
        // Both skipped endpoints have lower numbers than the one expected, 0 and 1 against 5, so
        // the row fails if either skip is lost.
        QTest::newRow("inactive and blank endpoints skipped")
            << server({endpoint(QStringLiteral("x.example"), 1, 0, false),
                       endpoint(QStringLiteral("  "), 2, 1), endpoint(QStringLiteral("c.example"), 7000, 5)})
            << "c.example" << 7000;
        QTest::newRow("equal priorities keep catalogue order")
            << server({endpoint(QStringLiteral("first.example"), 1001, 3),
                       endpoint(QStringLiteral("second.example"), 1002, 3)})
            << "first.example" << 1001;
        // With no active endpoint the server's own host is used. The port is the first in the
        // list, 8443, and not the smallest.
        QTest::newRow("server host and its first port")
            << server({endpoint(QStringLiteral("x.example"), 1, 0, false)}, QStringLiteral(" srv.example "),
                      QStringLiteral("192.0.2.1"), {8443, 443})
            << "srv.example" << 8443;
        QTest::newRow("ip when the host is blank, port 443 without ports")
            << server({endpoint(QString(), 9, 0, false)}, QStringLiteral("  "),
                      QStringLiteral(" 198.51.100.7 "))
            << "198.51.100.7" << 443;
        // The empty host and port 0 are not a target; they tell the test to expect no attempt at
        // all.
        QTest::newRow("nothing to measure") << server({}, QString(), QStringLiteral(" ")) << QString() << 0;
    }
    void targets() {
        QFETCH(VpnServer, target);
        QFETCH(QString, host);
        QFETCH(int, port);

        auto pending = start(latency->measure(target));
        // More than enough virtual time: even three attempts that time out take 3,840 ms in all.
        clock->advance(10s);
        QVERIFY(pending->wait());

        // With no host there is no request and no log line, yet the text is the same as for a
        // server that failed.
        if (host.isEmpty()) {
            QCOMPARE(*pending->value, QStringLiteral("-- ms"));
            QVERIFY(scripted->requests().isEmpty());
            QVERIFY(logger->captured().isEmpty());
            return;
        }
        const QPair<QString, quint16> expected{host, quint16(port)};
        // Three requests even though the first one connects: the measurement goes on after a
        // success in search of a better time.
        QCOMPARE(scripted->requests(), (QList<QPair<QString, quint16>>{expected, expected, expected}));
        QCOMPARE(pingLines(),
                 QStringList{QStringLiteral("SERVER PING: Tokyo %1:%2 best 10ms").arg(host).arg(port)});
    }

    // Best of three attempts; failures and time-outs only drop out.
    void bestOfThree_data() {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("logged");
        QTest::newRow("smallest wins") << "80,45,60"
                                       << "45 ms"
                                       << "best 45ms";
        QTest::newRow("failures drop out") << "x,70,x"
                                           << "70 ms"
                                           << "best 70ms";
        QTest::newRow("time-outs drop out") << "-,30,-"
                                            << "30 ms"
                                            << "best 30ms";
        // The limit is inclusive: 1,200 ms still counts, while 1,201 ms in the next row does not.
        QTest::newRow("at the limit still counts") << "1200,x,x"
                                                   << "1200 ms"
                                                   << "best 1200ms";
        QTest::newRow("too slow is a time-out") << "1300,1201,1250"
                                                << "-- ms"
                                                << "failed";
        QTest::newRow("three failures") << "x,x,x"
                                        << "-- ms"
                                        << "failed";
    }
    void bestOfThree() {
        QFETCH(QString, script);
        QFETCH(QString, text);
        QFETCH(QString, logged);
        scripted->script(QStringLiteral("t.example"), 443, outcomes(script));

        // The server has this endpoint only, so all three steps of the script go to one target,
        // one per attempt.
        auto pending = start(latency->measure(server({endpoint(QStringLiteral("t.example"), 443, 1)})));
        clock->advance(10s);
        QVERIFY(pending->wait());
        QCOMPARE(*pending->value, text);
        QCOMPARE(pingLines(), QStringList{QStringLiteral("SERVER PING: Tokyo t.example:443 ") + logged});
    }

    // Names and hosts come from the backend: a "%1" of their own is text, not a marker.
    void outsideTextIsLoggedAsItIs() {
        // The markers differ on purpose: if the log line were filled in one argument at a time,
        // the "%1" in the name or the "%3" in the host could be replaced by a later argument.
        scripted->script(QStringLiteral("edge%3.example"), 443, outcomes(QStringLiteral("x,x,x")));
        VpnServer named = server({endpoint(QStringLiteral("edge%3.example"), 443, 1)});
        named.serverName = QStringLiteral("Edge %1 Node");
        auto pending = start(latency->measure(named));
        clock->advance(10s);
        QVERIFY(pending->wait());
        QCOMPARE(pingLines(),
                 QStringList{QStringLiteral("SERVER PING: Edge %1 Node edge%3.example:443 failed")});
    }

    // Each attempt gives up after 1,200 ms and the next starts 120 ms later: three silent
    // attempts end at exactly 3 x 1200 + 2 x 120 ms.
    void attemptsArePacedOnTheClock() {
        scripted->setDefault(Outcome::silent());
        // This call gives the bare number, so a complete failure shows as an empty optional and
        // not as "-- ms".
        auto pending =
            start(latency->measureMilliseconds(server({endpoint(QStringLiteral("t.example"), 443, 1)})));
        // The first attempt starts without waiting for the clock.
        QCOMPARE(scripted->requests().size(), 1);
        // 1,200 ms for the attempt and 119 of the 120 ms pause: the attempt has been aborted, but
        // the next may not have started.
        clock->advance(1319ms);
        QCOMPARE(scripted->requests().size(), 1);
        QCOMPARE(scripted->aborts(), 1);
        clock->advance(1ms);
        QCOMPARE(scripted->requests().size(), 2);
        // The clock now stands at 1,320 + 2,519 = 3,839 ms, one short of the end.
        clock->advance(2519ms);
        // Delivers what is already queued, so a measurement that ended too early would be seen as
        // done by the check below.
        QCoreApplication::sendPostedEvents();
        QVERIFY(!pending->done);
        clock->advance(1ms);
        QVERIFY(pending->wait());
        QCOMPARE(pending->value.value(), std::nullopt);
        // Each attempt that timed out was aborted, the last one included, so no connection is left
        // pending.
        QCOMPARE(scripted->aborts(), 3);
    }

    // A catalogue of thousands: only so many measurements run at once, the rest start in the order
    // they were asked for as turns free up, and a wait for a turn is not part of any latency.
    void measurementsTakeTurns() {
        constexpr int most = ServerLatencyService::maxMeasurementsAtOnce;
        scripted->setDefault(Outcome::silent()); // 3 x 1,200 ms plus two pauses: 3,840 ms each
        QList<std::shared_ptr<Pending<QString>>> pending;
        // Two more than the limit. The extra ones get fast scripts, so their results differ from
        // those that only time out.
        for (int i = 0; i < most + 2; ++i) {
            const QString host = QStringLiteral("s%1.example").arg(i);
            if (i >= most)
                scripted->script(host, 443, outcomes(QStringLiteral("30,20,40")));
            pending.append(start(latency->measure(server({endpoint(host, 443, 1)}))));
        }
        // One request for each running measurement; the two waiting ones have not touched the
        // network.
        QCOMPARE(scripted->requests().size(), most);
        QCOMPARE(latency->running(), most);
        QCOMPARE(latency->waiting(), 2);

        // The running measurements end together at 3,840 ms, so no turn is free one millisecond
        // earlier.
        clock->advance(3839ms);
        QCOMPARE(latency->waiting(), 2);
        clock->advance(1ms);
        // A turn is passed on through the event loop, so the count is polled and not read once.
        QTRY_COMPARE(latency->waiting(), 0);
        QVERIFY(scripted->requests().contains(
            qMakePair(QStringLiteral("s%1.example").arg(most + 1), quint16(443))));
        // The late ones need 30 + 120 + 20 + 120 + 40 = 330 ms, well within a second.
        clock->advance(1s);
        for (const auto& measuring : pending)
            QVERIFY(measuring->wait());
        QCOMPARE(*pending.at(0)->value, QStringLiteral("-- ms"));
        // The smallest of 30, 20 and 40. Had the wait for a turn been counted, the result would be
        // above 3,840 ms.
        QCOMPARE(*pending.at(most)->value, QStringLiteral("20 ms"));
        QCOMPARE(*pending.at(most + 1)->value, QStringLiteral("20 ms"));
        QCOMPARE(latency->running(), 0);
    }

    void measurementOutlivesTheService() {
        scripted->setDefault(Outcome::silent());
        auto pending = start(latency->measure(server({endpoint(QStringLiteral("t.example"), 443, 1)})));
        // The service goes while the first attempt is still open. The measurement has to finish
        // with the connector, clock and logger alone, which all stay alive here.
        latency.reset();
        clock->advance(10s);
        QVERIFY(pending->wait());
        QCOMPARE(*pending->value, QStringLiteral("-- ms"));
    }

    // Real sockets on loopback: a listening port gives a number, and each attempt only opens and
    // closes a connection.
    void loopbackListeningPortMeasures() {
        QTcpServer listener;
        // No port is given, so the system picks a free one and the test does not depend on a fixed
        // number.
        QVERIFY(listener.listen(QHostAddress::LocalHost));
        QList<QTcpSocket*> accepted;
        connect(&listener, &QTcpServer::newConnection, this, [&] {
            // One signal may stand for several waiting connections, so all of them are taken until
            // none is left. The sockets belong to the listener and go with it.
            while (QTcpSocket* socket = listener.nextPendingConnection())
                accepted.append(socket);
        });
        QtTcpConnector connector;
        ServerLatencyService service(connector, *clock, *logger);

        const QString text = measureDriving(
            service, server({endpoint(QStringLiteral("127.0.0.1"), listener.serverPort(), 1)}));

        // Real connection times vary and may be 0, so only the form of the text is checked.
        QVERIFY2(QRegularExpression(QStringLiteral("^\\d+ ms$")).match(text).hasMatch(), qPrintable(text));
        const QStringList lines = pingLines();
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().startsWith(
                     QStringLiteral("SERVER PING: Tokyo 127.0.0.1:%1 best ").arg(listener.serverPort())),
                 qPrintable(lines.first()));
        // One connection per attempt. The listener accepts them through the event loop, possibly
        // after the measurement has ended, hence the polling.
        QTRY_COMPARE(accepted.size(), 3);
        for (QTcpSocket* socket : accepted) {
            // The connecting side has to close each connection, since this test never does. The
            // empty read then shows that nothing was sent first.
            QTRY_COMPARE(socket->state(), QAbstractSocket::UnconnectedState);
            QCOMPARE(socket->readAll(), QByteArray());
        }
    }

    void loopbackClosedPortFails() {
        QTcpServer probe;
        // Listening and closing again finds a port that was free a moment ago, so a connection to
        // it is refused.
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const quint16 port = probe.serverPort();
        probe.close();
        QtTcpConnector connector;
        ServerLatencyService service(connector, *clock, *logger);

        // There are no endpoints here, so the target comes from the server's host and its only
        // port.
        QCOMPARE(measureDriving(service, server({}, QStringLiteral("127.0.0.1"), {}, {port})),
                 QStringLiteral("-- ms"));
        QCOMPARE(pingLines(),
                 QStringList{QStringLiteral("SERVER PING: Tokyo 127.0.0.1:%1 failed").arg(port)});
    }
};

// A core application is enough, as sockets and timers need an event loop but no display.
QTEST_GUILESS_MAIN(ServerLatencyTest)
#include "tst_server_latency.moc"
