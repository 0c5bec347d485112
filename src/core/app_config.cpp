/*
 * Builds the client's settings out of built-in defaults and an optional INI file, and throws Error
 * for input it refuses. Loading copies the defaults, checks the file's raw lines, lets QSettings
 * parse the same file, overrides the copy key by key, and validates the base URL last. The line
 * check has to come before the parsing, since QSettings alone would let a damaged line pass
 * unnoticed. The work is done on a local copy, so a failure leaves no half-filled configuration
 * behind.
 */
#include "core/app_config.h"

#include "core/error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QSettings>
#include <QStringDecoder>

namespace morvane {

// The sing-box path and the demo flag are not set here: they keep the struct's own values, empty
// and false. With no INI file, load() returns exactly this, without running validate().
AppConfig AppConfig::defaults() {
    AppConfig c;
    c.backendBaseUrl = QStringLiteral("https://api.morvanevpn.com/api");
    c.healthProbeUrls = {QStringLiteral("https://cp.cloudflare.com/generate_204"),
                         QStringLiteral("https://www.gstatic.com/generate_204")};
    c.websiteUrl = QStringLiteral("https://morvanevpn.com");
    c.supportUrl = QStringLiteral("https://morvanevpn.com/support");
    c.storeUrl = QStringLiteral("https://morvanevpn.com/store");
    c.facebookUrl = QStringLiteral("https://www.facebook.com/morvanevpn");
    c.supportEmail = QStringLiteral("support@morvanevpn.com");
    c.adminEmail = QStringLiteral("admin@morvanevpn.com");
    c.telegramHandle = QStringLiteral("@morvanevpn");
    c.guestEmail = QStringLiteral("guest@morvanevpn.com");
    c.serviceName = defaultServiceName();
    return c;
}

namespace {

// QSettings reads any bytes as some INI file (a line without "=" is skipped), so a damaged file
// would quietly fall back to the built-in service. Each line must be one of the forms below.
void checkIniLines(const QString& iniFile) {
    QFile file(iniFile);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Cannot read configuration file ") + iniFile + QStringLiteral(": ") +
                    file.errorString());
    // Far beyond any configuration of this client.
    constexpr qint64 kMaxBytes = 1024 * 1024;
    // Checked before readAll(), so that an oversized file is refused without being read into
    // memory.
    if (file.size() > kMaxBytes)
        throw Error(QStringLiteral("Configuration file is larger than 1 MiB: ") + iniFile);
    const QByteArray bytes = file.readAll();
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(bytes);
    // A NUL byte is valid UTF-8, so the decoder does not report it and it is looked for
    // separately.
    if (decoder.hasError() || bytes.contains('\0'))
        throw Error(QStringLiteral("Configuration file is not a valid INI file (not UTF-8 text): ") +
                    iniFile);
    // The one setting whose empty value means something: sing-box and the block in this process.
    const QString mayBeEmpty = QStringLiteral("service/name");
    const QStringList lines = text.split(QLatin1Char('\n'));
    QString section;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // Trimming also drops the "\r" that a Windows line ending leaves after the split at "\n".
        const QString line = lines[i].trimmed();
        if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#'))
            continue;
        QString problem;
        if (line.startsWith(u'[')) {
            // The shortest header that passes has three characters, such as "[a]"; "[]" is
            // refused.
            if (!line.endsWith(u']') || line.size() < 3)
                problem = QStringLiteral("a section must be written [name]");
            section = line.mid(1, line.size() - 2).trimmed();
        } else {
            const qsizetype equals = line.indexOf(u'=');
            // Built before "=" is known to exist: for -1, left() returns the whole line, and the
            // first branch below then reports the problem. For "name=" under [service], equals is
            // 4 and the key is "service/name", the one allowed to stay empty.
            const QString key = section + u'/' + line.left(equals).trimmed();
            if (equals < 0)
                problem = QStringLiteral("a key without \"=\"");
            else if (line.left(equals).trimmed().isEmpty())
                problem = QStringLiteral("a value without a key");
            else if (line.mid(equals + 1).trimmed().isEmpty() && key != mayBeEmpty)
                problem = QStringLiteral("a key without a value");
        }
        // Keeps the first problem found: a line already refused above is not given a second
        // reason.
        for (const QChar c : line)
            if (problem.isEmpty() && c.unicode() < 0x20 && c != u'\t' && c != u'\r')
                problem = QStringLiteral("a control character");
        if (!problem.isEmpty())
            throw Error(QStringLiteral("Configuration file is not a valid INI file: %1 line %2: %3")
                            .arg(iniFile, QString::number(i + 1), problem));
    }
}

} // namespace

// The empty case returns early because an empty relative path would otherwise resolve to the base
// folder itself. cleanPath() then folds the dots: "../bin/sing-box" from "/opt/app" becomes
// "/opt/bin/sing-box".
QString AppConfig::resolveSingboxPath(const QString& configured, const QString& baseFolder) {
    if (configured.isEmpty())
        return {};
    const QString expanded = QDir::fromNativeSeparators(configured);
    return QDir::cleanPath(QDir::isAbsolutePath(expanded) ? expanded
                                                          : QDir(baseFolder).absoluteFilePath(expanded));
}

AppConfig AppConfig::load(const QString& iniFile) {
    AppConfig c = defaults();
    if (iniFile.isEmpty())
        return c;
    if (!QFileInfo(iniFile).isReadable())
        throw Error(QStringLiteral("Cannot read configuration file ") + iniFile);
    checkIniLines(iniFile);
    QSettings ini(iniFile, QSettings::IniFormat);
    if (ini.status() != QSettings::NoError)
        throw Error(QStringLiteral("Configuration file is not a valid INI file: ") + iniFile);

    // A key missing from the file leaves the target alone, which is how a default survives. A key
    // present with an empty value does overwrite it, so an empty service/name replaces the
    // built-in one.
    const auto text = [&ini](const char* key, QString& target) {
        const QVariant v = ini.value(QLatin1String(key));
        if (!v.isValid())
            return;
        // An INI value with commas comes back as a list; the setting is the whole text.
        target =
            v.typeId() == QMetaType::QStringList ? v.toStringList().join(QLatin1Char(',')) : v.toString();
        target = target.trimmed();
    };
    text("backend/base_url", c.backendBaseUrl);
    QString probes;
    text("health/probe_urls", probes);
    if (!probes.isEmpty()) {
        // The file's list replaces the default probes as a whole instead of adding to them. Empty
        // parts are skipped, so "a,,b" gives two entries.
        c.healthProbeUrls.clear();
        for (const QString& url : probes.split(QLatin1Char(','), Qt::SkipEmptyParts))
            c.healthProbeUrls.append(url.trimmed());
    }
    text("links/website", c.websiteUrl);
    text("links/support", c.supportUrl);
    text("links/store", c.storeUrl);
    text("links/facebook", c.facebookUrl);
    text("contact/support_email", c.supportEmail);
    text("contact/admin_email", c.adminEmail);
    text("contact/telegram", c.telegramHandle);
    text("contact/guest_email", c.guestEmail);
    text("engine/singbox_path", c.singboxPath);
    // Runs whether or not the key was present, as an empty path stays empty.
    c.singboxPath = resolveSingboxPath(c.singboxPath, QFileInfo(iniFile).absolutePath());
    QString demo;
    text("engine/demo", demo);
    if (!demo.isEmpty()) {
        // The comparison is exact, so "True" or "1" fails instead of being read as false.
        if (demo != QLatin1String("true") && demo != QLatin1String("false"))
            throw Error(QStringLiteral("engine/demo must be true or false: ") + demo);
        c.demoEngine = demo == QLatin1String("true");
    }
    text("service/name", c.serviceName);

    // Removes every trailing slash, so "/api//" ends as "/api". Done before validate(), which then
    // checks the text that is kept.
    while (c.backendBaseUrl.endsWith(QLatin1Char('/')))
        c.backendBaseUrl.chop(1);
    c.validate();
    return c;
}

QString AppConfig::defaultServiceName() {
#ifdef Q_OS_WIN
    return QStringLiteral("\\\\.\\pipe\\ProtectedPrefix\\Administrators\\Morvane VPN\\service");
#else
    return QStringLiteral("/run/morvane-vpn/service.sock");
#endif
}

bool AppConfig::isLoopbackHost(const QString& host) {
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

void AppConfig::validate() const {
    // Strict mode makes QUrl report malformed text as invalid instead of repairing it.
    const QUrl url(backendBaseUrl, QUrl::StrictMode);
    // What the URL holds besides its origin and path is never repeated: it may be a password.
    if (url.isValid() && !url.userInfo().isEmpty())
        throw Error(QStringLiteral("backend/base_url must not hold a user name or password"));
    if (url.isValid() && (url.hasQuery() || url.hasFragment()))
        throw Error(QStringLiteral("backend/base_url must be an origin with an optional path, without a "
                                   "query (?) or a fragment (#)"));
    // Covers text QUrl could not parse, where a password cannot be told apart from the rest. It
    // must stay ahead of the errors below, which repeat the URL in full. It also refuses an "@"
    // inside the path.
    if (backendBaseUrl.contains(u'@') || backendBaseUrl.contains(u'?') || backendBaseUrl.contains(u'#'))
        throw Error(QStringLiteral("backend/base_url is not a valid URL (it holds @, ? or #)"));
    if (!url.isValid() || url.host().isEmpty())
        throw Error(QStringLiteral("backend/base_url is not a valid URL: ") + backendBaseUrl);
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return;
    if (scheme == QLatin1String("http") && isLoopbackHost(url.host()))
        return;
    // Reached only by http to a host that is not loopback; it gets its own message so that the
    // loopback exception is explained.
    if (scheme == QLatin1String("http"))
        throw Error(QStringLiteral("backend/base_url must use https:// (plain http:// is only allowed for a "
                                   "loopback host such as 127.0.0.1 or localhost): ") +
                    backendBaseUrl);
    throw Error(QStringLiteral("backend/base_url must be an https:// URL: ") + backendBaseUrl);
}

} // namespace morvane
