#pragma once

#include <QSettings>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace morvane {

// Persistent key-value store for the user's preferences (never for secrets).
class Preferences {
public:
    virtual ~Preferences() = default;

    virtual std::optional<bool> getBool(const QString& key) const = 0;
    virtual std::optional<qint64> getInt(const QString& key) const = 0;
    virtual std::optional<QString> getString(const QString& key) const = 0;
    virtual std::optional<QStringList> getStringList(const QString& key) const = 0;
    virtual bool contains(const QString& key) const = 0;

    virtual void setBool(const QString& key, bool value) = 0;
    virtual void setInt(const QString& key, qint64 value) = 0;
    virtual void setString(const QString& key, const QString& value) = 0;
    virtual void setStringList(const QString& key, const QStringList& value) = 0;
    virtual void remove(const QString& key) = 0;
};

// An INI file (QSettings) in the data folder. Reads and writes use the copy in memory at once; the
// file is written once for all the writes of one pass of the event loop, on the next pass, or
// earlier on flush(), and when the object goes. Writing the file waits for the disk several times
// (QSettings' lock file and the new file are each synced, then renamed or removed): paid per key,
// a server choice of a dozen keys stalled the window for a dozen of those waits.
class IniPreferences final : public Preferences {
public:
    explicit IniPreferences(const QString& filePath);
    ~IniPreferences() override;
    IniPreferences(const IniPreferences&) = delete;
    IniPreferences& operator=(const IniPreferences&) = delete;

    std::optional<bool> getBool(const QString& key) const override;
    std::optional<qint64> getInt(const QString& key) const override;
    std::optional<QString> getString(const QString& key) const override;
    std::optional<QStringList> getStringList(const QString& key) const override;
    bool contains(const QString& key) const override;

    void setBool(const QString& key, bool value) override;
    void setInt(const QString& key, qint64 value) override;
    void setString(const QString& key, const QString& value) override;
    void setStringList(const QString& key, const QStringList& value) override;
    void remove(const QString& key) override;

    // Writes the file now when a write is waiting for it; nothing otherwise. False when the file
    // could not be written (a full disk, a folder that became read-only): saveFailure() says why.
    bool flush();
    // The first write that failed, as a text naming the folder; empty while every write succeeded.
    // A failure stands for the rest of the run.
    QString saveFailure() const { return m_saveFailure; }
    // Called with saveFailure() when a write first fails.
    void setSaveFailureHandler(std::function<void(const QString&)> handler) {
        m_onSaveFailure = std::move(handler);
    }
    // How many times this object has written the file.
    int fileWrites() const { return m_fileWrites; }

    QString filePath() const { return m_settings->fileName(); }

private:
    void write(const QString& key, const QVariant& value);
    void queueFileWrite();

    std::unique_ptr<QObject> m_fileWriter; // outlives m_settings, whose own writes it holds back
    std::unique_ptr<QSettings> m_settings;
    bool m_fileWriteQueued = false;
    int m_fileWrites = 0;
    QString m_saveFailure;
    std::function<void(const QString&)> m_onSaveFailure;
};

} // namespace morvane
