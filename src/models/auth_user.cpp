/*
 * Builds the account record from JSON and classifies it. The order in fromJson matters: the
 * default type depends on the id, and the default provider depends on the type.
 */
#include "models/auth_user.h"

#include "core/error.h"

namespace morvane {

namespace {

std::optional<QString> optionalText(const Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return std::nullopt;
    return jsonText(*it);
}

} // namespace

AuthUser AuthUser::fromJson(const Json& object) {
    AuthUser user;
    if (const auto it = object.find("id"); it != object.end() && !it->is_null()) {
        // Strict on purpose of the type check: 7 is accepted, while 7.0 and "7" throw. An absent
        // or null id is allowed and leaves the field empty.
        if (!it->is_number_integer())
            throw Error(QStringLiteral("TypeError: user id must be an integer, not ") + jsonTypeName(*it));
        user.id = it->get<qint64>();
    }
    user.guestId = optionalText(object, "guest_id");
    // Without a type, the id decides: id 7 gives "user", no id gives "guest".
    user.type =
        optionalText(object, "type").value_or(user.id ? QStringLiteral("user") : QStringLiteral("guest"));
    // Only true and a number equal to 1 count; 2, "1" and "true" leave the flag false.
    if (const auto it = object.find("is_premium"); it != object.end())
        user.isPremium =
            (it->is_boolean() && it->get<bool>()) || (it->is_number() && it->get<double>() == 1.0);
    user.email = optionalText(object, "email");
    user.fullName = optionalText(object, "full_name");
    user.premiumExpiry = optionalText(object, "premium_expiry");
    user.authProvider = optionalText(object, "auth_provider")
                            .value_or(user.type == QLatin1String("guest") ? QStringLiteral("guest")
                                                                          : QStringLiteral("password"));
    return user;
}

bool AuthUser::isGoogleAccount() const {
    return authProvider.toLower() == QLatin1String("google");
}

// The test is for presence, not value, so an id of 0 still counts.
bool AuthUser::isRegistered() const {
    return id.has_value() && type != QLatin1String("guest");
}

} // namespace morvane
