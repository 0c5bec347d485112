/*
 * Turns a caught exception into text and strips "Exception: " from such text. errorText rethrows
 * to recover the type, so it needs a non-null pointer.
 */
#include "core/error.h"

namespace morvane {

QString errorText(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const Error& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

QString withoutFirstExceptionPrefix(QString text) {
    const qsizetype at = text.indexOf(QLatin1String("Exception: "));
    // 11 is the length of "Exception: ", its trailing space included.
    if (at >= 0)
        text.remove(at, 11);
    return text;
}

QString withoutExceptionPrefixes(QString text) {
    return text.remove(QLatin1String("Exception: "));
}

} // namespace morvane
