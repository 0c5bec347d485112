#include "core/plain_text.h"

namespace morvane::plain {

namespace {

bool isControl(char16_t c) {
    return (c < 0x20 && c != u'\t') || (c >= 0x7f && c <= 0x9f) || c == 0x2028 || c == 0x2029;
}

void appendHex(QString& out, char16_t c, int digits) {
    out += QString::number(uint(c), 16).rightJustified(digits, QLatin1Char('0')).toUpper();
}

} // namespace

bool hasControls(QStringView text) {
    for (const QChar c : text)
        if (isControl(c.unicode()))
            return true;
    return false;
}

QString escapeControls(QStringView text, LineBreaks lineBreaks) {
    if (!hasControls(text))
        return text.toString();
    QString out;
    out.reserve(text.size() + 16);
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (!isControl(c) || (c == u'\n' && lineBreaks == LineBreaks::Keep)) {
            out += ch;
        } else if (c == u'\n') {
            out += QLatin1String("\\n");
        } else if (c == u'\r') {
            out += QLatin1String("\\r");
        } else if (c == 0x1b) {
            out += QLatin1String("\\e");
        } else if (c <= 0xff) {
            out += QLatin1String("\\x");
            appendHex(out, c, 2);
        } else {
            out += QLatin1String("\\u");
            appendHex(out, c, 4);
        }
    }
    return out;
}

QString capped(QString text, qsizetype limit) {
    if (text.size() <= limit)
        return text;
    qsizetype keep = std::max<qsizetype>(limit - 1, 0);
    if (keep > 0 && text.at(keep - 1).isHighSurrogate())
        --keep;
    text.truncate(keep);
    text += QChar(0x2026);
    return text;
}

} // namespace morvane::plain
