/*
 * Reads one key from a copy of the settings file. A source that cannot be opened gives an invalid
 * QVariant; a failed copy aborts the test program.
 */
#include "support/saved_preferences.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

namespace morvane::test {

QVariant savedPreference(const QString& file, const QString& key) {
    static const QTemporaryDir copies;
    static int copiesMade = 0;
    QFile source(file);
    if (!source.open(QIODevice::ReadOnly))
        return {};
    const QString copyPath = copies.filePath(QStringLiteral("preferences-%1.ini").arg(++copiesMade));
    QFile copy(copyPath);
    if (!copy.open(QIODevice::WriteOnly) || copy.write(source.readAll()) < 0)
        qFatal("cannot copy %s", qPrintable(file));
    // Flushes the buffered bytes to disk before QSettings opens the path.
    copy.close();
    const QVariant value = QSettings(copyPath, QSettings::IniFormat).value(key);
    QFile::remove(copyPath);
    return value;
}

} // namespace morvane::test
