#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace morvane {

// What the command line asked for. Without a command the window opens.
struct CliInvocation {
    QString configFile;
    QString dataDir;
    bool json = false;
    bool verbose = false;
    bool ping = false;
    bool revealSecrets = false; // --reveal-secrets, or its first name --reveal-uuid
    bool smart = false;
    bool help = false;
    bool version = false;
    QString command; // empty: the window
    QStringList args;
    std::optional<qint64> serverId; // config and connect

    // Parses argv (without running anything). A usage error carries its one-line message.
    static CliInvocation parse(const QStringList& arguments);
    static QString helpText();
};

// A command line that cannot be run as written (exit status 2).
struct UsageError {
    QString message;
};

} // namespace morvane
