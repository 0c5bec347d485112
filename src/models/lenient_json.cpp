#include "models/lenient_json.h"

#include "core/json.h"

#include <cmath>
#include <limits>

namespace morvane::lenient {

namespace {

// Drops the fraction toward zero: 12.9 gives 12 and -12.9 gives -12. NaN has no integer value and
// gives 0.
qint64 truncated(double number) {
    // Casting a double outside the 64-bit range is undefined; such values saturate instead.
    constexpr double kLimit = 9223372036854775808.0; // 2^63
    if (std::isnan(number))
        return 0;
    // The comparison includes 2^63 itself, because the largest qint64 is 2^63 - 1. The lower bound
    // below is strict, because -2^63 still fits.
    if (number >= kLimit)
        return std::numeric_limits<qint64>::max();
    if (number < -kLimit)
        return std::numeric_limits<qint64>::min();
    return qint64(std::trunc(number));
}

std::optional<qint64> integerOf(const Json& value) {
    // Must come before the is_number_integer test, which is true for unsigned values as well. Read
    // as signed, 2^63 would turn negative; here it saturates to 9223372036854775807.
    if (value.is_number_unsigned()) {
        const auto unsignedValue = value.get<quint64>();
        if (unsignedValue > quint64(std::numeric_limits<qint64>::max()))
            return std::numeric_limits<qint64>::max();
        return qint64(unsignedValue);
    }
    if (value.is_number_integer())
        return value.get<qint64>();
    if (value.is_number_float())
        return truncated(value.get<double>());
    // Whatever is not a number is tried as text: "42" gives 42, "12.5" gives nothing.
    return parseDecimal(jsonText(value));
}

} // namespace

std::optional<qint64> parseDecimal(const QString& text) {
    bool ok = false;
    const qint64 parsed = text.toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return parsed;
}

qint64 toInt(const Json& value, qint64 fallback) {
    if (value.is_null())
        return fallback;
    return integerOf(value).value_or(fallback);
}

std::optional<qint64> toWholeNumber(const Json& value) {
    if (value.is_number_unsigned()) {
        const auto unsignedValue = value.get<quint64>();
        if (unsignedValue > quint64(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return qint64(unsignedValue);
    }
    if (value.is_number_integer())
        return value.get<qint64>();
    if (value.is_number_float()) {
        const double number = value.get<double>();
        // 2^63 and beyond do not fit; within the range a double without a fraction converts exactly.
        if (!std::isfinite(number) || std::trunc(number) != number || number >= 9223372036854775808.0 ||
            number < -9223372036854775808.0)
            return std::nullopt;
        return qint64(number);
    }
    if (value.is_string())
        return parseDecimal(jsonText(value));
    return std::nullopt;
}

std::optional<qint64> toOptionalInt(const Json& value) {
    if (value.is_null())
        return std::nullopt;
    return integerOf(value);
}

// Null needs no test of its own: it matches none of the branches and reaches the fallback, as
// arrays and objects do.
bool toBool(const Json& value, bool fallback) {
    if (value.is_boolean())
        return value.get<bool>();
    if (value.is_number_float())
        return value.get<double>() != 0.0;
    // Fractions were handled above, so this is an integer, read with its own signedness to keep
    // large unsigned values intact.
    if (value.is_number())
        return !(value.is_number_unsigned() ? value.get<quint64>() == 0 : value.get<qint64>() == 0);
    if (value.is_string()) {
        const QString text = jsonText(value).toLower();
        if (text == QLatin1String("true") || text == QLatin1String("1"))
            return true;
        if (text == QLatin1String("false") || text == QLatin1String("0"))
            return false;
    }
    return fallback;
}

bool toSettingsBool(const Json& value, bool fallback) {
    if (value.is_null())
        return fallback;
    if (value.is_boolean())
        return value.get<bool>();
    if (value.is_number_unsigned())
        return value.get<quint64>() == 1;
    if (value.is_number_integer())
        return value.get<qint64>() == 1;
    // The fallback no longer applies here: unlike in toBool, a present but unknown text such as
    // "yes" is false even when the fallback is true.
    const QString text = jsonText(value).toLower();
    return text == QLatin1String("true") || text == QLatin1String("1");
}

std::optional<QString> toText(const Json& value) {
    if (value.is_null())
        return std::nullopt;
    return jsonText(value);
}

QString toText(const Json& value, const QString& fallback) {
    if (value.is_null())
        return fallback;
    return jsonText(value);
}

std::optional<Json> toMap(const Json& value) {
    if (value.is_object())
        return value;
    if (!value.is_string())
        return std::nullopt;
    const QString text = jsonText(value);
    if (text.trimmed().isEmpty())
        return std::nullopt;
    try {
        // Text that parses is not enough: "[1]" is valid JSON but no object, so it falls through
        // to absent.
        Json parsed = parseJson(text);
        if (parsed.is_object())
            return parsed;
    } catch (const std::exception&) {
        // Not JSON: the field is absent, like any other malformed value.
    }
    return std::nullopt;
}

// A null under the first key counts as missing, so a null first value and a second value of 5 give
// 5. A malformed first value is still chosen, because only null is tested.
const Json& firstPresent(const Json& object, const char* key, const char* otherKey) {
    const Json& first = member(object, key);
    return first.is_null() ? member(object, otherKey) : first;
}

} // namespace morvane::lenient
