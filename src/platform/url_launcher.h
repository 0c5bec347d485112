#pragma once

#include <QUrl>

namespace morvane {

// Opens an address in the user's external browser.
class UrlLauncher {
public:
    virtual ~UrlLauncher() = default;
    // False when the address was not handed to a browser.
    virtual bool open(const QUrl& url) = 0;
    // Shows a local folder (a file: address) in the system's file manager. False when the address
    // is not an existing local folder or nothing took it.
    virtual bool openFolder(const QUrl& folder) = 0;
};

// QDesktopServices, limited to web addresses: addresses come from the backend and settings, and a
// file: or custom-scheme address would start a local program instead of a browser.
class DesktopUrlLauncher final : public UrlLauncher {
public:
    bool open(const QUrl& url) override;
    bool openFolder(const QUrl& folder) override;

    static bool isWebAddress(const QUrl& url);
};

} // namespace morvane
