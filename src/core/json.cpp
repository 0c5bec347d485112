/*
 * Converts between UTF-8 text and Json values, and turns the library's parse exceptions into
 * Error. Parsing scans the nesting first, so text that is too deep is refused before any tree is
 * built.
 */
#include "core/json.h"

#include "core/error.h"

namespace morvane {

namespace {

constexpr int kMaxNesting = 256;

// Counts bracket depth outside strings; cheap compared with parsing.
bool nestingWithinLimit(const QByteArray& utf8) {
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : utf8) {
        // Brackets inside a string must not count. In "a\"[" the backslash sets escaped, the quote
        // after it is skipped, and the bracket is still inside the string.
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        switch (c) {
        case '"':
            inString = true;
            break;
        case '[':
        case '{':
            // 256 open brackets pass; the 257th fails.
            if (++depth > kMaxNesting)
                return false;
            break;
        case ']':
        case '}':
            --depth;
            break;
        default:
            break;
        }
    }
    // Unbalanced or mismatched brackets also get here; rejecting them is left to the parser.
    return true;
}

} // namespace

Json parseJson(const QByteArray& utf8) {
    if (!nestingWithinLimit(utf8))
        throw Error(QStringLiteral("JSON format error: JSON nesting deeper than %1 levels").arg(kMaxNesting));
    try {
        return Json::parse(utf8.constData(), utf8.constData() + utf8.size());
    } catch (const nlohmann::json::exception& e) {
        throw Error(QStringLiteral("JSON format error: ") + QString::fromUtf8(e.what()));
    }
}

Json parseJson(const QString& text) {
    return parseJson(text.toUtf8());
}

QString jsonText(const Json& value) {
    if (value.is_string())
        return QString::fromStdString(value.get_ref<const std::string&>());
    return dumpJson(value);
}

QString dumpJson(const Json& value) {
    // Indent -1 keeps the text on one line. The replace handler puts U+FFFD in place of invalid
    // UTF-8, where the default handler would throw.
    return QString::fromStdString(value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

QString jsonTypeName(const Json& value) {
    return QString::fromLatin1(value.type_name());
}

} // namespace morvane
