#pragma once

#include <QDateTime>
#include <QTimeZone>
#include <QString>
#include <optional>

namespace morvane::format {

// "mm:ss" below an hour, "h:mm:ss" from an hour on; negative counts read as 0.
QString connectedTime(qint64 seconds);
// The home tab's amounts: whole megabytes below 1024 ("1023 MB"); from 1024 on gigabytes, whole
// ones without decimals ("1 GB", "2 GB") and others with one ("1.5 GB").
QString homeMegabytes(qint64 mb);
// The profile's amounts: "Unlimited" when absent; whole megabytes below 1024; else gigabytes, with
// one decimal place below 10 GB ("1.0 GB", "1.5 GB") and none from 10 GB on ("10 GB").
QString profileMegabytes(std::optional<qint64> value);
// The bundled flag for a country text ("qrc:/Morvane/assets/flags/sg.svg"), or empty when none
// matches and the globe stands in.
QString flagAsset(const QString& country);
// The local date of a moment as year-month-day, month and day two digits each ("2025-03-07"; the
// year is not padded).
QString localDate(const QDateTime& moment);
// The profile's dates: "Not active" for no text or blank text; an ISO 8601 date or date-time as its
// year-month-day in `zone` (a value without a zone counts as a time in `zone`); any other text
// unchanged.
QString profileDate(const std::optional<QString>& text, const QTimeZone& zone);
// Whole days from `now`'s midnight in `zone` to the expiry, counted on the wall clock of `zone` and
// truncated toward zero: "Expired", "Expires today", "1 day remaining", "N days remaining"; "No
// expiry" for no text or blank text, "Unknown" for text that is not a date.
QString daysRemaining(const std::optional<QString>& text, const QDateTime& now, const QTimeZone& zone);
// The plans page's expiry: "Not active" for no text or blank text; a date or date-time as its local
// year-month-day; any other text unchanged.
QString premiumExpiry(const std::optional<QString>& text);

} // namespace morvane::format
