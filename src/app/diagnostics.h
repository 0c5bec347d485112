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

// The last `count` lines of a text file (fewer when it has fewer; none when it cannot be read).
QStringList lastLines(const QString& file, int count);

// `text` with every uuid, bearer token and token/password/uuid value replaced by asterisks.
QString maskSecrets(QString text);

// The report's text for this process.
QString report(AppContext& context);

// Writes the report to `path`, readable by this user only. Fails with the reason.
void save(AppContext& context, const QString& path);

} // namespace diagnostics
} // namespace morvane
