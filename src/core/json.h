#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <string_view>

namespace morvane {

// Key order is part of every document the client writes, so everything uses ordered_json.
using Json = nlohmann::ordered_json;

// Parses JSON text. Fails with the reader's own error, or when nesting is deeper than a
// backend document can sensibly be (protects the stack of everything that walks the result).
Json parseJson(const QString& text);
Json parseJson(const QByteArray& utf8);

// The text form of a JSON value: strings unquoted, everything else as compact JSON.
QString jsonText(const Json& value);

inline QString toQString(const std::string& s) {
    return QString::fromStdString(s);
}
inline std::string toStd(const QString& s) {
    return s.toStdString();
}

// Compact JSON text of a document.
QString dumpJson(const Json& value);

// Short name of a JSON value's type, for type errors ("array", "string", ...).
QString jsonTypeName(const Json& value);

// An object's value for "key", or null. A string_view key compares lengths before characters,
// which keeps parsing large documents (the catalogue) cheap.
inline const Json& member(const Json& object, std::string_view key) {
    static const Json null;
    if (!object.is_object())
        return null;
    const auto it = object.find(key);
    return it == object.end() ? null : *it;
}

} // namespace morvane
