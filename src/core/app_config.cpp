#include "core/app_config.h"

#include "core/error.h"

#include <QFileInfo>
#include <QHostAddress>
#include <QSettings>

namespace morvane {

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

AppConfig AppConfig::load(const QString& iniFile) {
    AppConfig c = defaults();
    if (iniFile.isEmpty())
        return c;
    if (!QFileInfo(iniFile).isReadable())
        throw Error(QStringLiteral("Cannot read configuration file ") + iniFile);
    QSettings ini(iniFile, QSettings::IniFormat);
    if (ini.status() != QSettings::NoError)
        throw Error(QStringLiteral("Configuration file is not a valid INI file: ") + iniFile);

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
    text("service/name", c.serviceName);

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
    const QUrl url(backendBaseUrl, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        throw Error(QStringLiteral("backend/base_url is not a valid URL: ") + backendBaseUrl);
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return;
    if (scheme == QLatin1String("http") && isLoopbackHost(url.host()))
        return;
    if (scheme == QLatin1String("http"))
        throw Error(QStringLiteral("backend/base_url must use https:// (plain http:// is only allowed for a "
                                   "loopback host such as 127.0.0.1 or localhost): ") +
                    backendBaseUrl);
    throw Error(QStringLiteral("backend/base_url must be an https:// URL: ") + backendBaseUrl);
}

} // namespace morvane
