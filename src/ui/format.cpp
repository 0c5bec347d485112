#include "ui/format.h"

#include <array>
#include <utility>

namespace morvane::format {

QString connectedTime(qint64 seconds) {
    seconds = std::max<qint64>(seconds, 0);
    const qint64 h = seconds / 3600;
    const qint64 m = (seconds % 3600) / 60;
    const qint64 s = seconds % 60;
    const QString mmss = QStringLiteral("%1:%2").arg(m, 2, 10, QLatin1Char('0')).arg(s, 2, 10, QLatin1Char('0'));
    return h > 0 ? QString::number(h) + QLatin1Char(':') + mmss : mmss;
}

QString megabytes(qint64 mb) {
    if (mb < 1024)
        return QString::number(mb) + QStringLiteral(" MB");
    const QString amount = mb % 1024 == 0 ? QString::number(mb / 1024) : QString::number(double(mb) / 1024.0, 'f', 1);
    return amount + QStringLiteral(" GB");
}

QString flagAsset(const QString& country) {
    // First match wins, in this order ("usa" after "united states").
    static const std::array<std::pair<QLatin1String, QLatin1String>, 7> kFlags{{
        {QLatin1String("singapore"), QLatin1String("sg")},
        {QLatin1String("japan"), QLatin1String("jp")},
        {QLatin1String("korea"), QLatin1String("kr")},
        {QLatin1String("united states"), QLatin1String("us")},
        {QLatin1String("usa"), QLatin1String("us")},
        {QLatin1String("thailand"), QLatin1String("th")},
        {QLatin1String("myanmar"), QLatin1String("mm")},
    }};
    const QString text = country.trimmed().toLower();
    for (const auto& [word, code] : kFlags) {
        if (text.contains(word))
            return QStringLiteral("qrc:/Morvane/assets/flags/%1.svg").arg(code);
    }
    return {};
}

QString localDate(const QDateTime& moment) {
    const QDate date = moment.toLocalTime().date();
    return QStringLiteral("%1-%2-%3")
        .arg(date.year())
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'));
}

bool isPaidPlan(const QString& planCode) {
    const QString code = planCode.toLower();
    return code == QLatin1String("plus") || code == QLatin1String("pro") || code == QLatin1String("ultra");
}

} // namespace morvane::format
