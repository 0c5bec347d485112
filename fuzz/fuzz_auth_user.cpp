// The identity record: a sign-in or guest sign-in body text, its token and its "user".
#include "fuzz_support.h"
#include "models/auth_user.h"
#include "services/api_client.h"

using namespace morvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Takes the same body through the success check, the failure text, the token and the user in
    // turn, whether or not it reports success.
    return fuzz::run([&] {
        const Json body = ApiClient::decodeStrict(fuzz::text(data, size));
        (void)ApiClient::isSuccess(body);
        (void)ApiClient::failureText(body, QStringLiteral("Login failed"));
        if (const Json& token = member(body, "token"); !token.is_null())
            (void)jsonText(token);
        const Json& user = member(body, "user");
        // A missing or null user is parsed as an empty object, so fromJson also meets a record
        // without fields. Other types, such as a string, are skipped.
        if (user.is_null() || user.is_object()) {
            const AuthUser parsed = AuthUser::fromJson(user.is_object() ? user : Json::object());
            (void)parsed.isRegistered();
            (void)parsed.isGoogleAccount();
        }
    });
}
