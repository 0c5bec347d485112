/*
 * Turns seconds, megabytes, country texts and dates into the strings the screens show. The
 * functions that take a date as text first sort out blank text, then parse, and fall back to the
 * raw text or a fixed word when parsing fails. Those given a zone read the text through parseIn;
 * premiumExpiry uses the local zone instead.
 */
#include "ui/format.h"

#include "models/app_notification.h"

#include <QRegularExpression>
#include <QTimeZone>
#include <array>
#include <utility>

namespace morvane::format {

namespace {

bool isBlank(const std::optional<QString>& text) {
    return !text || text->trimmed().isEmpty();
}

// An ISO 8601 date or date-time as a moment in `zone`; a value without a zone is a time there.
std::optional<QDateTime> parseIn(const QString& text, const QTimeZone& zone) {
    const QString trimmed = text.trimmed();
    const std::optional<QDateTime> moment = AppNotification::parseCreatedAt(trimmed);
    if (!moment)
        return std::nullopt;
    // The parser gives the instant; whether the text named its zone decides how to read it.
    static const QRegularExpression zoned(QStringLiteral(R"([T ]\d\d.*(?:[zZ]|[-+]\d\d(?::?\d\d)?)$)"));
    // The pattern wants a T or a space and two digits before the offset, so the "-07" that ends
    // "2025-03-07" is not taken for one. "2025-03-07T10:00Z" keeps its instant, and its clock
    // reading moves to `zone`.
    if (zoned.match(trimmed).hasMatch())
        return moment->toTimeZone(zone);
    // No zone named: the parsed date and clock reading stay as they are and only get `zone`
    // attached.
    return QDateTime(moment->date(), moment->time(), zone);
}

// A moment's wall-clock reading in its zone, as if it were UTC: differences between two of these
// count calendar hours, so a day with a clock change still counts as one day.
QDateTime wallClock(const QDateTime& moment) {
    return QDateTime(moment.date(), moment.time(), Qt::UTC);
}

} // namespace


QString connectedTime(qint64 seconds) {
    seconds = std::max<qint64>(seconds, 0);
    // 3725 gives h 1, m 2 and s 5, so "1:02:05"; 59 gives "00:59".
    const qint64 h = seconds / 3600;
    const qint64 m = (seconds % 3600) / 60;
    const qint64 s = seconds % 60;
    const QString mmss = QStringLiteral("%1:%2").arg(m, 2, 10, QLatin1Char('0')).arg(s, 2, 10, QLatin1Char('0'));
    return h > 0 ? QString::number(h) + QLatin1Char(':') + mmss : mmss;
}

QString homeMegabytes(qint64 mb) {
    if (mb < 1024)
        return QString::number(mb) + QStringLiteral(" MB");
    // Wholeness is tested on the megabytes, not on the rounded result: 2048 gives "2 GB", while
    // 2047 rounds to "2.0 GB".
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
    // Lower case because the table's words are; contains() also matches inside longer texts, so
    // "South Korea" finds "korea".
    const QString text = country.trimmed().toLower();
    for (const auto& [word, code] : kFlags) {
        if (text.contains(word))
            return QStringLiteral("qrc:/Morvane/assets/flags/%1.svg").arg(code);
    }
    return {};
}

QString localDate(const QDateTime& moment) {
    // Converted before the date is taken, since the same moment can fall on another day in local
    // time.
    const QDate date = moment.toLocalTime().date();
    return QStringLiteral("%1-%2-%3")
        .arg(date.year())
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'));
}


QString profileDate(const std::optional<QString>& text, const QTimeZone& zone) {
    if (isBlank(text))
        return QStringLiteral("Not active");
    const std::optional<QDateTime> moment = parseIn(*text, zone);
    if (!moment)
        return *text;
    const QDate date = moment->date();
    return QStringLiteral("%1-%2-%3")
        .arg(date.year())
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'));
}

QString daysRemaining(const std::optional<QString>& text, const QDateTime& now, const QTimeZone& zone) {
    if (isBlank(text))
        return QStringLiteral("No expiry");
    const std::optional<QDateTime> expiry = parseIn(*text, zone);
    if (!expiry)
        return QStringLiteral("Unknown");
    // Today's midnight in `zone`, labelled UTC like wallClock's result so that the two subtract as
    // plain clock readings. With now at 15:00 on 7 March and the expiry at 10:00 on 8 March the
    // gap is 34 hours, so 1 day; counted from now it would be 19 hours, so 0.
    const QDateTime midnight(now.toTimeZone(zone).date(), QTime(0, 0), Qt::UTC);
    constexpr qint64 kDayMs = 24LL * 60 * 60 * 1000;
    const qint64 days = midnight.msecsTo(wallClock(*expiry)) / kDayMs; // truncates toward zero
    if (days < 0)
        return QStringLiteral("Expired");
    if (days == 0)
        return QStringLiteral("Expires today");
    if (days == 1)
        return QStringLiteral("1 day remaining");
    return QString::number(days) + QStringLiteral(" days remaining");
}

QString profileMegabytes(std::optional<qint64> value) {
    if (!value)
        return QStringLiteral("Unlimited");
    if (*value < 1024)
        return QString::number(*value) + QStringLiteral(" MB");
    const double gb = double(*value) / 1024.0;
    // The number of decimals is chosen before rounding: 10200 is about 9.96 and prints as "10.0
    // GB", while 10240 prints as "10 GB".
    return QString::number(gb, 'f', gb >= 10 ? 0 : 1) + QStringLiteral(" GB");
}

QString premiumExpiry(const std::optional<QString>& text) {
    if (!text || text->trimmed().isEmpty())
        return QStringLiteral("Not active");
    const std::optional<QDateTime> moment = AppNotification::parseCreatedAt(text->trimmed());
    return moment ? format::localDate(*moment) : *text;
}

} // namespace morvane::format
