#pragma once

#include "ui/ui_services.h"

#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace morvane {

// The texts of the About, Support and Privacy pages, with the addresses and contacts taken from
// the configuration. The pages have nothing to operate but their back control.
class InfoPagesState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("InfoPagesState belongs to the window")
    // The About page's text under its "Morvane VPN" heading.
    Q_PROPERTY(QString aboutText READ aboutText CONSTANT)
    // The Support page's lines under "Need Help?": e-mail, admin, website and Telegram.
    Q_PROPERTY(QStringList supportLines READ supportLines CONSTANT)
    Q_PROPERTY(QString privacyText READ privacyText CONSTANT)

public:
    explicit InfoPagesState(UiServices services, QObject* parent = nullptr);

    QString aboutText() const;
    QStringList supportLines() const;
    QString privacyText() const;

private:
    UiServices m_services;
};

} // namespace morvane
