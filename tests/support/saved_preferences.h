#pragma once

#include <QString>
#include <QVariant>

namespace morvane::test {

// A preference as the file written by another process holds it now.
//
// QSettings keeps what it read of a file for the whole process and reads it again only when the
// file's size or time has changed. It takes the size and time after reading the text, so a file
// that the client replaces in between is remembered as read and stays stale for good. Each call
// therefore reads a copy at a path of its own.
QVariant savedPreference(const QString& file, const QString& key);

} // namespace morvane::test
