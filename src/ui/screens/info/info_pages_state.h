#pragma once

#include "ui/page_state.h"
#include "ui/ui_services.h"

#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace morvane {

// The texts of the About, Support and Privacy pages, with the addresses and contacts taken from
// the configuration, one state per opening of one of them. The pages have nothing to operate but
// their back control.
class InfoPagesState : public morvane::PageState {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The navigator makes one for each opening of the page")
    // The About page's text under its "Morvane VPN" heading.
    Q_PROPERTY(QString aboutText READ aboutText CONSTANT)
    // The Support page's lines under "Need Help?": e-mail, admin, website and Telegram.
    Q_PROPERTY(QStringList supportLines READ supportLines CONSTANT)
    Q_PROPERTY(QString privacyText READ privacyText CONSTANT)

public:
    // The services it uses.
    struct Services {
        const AppConfig& config;
    };

    InfoPagesState(Services services, Navigator& navigator, QObject* parent = nullptr);

    QString aboutText() const;
    QStringList supportLines() const;
    QString privacyText() const;

private:
    Services m_services;
};

} // namespace morvane
