#pragma once

#include <QString>
#include <QStringList>

namespace morvane {

class AppContext;

// The diagnostics file a user attaches to a support request: the version and build, the operating
// system, the configuration, the current state and the last lines of the log. No token, password
// or uuid reaches it: the log's own masking is applied again (secrets known to this run), and so
// are patterns that catch any uuid, bearer token or password value, also from earlier runs' lines.
namespace diagnostics {

inline constexpr int kLogLines = 2000;
// The most of the log a report takes: 2,000 lines of a few hundred bytes, whatever the log holds
// (a line of another version of the client, or a file that grew without rotating).
inline constexpr qint64 kLogBytes = 1024 * 1024;

// The last `count` lines of a text file within its last `maxBytes` (fewer when it has fewer; none
// when it cannot be read). A line cut by that bound is left out.
QStringList lastLines(const QString& file, int count, qint64 maxBytes = kLogBytes);

// `text` with every uuid, bearer token and token/password/uuid value replaced by asterisks.
QString maskSecrets(QString text);

// The report's text for this process.
QString report(AppContext& context);

// Writes the report to `path`, readable by this user only. Fails with the reason.
void save(AppContext& context, const QString& path);

} // namespace diagnostics
} // namespace morvane
