#pragma once

#include <QString>
#include <QStringList>

namespace morvane {

// The folder of a user's preferences and logs. Made with mode 0700 when it is missing; one that
// already exists is used as it is (its mode is the user's choice, a home folder stays 0755), but
// refused when other users can write in it or it belongs to someone else. The preferences file,
// the logs folder and the log are refused when they are symbolic links. Fails with a text that
// names the folder; also when the folder cannot be made or written.
void prepareDataFolder(const QString& folder, const QStringList& files);

} // namespace morvane
