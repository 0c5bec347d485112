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
    QString singboxPath;         // engine/singbox_path as an absolute path, empty when not set
    // engine/demo: the engine is a demo one (the test tree's stand-in for sing-box): connections
    // come up, but traffic is not tunnelled. The window and the command line say so.
    bool demoEngine = false;
    // service/name: where the privileged service answers (defaultServiceName()); empty: sing-box
    // and the block run in this process, which then needs the rights for them.
    QString serviceName;

    // A socket path on Linux; on Windows a pipe in the namespace where only an administrator's
    // process can create one, so that nobody can take the name first.
    static QString defaultServiceName();

    static AppConfig defaults();
    // Defaults overridden by the keys present in the file. Fails when the file cannot be read, is
    // not an INI file line by line (every line blank, a comment, a [section] or key=value with a
    // value), or a value is unusable (see validate). A relative engine/singbox_path is taken from
    // the file's folder.
    static AppConfig load(const QString& iniFile);

    // Fails unless the base URL is https://, or http:// to a loopback host, so a bearer token
    // never crosses a network in clear; and unless it is an origin with an optional path: a user,
    // a password, a query or a fragment would go into every request (and a password into the log).
    void validate() const;

    // A configured sing-box path made absolute: a relative one is taken from `baseFolder` (never
    // from the current folder, which is wherever the program was started). Empty stays empty.
    static QString resolveSingboxPath(const QString& configured, const QString& baseFolder);

    static bool isLoopbackHost(const QString& host);
};

} // namespace morvane
