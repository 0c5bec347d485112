#pragma once

#include <QCoroTask>
#include <QVariantMap>
#include <optional>

namespace morvane {

// Request to the native host on the channel "morvane_vpn/device_info", method "getDeviceInfo".
// Answers nothing or a map; fails when the host has no handler.
class DeviceInfoChannel {
public:
    virtual ~DeviceInfoChannel() = default;
    virtual QCoro::Task<std::optional<QVariantMap>> getDeviceInfo() = 0;
};

// A desktop has no native host behind the channel: every call fails, and callers use their fallbacks.
class DesktopDeviceInfoChannel final : public DeviceInfoChannel {
public:
    QCoro::Task<std::optional<QVariantMap>> getDeviceInfo() override;
};

} // namespace morvane
