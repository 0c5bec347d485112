#include "platform/preferences.h"

#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

namespace morvane {

namespace {

// Keys are plain names; QSettings would read "/" as a group separator.
QString settingsKey(const QString& key) {
    // "a/b" and "a_b" end up as the same entry, so keys must differ in more than that.
    QString k = key;
    return k.replace(QLatin1Char('/'), QLatin1Char('_'));
}

// QSettings asks itself to write the file on the next pass of the event loop after every change,
// without the permissions this file needs; IniPreferences writes it instead.
class FileWriter final : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Returning true stops the event before QSettings sees it; other events pass through.
        return event->type() == QEvent::UpdateRequest || QObject::eventFilter(watched, event);
    }
};

} // namespace

IniPreferences::IniPreferences(const QString& filePath)
    : m_fileWriter(std::make_unique<FileWriter>()),
      m_settings(std::make_unique<QSettings>(filePath, QSettings::IniFormat)) {
    m_settings->installEventFilter(m_fileWriter.get());
}

IniPreferences::~IniPreferences() {
    // Must come before the members go: QSettings' own destructor would also save pending changes,
    // but without setting the permissions.
    flush();
}

bool IniPreferences::flush() {
    if (!m_fileWriteQueued)
        return true;
    m_fileWriteQueued = false;
    m_settings->sync();
    ++m_fileWrites;
    if (m_settings->status() == QSettings::NoError) {
        QFile::setPermissions(m_settings->fileName(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        return true;
    }
    // QSettings keeps its first error for good, so a failure is said once and stands for the run.
    if (!m_saveFailure.isEmpty())
        return false;
    // QSettings gives no reason; the usual ones are named.
    const QFileInfo folder(QFileInfo(m_settings->fileName()).absolutePath());
    m_saveFailure = QStringLiteral("Could not save the preferences in ") +
                    QDir::toNativeSeparators(folder.absoluteFilePath()) +
                    (folder.isWritable() ? QStringLiteral(" (is the disk full?)")
                                         : QStringLiteral(" (the folder cannot be written)"));
    if (m_onSaveFailure)
        m_onSaveFailure(m_saveFailure);
    return false;
}

void IniPreferences::queueFileWrite() {
    if (m_fileWriteQueued)
        return;
    m_fileWriteQueued = true;
    // Dropped with m_fileWriter when this object goes first (having written the file itself).
    QMetaObject::invokeMethod(
        m_fileWriter.get(), [this] { flush(); }, Qt::QueuedConnection);
}

std::optional<bool> IniPreferences::getBool(const QString& key) const {
    const QVariant v = m_settings->value(settingsKey(key));
    if (!v.isValid())
        return std::nullopt;
    // Case and surrounding spaces do not matter, so " True " is true; "1" or "yes" gives an empty
    // result, as a missing key does.
    const QString text = v.toString().trimmed().toLower();
    if (text == QLatin1String("true"))
        return true;
    if (text == QLatin1String("false"))
        return false;
    return std::nullopt;
}

std::optional<qint64> IniPreferences::getInt(const QString& key) const {
    const QVariant v = m_settings->value(settingsKey(key));
    if (!v.isValid())
        return std::nullopt;
    bool ok = false;
    const qint64 n = v.toString().trimmed().toLongLong(&ok);
    // "12x" or a number beyond qint64 gives an empty result, not 0.
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

std::optional<QString> IniPreferences::getString(const QString& key) const {
    const QVariant v = m_settings->value(settingsKey(key));
    if (!v.isValid())
        return std::nullopt;
    return v.toString();
}

std::optional<QStringList> IniPreferences::getStringList(const QString& key) const {
    const QVariant v = m_settings->value(settingsKey(key));
    if (!v.isValid())
        return std::nullopt;
    // Lists are kept as a JSON array, so empty lists and items with commas survive.
    const QJsonDocument doc = QJsonDocument::fromJson(v.toString().toUtf8());
    // Text that is not a JSON array gives an empty optional, while "[]" gives an empty list.
    if (!doc.isArray())
        return std::nullopt;
    QStringList list;
    // An item that is not a string becomes an empty string, so the list keeps its length.
    for (const QJsonValue& item : doc.array())
        list.append(item.toString());
    return list;
}

bool IniPreferences::contains(const QString& key) const {
    return m_settings->contains(settingsKey(key));
}

// Queues a file write even when the value is unchanged.
void IniPreferences::write(const QString& key, const QVariant& value) {
    m_settings->setValue(settingsKey(key), value);
    queueFileWrite();
}

void IniPreferences::setBool(const QString& key, bool value) {
    // Stored as the words that getBool() accepts.
    write(key, value ? QStringLiteral("true") : QStringLiteral("false"));
}

void IniPreferences::setInt(const QString& key, qint64 value) {
    write(key, QString::number(value));
}

void IniPreferences::setString(const QString& key, const QString& value) {
    write(key, value);
}

void IniPreferences::setStringList(const QString& key, const QStringList& value) {
    // The items "a,b" and "c" are stored as ["a,b","c"], one string that getStringList() parses
    // back.
    write(key,
          QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(value)).toJson(QJsonDocument::Compact)));
}

void IniPreferences::remove(const QString& key) {
    m_settings->remove(settingsKey(key));
    queueFileWrite();
}

} // namespace morvane
