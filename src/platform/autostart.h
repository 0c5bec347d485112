#pragma once

#include <QString>
#include <memory>

namespace morvane {

// Whether the client starts when the user logs in. What it reports is what the system holds now
// (the user may have changed it elsewhere), never a remembered preference.
class Autostart {
public:
    virtual ~Autostart() = default;
    virtual bool isEnabled() const = 0;
    // Fails with the reason when the system refuses the change.
    virtual void setEnabled(bool enabled) = 0;
};

// Linux and other XDG desktops: an entry in $XDG_CONFIG_HOME/autostart (~/.config/autostart)
// that starts `executable`.
class XdgAutostart final : public Autostart {
public:
    XdgAutostart(QString configHome, QString executable);
    bool isEnabled() const override;
    void setEnabled(bool enabled) override;
    QString entryPath() const;
    // The desktop entry's Exec value for a program path (quoted when it needs it).
    static QString execValue(const QString& executable);

private:
    QString m_configHome;
    QString m_executable;
};

// Where Windows keeps the programs that start at log-in: the per-user Run key. Its values are
// the command lines, by name.
class RunKey {
public:
    virtual ~RunKey() = default;
    virtual QString value(const QString& name) const = 0;
    virtual bool setValue(const QString& name, const QString& commandLine) = 0;
    virtual bool remove(const QString& name) = 0;
};

// Windows: the value "Morvane VPN" under HKCU\Software\Microsoft\Windows\CurrentVersion\Run.
class RunKeyAutostart final : public Autostart {
public:
    static constexpr QLatin1String kValueName{"Morvane VPN"};
    RunKeyAutostart(RunKey& key, QString executable);
    bool isEnabled() const override;
    void setEnabled(bool enabled) override;
    QString commandLine() const;

private:
    RunKey& m_key;
    QString m_executable;
};

// The implementation for this operating system, for the running program.
std::unique_ptr<Autostart> makeSystemAutostart();

} // namespace morvane
