#pragma once

#include <QSettings>
#include <QString>
#include <QStringList>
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

// An INI file (QSettings) in the data folder; every write reaches the disk at once.
class IniPreferences final : public Preferences {
public:
    explicit IniPreferences(const QString& filePath);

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

    QString filePath() const { return m_settings->fileName(); }

private:
    void write(const QString& key, const QVariant& value);
    std::unique_ptr<QSettings> m_settings;
};

} // namespace morvane
