#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

namespace morvane {

// Settings that are not built into any page: built-in defaults, overridden key by key by an INI file.
struct AppConfig {
    QString backendBaseUrl;      // backend/base_url, no trailing slash
    QStringList healthProbeUrls; // health/probe_urls, probed in order
    QString websiteUrl;          // links/website
    QString supportUrl;          // links/support
    QString storeUrl;            // links/store
    QString facebookUrl;         // links/facebook
    QString supportEmail;        // contact/support_email
    QString adminEmail;          // contact/admin_email
    QString telegramHandle;      // contact/telegram
    QString guestEmail;          // contact/guest_email
    QString singboxPath;         // engine/singbox_path, empty when not set
    // service/name: where the privileged service answers (defaultServiceName()); empty: sing-box
    // and the block run in this process, which then needs the rights for them.
    QString serviceName;

    // A socket path on Linux; on Windows a pipe in the namespace where only an administrator's
    // process can create one, so that nobody can take the name first.
    static QString defaultServiceName();

    static AppConfig defaults();
    // Defaults overridden by the keys present in the file. Fails when the file cannot be read
    // or a value is unusable (see validate).
    static AppConfig load(const QString& iniFile);

    // Fails unless the base URL is https://, or http:// to a loopback host, so a bearer token
    // never crosses a network in clear.
    void validate() const;

    static bool isLoopbackHost(const QString& host);
};

} // namespace morvane
