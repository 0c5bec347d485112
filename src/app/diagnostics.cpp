/*
 * Builds a plain-text report of version, configuration, connection state and the end of the log,
 * and writes it to a file. The report is put together as a list of lines and masked as one text at
 * the end, so settings, state and log lines go through the same masking. Reading the log is
 * bounded both in bytes and in lines. Saving replaces the target only once everything has been
 * written.
 */
#include "app/diagnostics.h"

#include "app/app_context.h"
#include "core/error.h"

#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringBuilder>
#include <QSysInfo>
#include <deque>

namespace morvane::diagnostics {

namespace {

QString yesNo(bool value) {
    return value ? QStringLiteral("yes") : QStringLiteral("no");
}

QString masks(const QRegularExpressionMatch& match, int group) {
    return QString(match.capturedLength(group), QLatin1Char('*'));
}

// Replaces capture group `group` of every match by asterisks of its length.
QString maskGroup(QString text, const QRegularExpression& pattern, int group) {
    // Only the group is replaced; the rest of the match stays readable. For "token=abc;" the group
    // spans 6 to 9: "token=" is copied, "***" added, and the tail from 9 gives ";".
    QString out;
    qsizetype from = 0;
    for (auto it = pattern.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        out += QStringView(text).mid(from, match.capturedStart(group) - from);
        out += masks(match, group);
        from = match.capturedEnd(group);
    }
    out += QStringView(text).mid(from);
    return out;
}

} // namespace

// A log that cannot be opened gives an empty list, so a report can still be made without it.
QStringList lastLines(const QString& file, int count, qint64 maxBytes) {
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return {};
    // A file of 1000 bytes with a bound of 300 is read from 700; one shorter than the bound is
    // read from 0.
    const qint64 start = std::max<qint64>(0, in.size() - maxBytes);
    if (!in.seek(start))
        return {};
    // The read is capped as well, so a log that grows after its size was taken cannot exceed the
    // bound.
    QList<QByteArray> parts = in.read(maxBytes).split('\n');
    if (start > 0 && !parts.isEmpty())
        parts.removeFirst(); // the rest of a line that began before the bound
    // A final newline leaves an empty last part: "a\nb\n" splits into "a", "b" and "". It would
    // otherwise use up one of the counted lines.
    if (!parts.isEmpty() && parts.last().isEmpty())
        parts.removeLast();
    // A sliding window: with a count of 2, the lines a, b, c end as b, c. Trimming also drops the
    // carriage return of a CRLF ending.
    std::deque<QString> lines;
    for (const QByteArray& part : parts) {
        lines.push_back(QString::fromUtf8(part).trimmed());
        if (int(lines.size()) > count)
            lines.pop_front();
    }
    return QStringList(lines.begin(), lines.end());
}

QString maskSecrets(QString text) {
    static const QRegularExpression uuid(
        QStringLiteral("([0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12})"));
    static const QRegularExpression bearer(QStringLiteral("Bearer\\s+([^\\s\"',;]+)"),
                                           QRegularExpression::CaseInsensitiveOption);
    // token=…, "password":"…", uuid: …, auth_token = … and the like.
    static const QRegularExpression keyed(
        QStringLiteral("(?:token|password|passwd|uuid|secret)[\"']?\\s*[:=]\\s*[\"']?([^\\s\"',;&}]+)"),
        QRegularExpression::CaseInsensitiveOption);
    // The Bearer pass must come before the keyed one. In "token: Bearer abc" the keyed pattern
    // captures just the word "Bearer"; run first, it would star that word out, the Bearer pattern
    // would no longer match, and abc would stay. Text already masked may match again, which only
    // turns asterisks into as many asterisks.
    text = maskGroup(text, uuid, 1);
    text = maskGroup(text, bearer, 1);
    return maskGroup(text, keyed, 1);
}

QString report(AppContext& context) {
    const AppConfig& config = context.config();
    const PackageInfo& package = context.package();
    VpnController& vpn = context.controller();
    AuthService& auth = context.auth();
    QStringList lines;
    lines << QStringLiteral("Morvane VPN diagnostics")
          << (QStringLiteral("Version: ") % package.versionName % u" (build " % package.buildNumber % u')')
          << (QStringLiteral("Operating system: ") % QSysInfo::prettyProductName() % u", kernel " %
              QSysInfo::kernelType() % u' ' % QSysInfo::kernelVersion() % u", " % QSysInfo::currentCpuArchitecture())
          << QString();
    lines << QStringLiteral("[Configuration]")
          << (QStringLiteral("backend/base_url=") % config.backendBaseUrl)
          << (QStringLiteral("health/probe_urls=") % config.healthProbeUrls.join(QLatin1Char(',')))
          << (QStringLiteral("links/website=") % config.websiteUrl)
          << (QStringLiteral("links/support=") % config.supportUrl)
          << (QStringLiteral("engine/singbox_path=") % config.singboxPath)
          << (QStringLiteral("engine/demo=") % (config.demoEngine ? u"true" : u"false")) << QString();
    lines << QStringLiteral("[State]") << (QStringLiteral("Signed in as a registered user: ") % yesNo(auth.isRegisteredUser()))
          << (QStringLiteral("Connected: ") % yesNo(vpn.isConnected()) % u", connecting: " % yesNo(vpn.isConnecting()))
          << (QStringLiteral("Status: ") % vpn.statusMessage())
          << (QStringLiteral("Selected server: ") % vpn.selectedServerName() % u" (id " %
              QString::number(vpn.selectedServerId()) % u')')
          << (QStringLiteral("Paid plan: ") % yesNo(vpn.hasPremiumPlan()))
          << (QStringLiteral("Auto-reconnect: ") % yesNo(vpn.alwaysAutoReconnectEnabled()) %
              u", waiting to reconnect: " % yesNo(vpn.autoReconnectPending()) % u", network lost: " %
              yesNo(vpn.networkLost()))
          << (QStringLiteral("sing-box running: ") % yesNo(context.tunnel().isRunning()))
          << (QStringLiteral("Last connect error: ") % vpn.lastConnectError()) << QString();
    // The heading names the limit; a shorter log gives fewer lines.
    lines << QStringLiteral("[Log: the last %1 lines]").arg(kLogLines);
    lines += lastLines(context.paths().logFile(), kLogLines);
    // Masking the joined text also covers values such as the last connect error. The logger's own
    // masking runs first, then the patterns above.
    return maskSecrets(context.logger().masked(lines.join(QLatin1Char('\n')) + QLatin1Char('\n')));
}

// Throws Error when the file cannot be opened or committed; a file already at the path is then
// left as it was.
void save(AppContext& context, const QString& path) {
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        throw Error(QStringLiteral("Cannot write ") % path % u": " % out.errorString());
    // Set before any content is written, so the report is never held in a file with wider
    // permissions.
    out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    out.write(report(context).toUtf8());
    // The result of write() needs no check of its own, because commit() fails after a failed
    // write.
    if (!out.commit())
        throw Error(QStringLiteral("Cannot write ") % path % u": " % out.errorString());
    context.logger().log(QStringLiteral("DIAGNOSTICS: saved"));
}

} // namespace morvane::diagnostics
