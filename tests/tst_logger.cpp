// The log file over a long run: one physical line per call whatever the values hold, and a size
// that stays within its rotation.
#include "app/diagnostics.h"
#include "core/logger.h"
#include "support/fake_clock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace morvane;
using namespace morvane::test;

namespace {

QByteArray bytesOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class LoggerTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    FakeClock clock;

private slots:
    void oneCallIsOnePhysicalLine_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("written");
        QTest::newRow("line feed") << "a\n2026-01-01T00:00:00.000Z CONNECTION SUCCESS: x"
                                   << "a\\n2026-01-01T00:00:00.000Z CONNECTION SUCCESS: x";
        QTest::newRow("carriage return") << "a\rb"
                                         << "a\\rb";
        QTest::newRow("escape sequence") << "\x1b[2Jx"
                                         << "\\e[2Jx";
        QTest::newRow("NUL") << QStringLiteral("a") + QChar(0) + "b"
                             << "a\\x00b";
        QTest::newRow("C1 next line") << QStringLiteral("a") + QChar(0x85) + "b"
                                      << "a\\x85b";
        QTest::newRow("line separator") << QStringLiteral("a") + QChar(0x2028) + "b"
                                        << "a\\u2028b";
        QTest::newRow("tab stays") << "a\tb"
                                   << "a\tb";
    }
    void oneCallIsOnePhysicalLine() {
        QFETCH(QString, value);
        QFETCH(QString, written);
        // Not named by the row alone: "NUL.log" is the null device on Windows.
        const QString path = dir.filePath(QStringLiteral("lines/row %1.log").arg(QTest::currentDataTag()));
        Logger logger(clock);
        logger.setCapture(true);
        QVERIFY(logger.openFile(path));
        logger.log(QStringLiteral("SERVER LOAD: ") + value);
        const QByteArray file = bytesOf(path);
        QCOMPARE(file.count('\n'), 1);
        QVERIFY(!file.contains('\r'));
        QCOMPARE(QString::fromUtf8(file.mid(file.indexOf(' ') + 1)),
                 QStringLiteral("SERVER LOAD: ") + written + u'\n');
        QCOMPARE(logger.captured(), QStringList{QStringLiteral("SERVER LOAD: ") + written});
    }

    // Many times the rotation's worth of lines, and one huge value: the files stay within
    // (kRotatedFiles + 1) * kMaxFileBytes, the newest lines are in the current file.
    void logRotatesWithinItsBound() {
        const QString path = dir.filePath(QStringLiteral("rotation/morvane-vpn.log"));
        Logger logger(clock);
        QVERIFY(logger.openFile(path));
        const QString line = QStringLiteral("SESSION HEARTBEAT: ") + QString(200, u'x');
        const qint64 total = 2 * (Logger::kRotatedFiles + 1) * Logger::kMaxFileBytes;
        for (qint64 written = 0; written < total; written += line.size() + 26)
            logger.log(line);
        logger.log(QStringLiteral("SERVER LOAD: ") + QString(5 * 1024 * 1024, u'n'));
        logger.log(QStringLiteral("LAST LINE"));
        qint64 sum = 0;
        const QStringList files = QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files);
        QCOMPARE(files.size(), Logger::kRotatedFiles + 1);
        for (const QString& name : files) {
            const qint64 size = QFileInfo(QFileInfo(path).absolutePath() + u'/' + name).size();
            QVERIFY2(size <= Logger::kMaxFileBytes + 2 * Logger::kMaxLineLength * 3, qPrintable(name));
            sum += size;
        }
        QVERIFY(sum <= (Logger::kRotatedFiles + 1) * (Logger::kMaxFileBytes + Logger::kMaxLineLength * 3));
        QVERIFY(bytesOf(path).endsWith(" LAST LINE\n"));
        // The huge value was cut to one line of the longest length.
        for (const QString& name : files)
            for (const QByteArray& written :
                 bytesOf(QFileInfo(path).absolutePath() + u'/' + name).split('\n'))
                QVERIFY(written.size() <= 25 + 3 * Logger::kMaxLineLength);
        // And the report a user sends takes a bounded tail of it.
        qint64 reportBytes = 0;
        for (const QString& kept : diagnostics::lastLines(path, diagnostics::kLogLines))
            reportBytes += kept.toUtf8().size() + 1;
        QVERIFY(reportBytes <= diagnostics::kLogBytes);
    }

    // A log file of another version that never rotated, with one line of many megabytes: the report
    // reads only the tail it shows.
    void diagnosticsReadsABoundedTail() {
        const QString path = dir.filePath(QStringLiteral("old.log"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("2026-01-01T00:00:00.000Z FIRST\n");
        file.write(QByteArray(6 * 1024 * 1024, 'y') + '\n');
        for (int i = 0; i < 10; ++i)
            file.write("2026-01-01T00:00:01.000Z TAIL " + QByteArray::number(i) + '\n');
        file.close();
        const QStringList lines = diagnostics::lastLines(path, diagnostics::kLogLines);
        QCOMPARE(lines.size(), 10);
        QCOMPARE(lines.last(), QStringLiteral("2026-01-01T00:00:01.000Z TAIL 9"));
        QCOMPARE(diagnostics::lastLines(path, 3).size(), 3);
    }
};

QTEST_GUILESS_MAIN(LoggerTest)
#include "tst_logger.moc"
