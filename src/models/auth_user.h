#pragma once

#include "core/json.h"

#include <QString>
#include <optional>

namespace morvane {

// The signed-in user or guest.
struct AuthUser {
    std::optional<qint64> id;
    std::optional<QString> guestId;
    QString type;
    bool isPremium = false;
    std::optional<QString> email;
    std::optional<QString> fullName;
    std::optional<QString> premiumExpiry;
    QString authProvider;

    // Fails with a type error when "id" is present and not a JSON integer.
    static AuthUser fromJson(const Json& object);

    bool isGoogleAccount() const;
    // Present id and a type other than "guest".
    bool isRegistered() const;
};

} // namespace morvane
