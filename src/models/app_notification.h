#pragma once

#include "core/json.h"

#include <QDateTime>
#include <QString>
#include <optional>

namespace morvane {

// One notification, from the broadcast list or from the signed-in account's list.
struct AppNotification {
    qint64 id = 0;
    QString source;
    QString title;
    QString message;
    std::optional<QDateTime> createdAt; // local time

    // Never fails on a JSON object: every field takes its default. `defaultSource` is "user" or
    // "broadcast", after the list the item came from.
    static AppNotification fromJson(const Json& object, const QString& defaultSource);

    // An ISO 8601 date or date-time ("T" or a space between them; no zone means local time),
    // converted to local time; absent when the text is not one.
    static std::optional<QDateTime> parseCreatedAt(const QString& text);

    // "broadcast:12": how this device remembers what it has read.
    QString readKey() const;
};

} // namespace morvane
