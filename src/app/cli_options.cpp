/*
 * Turns the command-line arguments into a CliInvocation and builds the help text, without running
 * or printing anything. One static table holds each command's name, argument bounds and usage
 * line; the help and the checks both read it, so they stay in step. Parsing goes from the options
 * to the command, its argument count, the options tied to one command and last the server id. The
 * first broken rule ends it with a UsageError.
 */
#include "app/cli_options.h"

#include <QCommandLineParser>

namespace morvane {

namespace {

// The bounds are inclusive and count the words after the command name. The usage text leaves out
// the program name, since usage errors put it in front and the help does not want it.
struct CommandShape {
    const char* name;
    int minArgs;
    int maxArgs;
    const char* usage;
};

const CommandShape kCommands[] = {
    {"status", 0, 0, "status"},
    {"plan", 0, 0, "plan"},
    {"servers", 0, 0, "servers [--ping]"},
    {"login", 1, 1, "login EMAIL (password on the first line of standard input)"},
    {"register", 2, 2, "register EMAIL FULL_NAME (password on the first line of standard input)"},
    {"logout", 0, 0, "logout"},
    {"notifications", 0, 0, "notifications"},
    {"config", 1, 1, "config SERVER_ID [--reveal-secrets]"},
    {"connect", 0, 1, "connect [SERVER_ID | --smart]"},
    {"unblock", 0, 0, "unblock (lifts the block of the internet that a killed client left in place)"},
};

// The match is exact and case-sensitive, so "Status" is unknown. The pointer leads into the static
// table and stays valid.
const CommandShape* findCommand(const QString& name) {
    for (const CommandShape& shape : kCommands)
        if (name == QLatin1String(shape.name))
            return &shape;
    return nullptr;
}

std::optional<qint64> parseServerId(const QString& text) {
    // The flag is needed because a failed conversion also returns 0. Base 10 takes 42 but refuses
    // 0x2a, 42a and a value too big for 64 bits.
    bool ok = false;
    const qint64 id = text.toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(id) : std::nullopt;
}

} // namespace

QString CliInvocation::helpText() {
    QString text = QStringLiteral(
        "Usage: morvane-vpn [--config FILE] [--data-dir DIR] [--json] [-v|--verbose] [COMMAND [ARGS]]\n"
        "Morvane VPN desktop client. Without a command the window opens.\n\n"
        "Options:\n"
        "  --config FILE     read settings from FILE (INI)\n"
        "  --data-dir DIR    keep preferences and logs in DIR\n"
        "  --json            machine-readable output\n"
        "  -v, --verbose     print log lines on stderr\n"
        "  --ping            (servers) measure every server's latency\n"
        "  --reveal-secrets  (config) print the uuid, passwords and keys instead of asterisks\n"
        "                    (--reveal-uuid is its former name)\n"
        "  --smart           (connect) let smart connect pick the fastest server\n"
        "  -h, --help        show this help\n"
        "  --version         show the version\n\n"
        "Commands:\n");
    for (const CommandShape& shape : kCommands)
        text += QStringLiteral("  ") + QLatin1String(shape.usage) + QLatin1Char('\n');
    return text;
}

CliInvocation CliInvocation::parse(const QStringList& arguments) {
    QCommandLineParser parser;
    // Lets -json mean --json instead of the bundled letters j, s, o and n.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption config(QStringLiteral("config"), QString(), QStringLiteral("FILE"));
    const QCommandLineOption dataDir(QStringLiteral("data-dir"), QString(), QStringLiteral("DIR"));
    const QCommandLineOption json(QStringLiteral("json"));
    const QCommandLineOption verbose(QStringList{QStringLiteral("v"), QStringLiteral("verbose")});
    const QCommandLineOption ping(QStringLiteral("ping"));
    const QCommandLineOption revealSecrets(
        QStringList{QStringLiteral("reveal-secrets"), QStringLiteral("reveal-uuid")});
    const QCommandLineOption smart(QStringLiteral("smart"));
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version(QStringLiteral("version"));
    parser.addOptions({config, dataDir, json, verbose, ping, revealSecrets, smart, help, version});
    // parse() only reports failure, where process() would print the error and exit by itself. An
    // unknown option or a missing option value ends here.
    if (!parser.parse(arguments))
        throw UsageError{parser.errorText()};

    CliInvocation out;
    out.configFile = parser.value(config);
    out.dataDir = parser.value(dataDir);
    out.json = parser.isSet(json);
    out.verbose = parser.isSet(verbose);
    out.ping = parser.isSet(ping);
    out.revealSecrets = parser.isSet(revealSecrets);
    out.smart = parser.isSet(smart);
    out.help = parser.isSet(help);
    out.version = parser.isSet(version);
    // Returning before the command is looked at lets --help win over a wrong or incomplete
    // command.
    if (out.help || out.version)
        return out;

    QStringList positional = parser.positionalArguments();
    if (positional.isEmpty()) {
        // The remaining options, --config, --data-dir and --verbose, are accepted without a
        // command.
        if (out.ping || out.revealSecrets || out.smart || out.json)
            throw UsageError{QStringLiteral("--json, --ping, --reveal-secrets and --smart need a command")};
        return out;
    }
    // Taking the command off the front leaves only its own arguments, which is what the bounds
    // count: "connect 7" leaves one, within 0 to 1.
    out.command = positional.takeFirst();
    out.args = positional;
    const CommandShape* shape = findCommand(out.command);
    if (!shape)
        throw UsageError{QStringLiteral("unknown command '%1' (see --help)").arg(out.command)};
    const QString usage = QStringLiteral("usage: morvane-vpn ") + QLatin1String(shape->usage);
    if (out.args.size() < shape->minArgs)
        throw UsageError{QStringLiteral("missing argument; ") + usage};
    if (out.args.size() > shape->maxArgs)
        throw UsageError{QStringLiteral("too many arguments; ") + usage};
    if (out.ping && out.command != QLatin1String("servers"))
        throw UsageError{QStringLiteral("--ping only applies to servers")};
    if (out.revealSecrets && out.command != QLatin1String("config"))
        throw UsageError{QStringLiteral("--reveal-secrets only applies to config")};
    if (out.smart && out.command != QLatin1String("connect"))
        throw UsageError{QStringLiteral("--smart only applies to connect")};

    // config has its argument by now, as its minimum is 1. connect may have none, and then
    // serverId stays empty.
    if (out.command == QLatin1String("config") || out.command == QLatin1String("connect")) {
        if (!out.args.isEmpty()) {
            out.serverId = parseServerId(out.args.first());
            if (!out.serverId)
                throw UsageError{
                    QStringLiteral("SERVER_ID must be a number, not '%1'; ").arg(out.args.first()) + usage};
        }
        // "connect 7 --smart" passes the count check, because --smart is no positional argument,
        // so the conflict has to be caught here.
        if (out.smart && out.serverId)
            throw UsageError{QStringLiteral("give either SERVER_ID or --smart; ") + usage};
    }
    return out;
}

} // namespace morvane
