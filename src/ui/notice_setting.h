#pragma once

#include <QLatin1String>

namespace morvane {

// The user's switch for desktop notices (on unless turned off): the Settings page changes it, and
// whatever shows the notices reads it at each event.
inline constexpr QLatin1String kDesktopNoticesKey{"desktop_notifications_enabled"};

} // namespace morvane
