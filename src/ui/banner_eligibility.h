#pragma once

#include "ui/ui_services.h"

#include <QCoroTask>
#include <QString>

namespace morvane {

// Whether a page may show its advertising banner: the settings (fetched afresh) allow banners and
// the plan (fetched afresh) allows ads. Logs "<tag> ADS: plan=... planAds=... banner=...
// eligible=...", or "<tag> ADS: eligibility failed <error>" and answers false. Never fails.
QCoro::Task<bool> checkBannerEligibility(UiServices services, QString tag);

} // namespace morvane
