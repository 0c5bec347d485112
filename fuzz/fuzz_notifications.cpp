// The notification records: a notification list body text, as broadcasts and as the account's own.
#include "fuzz_support.h"
#include "services/api_client.h"
#include "services/notification_service.h"

using namespace morvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzz::run([&] {
        const Json body = ApiClient::decodeStrict(fuzz::text(data, size));
        (void)ApiClient::failureText(body, QStringLiteral("Failed to load notifications"));
        for (const QString& source : {QStringLiteral("broadcast"), QStringLiteral("user")})
            for (const AppNotification& item : NotificationService::parseNotificationList(body, source))
                (void)item.readKey();
    });
}
