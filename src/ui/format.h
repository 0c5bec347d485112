#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

namespace morvane::format {

// "mm:ss" below an hour, "h:mm:ss" from an hour on; negative counts read as 0.
QString connectedTime(qint64 seconds);
// Whole megabytes below 1024 ("1023 MB"); from 1024 on gigabytes, with one decimal place unless
// the amount is a whole number of gigabytes ("2 GB", "1.5 GB", "1.0 GB").
QString megabytes(qint64 mb);
// The bundled flag for a country text ("qrc:/Morvane/assets/flags/sg.svg"), or empty when none
// matches and the globe stands in.
QString flagAsset(const QString& country);
// The local date of a moment as year-month-day, month and day two digits each ("2025-03-07"; the
// year is not padded).
QString localDate(const QDateTime& moment);
// "plus", "pro" and "ultra", in any letter case: the plans that may connect on the desktop.
bool isPaidPlan(const QString& planCode);

} // namespace morvane::format
