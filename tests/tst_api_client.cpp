#include "core/error.h"
#include "services/api_client.h"
#include "support/fake_backend.h"
#include "support/fake_clock.h"
#include "support/test_support.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

using namespace morvane;
using namespace morvane::test;

class ApiClientTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeBackend> backend;
    std::unique_ptr<FakeClock> clock;
    std::unique_ptr<ApiClient> api;

private slots:
    // Qt Test calls this before each test function and each data row, so a recorded request or a
    // clock advance does not carry over to the next one.
    void init() {
        backend = std::make_unique<FakeBackend>();
        clock = std::make_unique<FakeClock>();
        // The request paths begin with a slash too, so with this extra one at the end of the base
        // URL the tests also cover how the client joins the two.
        api = std::make_unique<ApiClient>(backend->baseUrl() + QStringLiteral("/"), *clock);
    }

    void headerForms_data() {
        QTest::addColumn<int>("form");
        QTest::addColumn<QString>("token");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("authorization");
        // The token is set but no header is expected: the header form decides what is sent, not
        // the presence of a token.
        QTest::newRow("none") << int(HeaderForm::None) << "tok-123456" << QByteArray() << QByteArray();
        QTest::newRow("json") << int(HeaderForm::Json) << "tok-123456" << QByteArray("application/json")
                              << QByteArray();
        QTest::newRow("json+bearer") << int(HeaderForm::JsonBearer) << "tok-123456"
                                     << QByteArray("application/json") << QByteArray("Bearer tok-123456");
        // With an empty token the header must be left out altogether, not sent as "Bearer " with
        // nothing after it.
        QTest::newRow("json+bearer, no token")
            << int(HeaderForm::JsonBearer) << "" << QByteArray("application/json") << QByteArray();
        QTest::newRow("bearer only") << int(HeaderForm::BearerOnly) << "tok-123456" << QByteArray()
                                     << QByteArray("Bearer tok-123456");
        QTest::newRow("bearer only, no token")
            << int(HeaderForm::BearerOnly) << "" << QByteArray() << QByteArray();
    }
    void headerForms() {
        QFETCH(int, form);
        QFETCH(QString, token);
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, authorization);
        backend->on("GET", "/user/plan-status", FakeResponse::json({{"success", true}}));
        ApiRequest request;
        request.path = QStringLiteral("/user/plan-status");
        request.headers = HeaderForm(form);
        request.bearerToken = token;
        run(api->send(request));
        const RecordedRequest sent = backend->requests().last();
        QCOMPARE(sent.header("Content-Type"), contentType);
        // An absent header and an empty one compare equal as QByteArray, so presence is checked
        // apart from the value.
        QCOMPARE(sent.hasHeader("Authorization"), !authorization.isEmpty());
        QCOMPARE(sent.header("Authorization"), authorization);
    }

    void bodyKeepsKeyOrderAndUtf8() {
        backend->on("POST", "/users/login", FakeResponse::json({{"success", true}}));
        ApiRequest request;
        request.method = "POST";
        request.path = QStringLiteral("/users/login");
        request.headers = HeaderForm::Json;
        request.body =
            Json{{"email", "mya@example.com"}, {"password", "p"},       {"device_id", "windows:ab"},
                 {"device_name", "ဗမာ"},       {"platform", "android"}, {"app_version", "0.1.0"}};
        run(api->send(request));
        QCOMPARE(backend->requests().last().body,
                 QByteArray(R"({"email":"mya@example.com","password":"p","device_id":"windows:ab",)"
                            R"("device_name":"ဗမာ","platform":"android","app_version":"0.1.0"})"));
    }

    // An HTTP error status is an answer like any other: send() returns the 503 with its body and
    // does not throw, which leaves the judgement to the caller.
    void answersCarryStatusAndDecodedText() {
        backend->on("GET", "/app/servers",
                    FakeResponse::text("{\"message\":\"ไทย\"}", 503, "application/json"));
        ApiRequest request;
        request.path = QStringLiteral("/app/servers");
        const ApiResponse response = run(api->send(request));
        QCOMPARE(response.status, 503);
        QCOMPARE(response.body, QStringLiteral("{\"message\":\"ไทย\"}"));
    }

    void namedCharsetIsHonoured() {
        // The single byte E9 is "é" in ISO-8859-1 but is not valid UTF-8, so the expected text
        // appears only if the charset named in the content type is used.
        backend->on("GET", "/latin", FakeResponse::text("caf\xe9", 200, "text/plain; charset=ISO-8859-1"));
        ApiRequest request;
        request.path = QStringLiteral("/latin");
        QCOMPARE(run(api->send(request)).body, QStringLiteral("café"));
    }

    void timeoutRunsInVirtualTime() {
        backend->on("GET", "/app/settings", FakeResponse::silent());
        ApiRequest request;
        request.path = QStringLiteral("/app/settings");
        request.timeout = 15s;
        auto pending = start(api->send(request));
        // The request must have reached the backend before the clock moves, so that the time-out
        // is already running when the 15 s are counted.
        QTRY_COMPARE(backend->count("GET", "/app/settings"), 1);
        clock->advance(14999ms);
        // Delivers what the advance may have queued. Without this a time-out that came too early,
        // at 14999 ms, could go unnoticed by the next check.
        QCoreApplication::sendPostedEvents();
        QVERIFY(!pending->done);
        clock->advance(1ms);
        QVERIFY(pending->wait());
        QVERIFY2(pending->errorText().startsWith(QStringLiteral("TimeoutException after 15 s")),
                 qPrintable(pending->errorText()));
    }

    // A body over the cap is abandoned as it comes: from its Content-Length, or, for a stream that
    // never ends, once the bytes received pass the cap.
    void bodiesOverTheCapAreAbandoned_data() {
        QTest::addColumn<QString>("form");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("exactly the cap") << "length" << true;
        QTest::newRow("one byte over, with its length") << "over" << false;
        QTest::newRow("endless stream without a length") << "stream" << false;
    }
    void bodiesOverTheCapAreAbandoned() {
        QFETCH(QString, form);
        QFETCH(bool, accepted);
        constexpr qint64 kCap = 256 * 1024;
        ApiRequest request;
        request.path = QStringLiteral("/app/servers");
        request.maxBodyBytes = kCap;
        QTcpServer stream;
        qint64 streamed = 0;
        if (form == QLatin1String("stream")) {
            QVERIFY(stream.listen(QHostAddress::LocalHost));
            QObject::connect(&stream, &QTcpServer::newConnection, &stream, [&] {
                QTcpSocket* socket = stream.nextPendingConnection();
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: "
                              "chunked\r\n\r\n");
                const auto more = [socket, &streamed] {
                    if (socket->state() != QAbstractSocket::ConnectedState || socket->bytesToWrite() > 65536)
                        return;
                    const QByteArray chunk(16 * 1024, 'x');
                    socket->write(QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n");
                    streamed += chunk.size();
                };
                // Queued, so the reply's data (posted from the network thread) keeps its turn: on
                // Windows a socket's notices go before posted events, and a server writing straight
                // from them starves the client it shares this thread with.
                QObject::connect(socket, &QTcpSocket::bytesWritten, socket, more, Qt::QueuedConnection);
                more();
            });
            request.absoluteUrl =
                QUrl(QStringLiteral("http://127.0.0.1:%1/app/servers").arg(stream.serverPort()));
        } else {
            backend->on("GET", "/app/servers",
                        FakeResponse::text(QByteArray(form == QLatin1String("over") ? kCap + 1 : kCap, 'x'),
                                           200, "application/json"));
        }
        QString failure;
        ApiResponse response;
        try {
            response = run(api->send(request));
        } catch (const Error& e) {
            failure = e.message();
        }
        if (accepted) {
            QVERIFY2(failure.isEmpty(), qPrintable(failure));
            QCOMPARE(response.body.size(), kCap);
            return;
        }
        QVERIFY2(failure.startsWith(QLatin1String("The answer from ")) &&
                     failure.endsWith(QLatin1String("/app/servers is larger than 256 KiB: not read")),
                 qPrintable(failure));
        QCOMPARE(api->requestsInFlight(), 0);
        if (form == QLatin1String("stream"))
            QVERIFY(streamed < 8 * kCap); // stopped early, not read to an end that never comes
    }

    void refusedConnectionFailsWithTransportError() {
        // Nothing is expected to listen on loopback port 1, so the system refuses the connection
        // and the failure needs no virtual time.
        ApiClient unreachable(QStringLiteral("http://127.0.0.1:1"), *clock);
        ApiRequest request;
        request.path = QStringLiteral("/app/servers");
        const QString error = failureOf(unreachable.send(request));
        QVERIFY2(error.contains(QStringLiteral("refused"), Qt::CaseInsensitive), qPrintable(error));
    }

    // The three decoders differ in what they forgive. decodeApiObject turns both malformed text
    // and a value that is not an object into an empty object; decodeObjectOrEmpty does so for
    // "[1]" but throws on "<html>"; decodeStrict throws on both.
    void decodings() {
        QVERIFY(ApiClient::decodeApiObject(QStringLiteral("[1,2]")).empty());
        QVERIFY(ApiClient::decodeApiObject(QStringLiteral("null")).empty());
        QVERIFY(ApiClient::decodeApiObject(QStringLiteral("<html>")).empty());
        QCOMPARE(ApiClient::decodeApiObject(QStringLiteral("{\"a\":1}")).at("a").get<int>(), 1);

        QVERIFY(ApiClient::decodeObjectOrEmpty(QStringLiteral("[1]")).empty());
        QVERIFY_THROWS_EXCEPTION(Error, ApiClient::decodeObjectOrEmpty(QStringLiteral("<html>")));

        QVERIFY_THROWS_EXCEPTION(Error, ApiClient::decodeStrict(QStringLiteral("[1]")));
        QVERIFY_THROWS_EXCEPTION(Error,
                                 ApiClient::decodeStrict(QStringLiteral("<html><body>500</body></html>")));
        // A body nested deeper than any real answer is refused instead of walked.
        QVERIFY_THROWS_EXCEPTION(Error, ApiClient::decodeStrict(QString(100000, QLatin1Char('['))));
    }

    // Only the JSON boolean true counts as success. The text "true", the number 1 and a missing
    // key are all failures, so no loose conversion may be applied to the field.
    void successRule_data() {
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("success");
        QTest::newRow("true") << R"({"success": true})" << true;
        QTest::newRow("text true") << R"({"success": "true"})" << false;
        QTest::newRow("number 1") << R"({"success": 1})" << false;
        QTest::newRow("absent") << R"({})" << false;
    }
    void successRule() {
        QFETCH(QString, body);
        QFETCH(bool, success);
        QCOMPARE(ApiClient::isSuccess(ApiClient::decodeStrict(body)), success);
    }

    // A message is used when it has visible text, and the number 42 becomes "42". A null, absent,
    // empty or whitespace message falls back to the default.
    void failureText() {
        QCOMPARE(ApiClient::failureText(Json{{"message", "Bad"}}, QStringLiteral("Default")),
                 QStringLiteral("Bad"));
        QCOMPARE(ApiClient::failureText(Json{{"message", nullptr}}, QStringLiteral("Default")),
                 QStringLiteral("Default"));
        QCOMPARE(ApiClient::failureText(Json::object(), QStringLiteral("Default")),
                 QStringLiteral("Default"));
        QCOMPARE(ApiClient::failureText(Json{{"message", 42}}, QStringLiteral("Default")),
                 QStringLiteral("42"));
        // A blank message is no message: never an empty failure.
        QCOMPARE(ApiClient::failureText(Json{{"message", ""}}, QStringLiteral("Default")),
                 QStringLiteral("Default"));
        QCOMPARE(ApiClient::failureText(Json{{"message", " \t\n"}}, QStringLiteral("Default")),
                 QStringLiteral("Default"));
    }
};

// Runs the tests under a QCoreApplication, whose event loop the network calls need, without asking
// for a display.
QTEST_GUILESS_MAIN(ApiClientTest)
#include "tst_api_client.moc"
