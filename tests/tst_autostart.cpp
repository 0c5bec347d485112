// Starting at log-in: the XDG autostart entry under a throw-away config folder, and the Windows
// Run key through its double.
#include "core/error.h"
#include "platform/autostart.h"

#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <QTest>

using namespace morvane;

namespace {

class FakeRunKey final : public RunKey {
public:
    QHash<QString, QString> values;
    bool refuse = false;
    QString value(const QString& name) const override { return values.value(name); }
    bool setValue(const QString& name, const QString& commandLine) override {
        if (!refuse)
            values.insert(name, commandLine);
        return !refuse;
    }
    bool remove(const QString& name) override {
        if (!refuse)
            values.remove(name);
        return !refuse;
    }
};

} // namespace

class AutostartTest : public QObject {
    Q_OBJECT

private slots:
    void xdgEntryIsWrittenAndRemoved() {
        QTemporaryDir configHome;
        // The program path holds a space, so the Exec line checked below has to carry quotes.
        XdgAutostart autostart(configHome.path(), QStringLiteral("/opt/Morvane VPN/morvane-vpn"));
        QVERIFY(!autostart.isEnabled());
        autostart.setEnabled(false); // nothing to remove: no failure

        autostart.setEnabled(true);
        QVERIFY(autostart.isEnabled());
        QFile entry(autostart.entryPath());
        QVERIFY(entry.open(QIODevice::ReadOnly));
        const QByteArray text = entry.readAll();
        entry.close();
        QVERIFY(text.startsWith("[Desktop Entry]\n"));
        // The line breaks on both sides pin Exec as a whole line of its own, with nothing before
        // the key or after the closing quote.
        QVERIFY(text.contains("\nExec=\"/opt/Morvane VPN/morvane-vpn\"\n"));
        QVERIFY(autostart.entryPath().startsWith(configHome.path() + QStringLiteral("/autostart/")));

        // Switched off in the desktop's own settings: what the system holds is what shows.
        QVERIFY(entry.open(QIODevice::Append));
        // Appended behind the object's back and closed before the next check, so isEnabled() has
        // to read the file again rather than remember the earlier setEnabled(true).
        entry.write("Hidden=true\n");
        entry.close();
        QVERIFY(!autostart.isEnabled());

        // isEnabled() is already false here, yet the file still exists: switching off must remove
        // it without relying on that answer.
        autostart.setEnabled(false);
        QVERIFY(!QFile::exists(autostart.entryPath()));
        QVERIFY(!autostart.isEnabled());
    }

    void execValue_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("exec");
        QTest::newRow("plain") << "/usr/bin/morvane-vpn"
                               << "/usr/bin/morvane-vpn";
        QTest::newRow("space") << "/opt/Morvane VPN/morvane-vpn"
                               << "\"/opt/Morvane VPN/morvane-vpn\"";
        // A percent sign is doubled, and it brings the quotes with it although the path has no
        // space.
        QTest::newRow("percent") << "/opt/100%/morvane-vpn"
                                 << "\"/opt/100%%/morvane-vpn\"";
        // Escaped for the command line, then each backslash once more for the entry's value.
        QTest::newRow("dollar and quote") << "/opt/$x\"y/morvane-vpn"
                                          << "\"/opt/\\\\$x\\\\\"y/morvane-vpn\"";
        // One backslash in the path becomes two for the command line and four in the entry's
        // value.
        QTest::newRow("backslash") << "/opt/a\\b/morvane-vpn"
                                   << "\"/opt/a\\\\\\\\b/morvane-vpn\"";
    }
    void execValue() {
        QFETCH(QString, path);
        QFETCH(QString, exec);
        QCOMPARE(XdgAutostart::execValue(path), exec);
    }

    void runKeyValue() {
        FakeRunKey key;
        RunKeyAutostart autostart(key, QStringLiteral("C:/Program Files/Morvane VPN/morvane-vpn.exe"));
        QVERIFY(!autostart.isEnabled());
        autostart.setEnabled(true);
        QVERIFY(autostart.isEnabled());
        QCOMPARE(key.values.value(QStringLiteral("Morvane VPN")), autostart.commandLine());
        QVERIFY(autostart.commandLine().startsWith(QLatin1Char('"')) && autostart.commandLine().endsWith(QLatin1Char('"')));

        // Removed elsewhere (the Task Manager's start-up tab): the switch shows it.
        key.values.clear();
        QVERIFY(!autostart.isEnabled());

        // Set after the hash was emptied, so the last check also shows that the refused write
        // stored nothing. The false from setValue has to surface as an Error.
        key.refuse = true;
        QVERIFY_THROWS_EXCEPTION(Error, autostart.setEnabled(true));
        QVERIFY(!autostart.isEnabled());
    }
};

QTEST_GUILESS_MAIN(AutostartTest)
#include "tst_autostart.moc"
