/*
 * Switches starting at log-in on and off and reads the current state back from the system. On XDG
 * desktops the state is a desktop entry file: enabling writes it afresh, disabling deletes it, and
 * reading looks for lines that switch it off. On Windows it is a named value in the Run key,
 * reached through the RunKey interface. makeSystemAutostart picks one of the two at build time and
 * gives it the running program's path. The classes keep no on/off flag of their own, so a change
 * made elsewhere shows on the next isEnabled call.
 */
#include "platform/autostart.h"

#include "core/error.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>

namespace morvane {

namespace {

constexpr QLatin1String kEntryName{"com.morvanevpn.Client.desktop"};

} // namespace

XdgAutostart::XdgAutostart(QString configHome, QString executable)
    : m_configHome(std::move(configHome)), m_executable(std::move(executable)) {}

QString XdgAutostart::entryPath() const {
    return m_configHome + QStringLiteral("/autostart/") + kEntryName;
}

// Escapes in two layers, and the order matters: first the Exec rules for a quoted argument, then
// the rule for string values, which doubles each backslash. For /opt/my $app the space forces
// quotes, the dollar becomes \$ and then \\$, so the result is "/opt/my \\$app" with its quotes. A
// plain path such as /usr/bin/app comes back unchanged.
QString XdgAutostart::execValue(const QString& executable) {
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`=%");
    bool needsQuotes = false;
    for (QChar c : executable)
        needsQuotes = needsQuotes || reserved.contains(c);
    QString escaped;
    for (QChar c : executable) {
        // A single percent sign would start a field code such as %f, so a literal one is doubled.
        if (c == QLatin1Char('%')) {
            escaped += QStringLiteral("%%");
            continue;
        }
        if (needsQuotes && (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') ||
                            c == QLatin1Char('\\')))
            escaped += QLatin1Char('\\');
        escaped += c;
    }
    // In a desktop entry's value a backslash is itself escaped once more.
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    return needsQuotes ? QLatin1Char('"') + escaped + QLatin1Char('"') : escaped;
}

bool XdgAutostart::isEnabled() const {
    QFile file(entryPath());
    // A missing or unreadable entry counts as off.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    // An entry switched off by the desktop's own settings stays in place with one of these.
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line == "Hidden=true" || line == "X-GNOME-Autostart-enabled=false")
            return false;
    }
    return true;
}

void XdgAutostart::setEnabled(bool enabled) {
    const QString path = entryPath();
    if (!enabled) {
        // Disabling when there is no entry succeeds without doing anything.
        if (QFile::exists(path) && !QFile::remove(path))
            throw Error(QStringLiteral("Cannot remove ") + path);
        return;
    }
    // If the directory cannot be made, opening the file below fails and reports it.
    QDir().mkpath(m_configHome + QStringLiteral("/autostart"));
    // The text goes to a temporary file that replaces the entry only on commit, so a failure
    // leaves an earlier entry as it was. Write errors are remembered and make commit fail.
    // Rewriting the whole entry also drops a Hidden=true line that had switched it off.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        throw Error(QStringLiteral("Cannot write ") + path + QStringLiteral(": ") + out.errorString());
    out.write(("[Desktop Entry]\n"
               "Type=Application\n"
               "Name=Morvane VPN\n"
               "Comment=Protect your connection with one button\n"
               "Exec=" +
               execValue(m_executable).toUtf8() +
               "\n"
               "Icon=com.morvanevpn.Client\n"
               "Terminal=false\n"
               "X-GNOME-Autostart-enabled=true\n"));
    if (!out.commit())
        throw Error(QStringLiteral("Cannot write ") + path + QStringLiteral(": ") + out.errorString());
}

RunKeyAutostart::RunKeyAutostart(RunKey& key, QString executable) : m_key(key), m_executable(std::move(executable)) {}

QString RunKeyAutostart::commandLine() const {
    // Without the quotes Windows could split a path at its spaces, as in C:\Program Files.
    return QLatin1Char('"') + QDir::toNativeSeparators(m_executable) + QLatin1Char('"');
}

bool RunKeyAutostart::isEnabled() const {
    // An empty value counts as off, just like an absent one.
    return !m_key.value(kValueName).isEmpty();
}

void RunKeyAutostart::setEnabled(bool enabled) {
    const bool done = enabled ? m_key.setValue(kValueName, commandLine()) : m_key.remove(kValueName);
    if (!done)
        throw Error(enabled ? QStringLiteral("Windows did not let the client start at log-in")
                            : QStringLiteral("Windows did not let the client stop starting at log-in"));
}

#ifdef Q_OS_WIN
namespace {

// The per-user Run key in the registry.
class RegistryRunKey final : public RunKey {
public:
    RegistryRunKey()
        : m_settings(QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run"),
                     QSettings::NativeFormat) {}
    QString value(const QString& name) const override { return m_settings.value(name).toString(); }
    bool setValue(const QString& name, const QString& commandLine) override {
        m_settings.setValue(name, commandLine);
        // Writing the change out first lets status() report whether the registry took it.
        m_settings.sync();
        return m_settings.status() == QSettings::NoError;
    }
    bool remove(const QString& name) override {
        m_settings.remove(name);
        m_settings.sync();
        return m_settings.status() == QSettings::NoError;
    }

private:
    QSettings m_settings;
};

class WindowsAutostart final : public Autostart {
public:
    WindowsAutostart() : m_autostart(m_key, QCoreApplication::applicationFilePath()) {}
    bool isEnabled() const override { return m_autostart.isEnabled(); }
    void setEnabled(bool enabled) override { m_autostart.setEnabled(enabled); }

private:
    // Must stay declared before m_autostart, which holds a reference to it: members are built in
    // this order and destroyed in reverse.
    RegistryRunKey m_key;
    RunKeyAutostart m_autostart;
};

} // namespace

std::unique_ptr<Autostart> makeSystemAutostart() {
    return std::make_unique<WindowsAutostart>();
}
#else
std::unique_ptr<Autostart> makeSystemAutostart() {
    return std::make_unique<XdgAutostart>(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation),
                                          QCoreApplication::applicationFilePath());
}
#endif

} // namespace morvane
