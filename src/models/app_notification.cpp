#include "models/app_notification.h"

#include "core/plain_text.h"
#include "models/lenient_json.h"

#include <QRegularExpression>
#include <cmath>
#include <limits>

namespace morvane {

namespace {

// Returns a reference into `object`, or to one shared null, so the result must not outlive
// `object`.
const Json& field(const Json& object, const char* key) {
    static const Json absent;
    if (!object.is_object())
        return absent;
    const auto it = object.find(key);
    return it == object.end() ? absent : *it;
}

std::optional<QString> optionalText(const Json& object, const char* key) {
    return lenient::toText(field(object, key));
}

} // namespace

AppNotification AppNotification::fromJson(const Json& object, const QString& defaultSource) {
    AppNotification item;
    item.id = lenient::toInt(field(object, "id"), 0);
    item.source = optionalText(object, "source").value_or(defaultSource);
    item.title = plain::capped(optionalText(object, "title").value_or(QStringLiteral("Notification")),
                               plain::kMaxNameLength);
    item.message =
        plain::capped(optionalText(object, "message").value_or(QString()), plain::kMaxMessageLength);
    if (const auto created = optionalText(object, "created_at"))
        item.createdAt = parseCreatedAt(*created);
    return item;
}

std::optional<QDateTime> AppNotification::parseCreatedAt(const QString& text) {
    // Date, optional time (hour, minute, second, fraction), optional zone; separators optional as
    // ISO 8601's basic format allows.
    static const QRegularExpression pattern(QStringLiteral(
        R"(^([+-]?\d{4,6})-?(\d\d)-?(\d\d))"
        R"((?:[T ](\d\d)(?::?(\d\d)(?::?(\d\d)(?:[.,](\d+))?)?)?( ?[zZ]| ?([-+])(\d\d)(?::?(\d\d))?)?)?$)"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;

    // A group that took no part in the match is empty text and converts to 0, so a date alone
    // means midnight and "T10" means 10:00:00.
    const auto number = [&match](int group) { return match.captured(group).toInt(); };
    const QDate date(number(1), number(2), number(3));
    if (!date.isValid())
        return std::nullopt;

    // Exactly three digits are needed for milliseconds: "5" becomes "500", "1234567" is cut to
    // "123", and no fraction becomes "000".
    QString fraction = match.captured(7).left(3);
    while (fraction.size() < 3)
        fraction.append(QLatin1Char('0'));
    const QTime time(number(4), number(5), number(6), fraction.toInt());
    if (!time.isValid())
        return std::nullopt;

    if (!match.hasCaptured(8))
        return QDateTime(date, time, Qt::LocalTime);
    int offsetSeconds = 0;
    // "Z" fills group 8 but not the sign group 9, so its offset stays 0. "-05:30" gives (5 * 60 +
    // 30) * 60 = 19800, then -19800.
    if (match.hasCaptured(9)) {
        const int hours = number(10);
        const int minutes = number(11);
        if (hours > 23 || minutes > 59)
            return std::nullopt;
        offsetSeconds = (hours * 60 + minutes) * 60;
        if (match.captured(9) == QLatin1String("-"))
            offsetSeconds = -offsetSeconds;
    }
    const QDateTime instant(date, time, Qt::OffsetFromUTC, offsetSeconds);
    if (!instant.isValid())
        return std::nullopt;
    return instant.toLocalTime();
}

// The source is part of the key because an id alone does not tell the two lists apart: "user:12"
// and "broadcast:12" are different items.
QString AppNotification::readKey() const {
    return source + QLatin1Char(':') + QString::number(id);
}

} // namespace morvane
