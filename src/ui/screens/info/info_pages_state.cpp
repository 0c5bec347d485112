#include "ui/screens/info/info_pages_state.h"

#include "core/app_config.h"

namespace morvane {

InfoPagesState::InfoPagesState(Services services, Navigator& navigator, QObject* parent)
    : PageState(navigator, parent), m_services(services) {}

QString InfoPagesState::aboutText() const {
    const AppConfig& config = m_services.config;
    return QStringList{
        QStringLiteral("Fast, secure and reliable VPN service"),
        QStringLiteral("designed for Morvane users."),
        QString(),
        QStringLiteral("Features:"),
        QStringLiteral("• Secure Connection"),
        QStringLiteral("• Fast Servers"),
        QStringLiteral("• Premium Access"),
        QStringLiteral("• Privacy Protection"),
        QString(),
        QStringLiteral("Website: ") + config.websiteUrl,
        QStringLiteral("Support: ") + config.supportEmail,
        QStringLiteral("Admin: ") + config.adminEmail,
        QString(),
        QStringLiteral("Thank you for using Morvane VPN."),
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
        QStringLiteral("Email: ") + config.supportEmail,
        QStringLiteral("Admin: ") + config.adminEmail,
        QStringLiteral("Website: ") + config.websiteUrl,
        QStringLiteral("Telegram: ") + telegram,
    };
}

QString InfoPagesState::privacyText() const {
    return QStringList{
        QStringLiteral("Morvane VPN Privacy Policy"),
        QString(),
        QStringLiteral("We do not collect browsing activity."),
        QStringLiteral("We do not sell user data."),
        QStringLiteral("We only collect basic analytics to improve app performance."),
        QString(),
        QStringLiteral("Thank you for using Morvane VPN."),
    }
        .join(QLatin1Char('\n'));
}

} // namespace morvane
