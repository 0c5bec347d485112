#pragma once

#include "core/json.h"

#include <QString>
#include <optional>

// The tolerant conversions every record parser shares: a malformed backend value never fails a
// parse, it takes the field's default. JSON null counts as absent everywhere.
namespace morvane::lenient {

// A text parsed as a whole decimal integer (sign allowed, surrounding blanks ignored); absent when
// it is anything else ("12.5", "0x10", "abc", out of range).
std::optional<qint64> parseDecimal(const QString& text);

// Absent or null: the fallback. A JSON integer unchanged; a number with a fraction or an exponent
// truncated toward zero (saturating at the 64-bit range); anything else as a decimal text, the
// fallback when that fails.
qint64 toInt(const Json& value, qint64 fallback);
// The same, but absent stays absent and a failed parse gives absent.
std::optional<qint64> toOptionalInt(const Json& value);

// A value that is exactly a whole number: a JSON integer, a number without a fraction, or a text
// of decimal digits, within the 64-bit range. Absent for everything else (12.5, 1e20, "443x").
std::optional<qint64> toWholeNumber(const Json& value);

// Plan form. Absent or null: the fallback. A boolean unchanged; a number is true when not 0;
// a text lower-cased: "true"/"1" true, "false"/"0" false, any other text the fallback.
bool toBool(const Json& value, bool fallback = false);

// Settings form. Absent or null: the fallback. A boolean unchanged; an integer is true only
// when 1; anything else as lower-cased text is true only when "true" or "1" (so 2, "yes" and
// 1.0 are false).
bool toSettingsBool(const Json& value, bool fallback);

// The text form of a present value (strings unquoted, numbers as decimal text); absent for
// absent or null.
std::optional<QString> toText(const Json& value);
QString toText(const Json& value, const QString& fallback);

// Object reading: an object as it is; a non-blank text holding a JSON object, parsed; anything
// else (numbers, arrays, blank text, text that is not JSON or not an object) absent.
std::optional<Json> toMap(const Json& value);

// The first of two keys whose value is present and not null; null when neither is.
const Json& firstPresent(const Json& object, const char* key, const char* otherKey);

} // namespace morvane::lenient
