/*
 * Maps the settings response onto AppSettings. The two nested sections are looked up once, then
 * each value is converted with the struct's own initial value as its fallback, so the defaults are
 * kept in the declaration alone.
 */
#include "models/app_settings.h"

#include "core/json.h"
#include "models/lenient_json.h"

namespace morvane {

AppSettings AppSettings::fromJson(const Json& json) {
    using namespace lenient;
    // A section of the wrong type reads like an absent one: every value takes its default.
    const Json& ads = member(json, "ads");
    const Json& update = member(json, "force_update");
    AppSettings s;
    // Only an absent or null value keeps the default. A present value that is not recognised
    // switches the flag off: "yes" gives false here although the default is true.
    s.adsEnabled = toSettingsBool(member(ads, "ads_enabled"), s.adsEnabled);
    s.admobEnabled = toSettingsBool(member(ads, "admob_enabled"), s.admobEnabled);
    s.bannerEnabled = toSettingsBool(member(ads, "banner_enabled"), s.bannerEnabled);
    s.interstitialEnabled = toSettingsBool(member(ads, "interstitial_enabled"), s.interstitialEnabled);
    s.rewardedEnabled = toSettingsBool(member(ads, "rewarded_enabled"), s.rewardedEnabled);
    s.androidForceUpdateEnabled =
        toSettingsBool(member(update, "android_force_update_enabled"), s.androidForceUpdateEnabled);
    // The text "42" and the number 42.9 both give 42, while "abc" keeps the default 1.
    s.androidMinVersionCode = toInt(member(update, "android_min_version_code"), s.androidMinVersionCode);
    s.androidUpdateTitle = toText(member(update, "android_update_title"), s.androidUpdateTitle);
    s.androidUpdateMessage = toText(member(update, "android_update_message"), s.androidUpdateMessage);
    s.androidUpdateUrl = toText(member(update, "android_update_url"), s.androidUpdateUrl);
    s.androidMaintenanceEnabled =
        toSettingsBool(member(update, "android_maintenance_enabled"), s.androidMaintenanceEnabled);
    s.androidMaintenanceMessage =
        toText(member(update, "android_maintenance_message"), s.androidMaintenanceMessage);
    return s;
}

} // namespace morvane
