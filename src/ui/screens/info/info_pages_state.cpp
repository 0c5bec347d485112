#include "ui/screens/info/info_pages_state.h"

#include "core/app_config.h"
#include "ui/texts.h"

namespace morvane {

InfoPagesState::InfoPagesState(Services services, Navigator& navigator, QObject* parent)
    : PageState(navigator, parent), m_services(services) {}

QString InfoPagesState::aboutText() const {
    const AppConfig& config = m_services.config;
    return QStringList{
        Texts::aboutIntro(),
        QString(),
        Texts::aboutFeatures(),
        QString(),
        Texts::infoWebsiteLine().arg(config.websiteUrl),
        Texts::infoSupportLine().arg(config.supportEmail),
        Texts::infoAdminLine().arg(config.adminEmail),
        QString(),
        Texts::infoThanks(),
    }
        .join(QLatin1Char('\n'));
}

QStringList InfoPagesState::supportLines() const {
    const AppConfig& config = m_services.config;
    // The handle is shown with its at-sign, whether or not the setting carries one.
    QString telegram = config.telegramHandle.trimmed();
    if (!telegram.isEmpty() && !telegram.startsWith(QLatin1Char('@')))
        telegram.prepend(QLatin1Char('@'));
    return {
        Texts::supportEmailLine().arg(config.supportEmail),
        Texts::infoAdminLine().arg(config.adminEmail),
        Texts::infoWebsiteLine().arg(config.websiteUrl),
        Texts::supportTelegramLine().arg(telegram),
    };
}

QString InfoPagesState::privacyText() const {
    return QStringList{
        Texts::privacyHeading(), QString(), Texts::privacyPromises(), QString(), Texts::infoThanks(),
    }
        .join(QLatin1Char('\n'));
}

} // namespace morvane
