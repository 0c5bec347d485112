/*
 * Fails each device info request with an Error, as a desktop has no handler for it.
 */
#include "platform/device_info.h"

#include "core/error.h"

namespace morvane {

QCoro::Task<std::optional<QVariantMap>> DesktopDeviceInfoChannel::getDeviceInfo() {
    throw Error(QStringLiteral("MissingPluginException(No implementation found for method getDeviceInfo on "
                               "channel morvane_vpn/device_info)"));
    // Never reached, but it makes this a coroutine, so the Error arrives through the task.
    co_return std::nullopt;
}

} // namespace morvane
