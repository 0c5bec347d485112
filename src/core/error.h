#pragma once

#include <QString>
#include <exception>

namespace morvane {

// The one failure type of the client: an operation that "fails" throws this, carrying the
// text a screen shows (after removing "Exception: ").
class Error : public std::exception {
public:
    explicit Error(QString message) : m_message(std::move(message)), m_utf8(m_message.toUtf8()) {}

    const QString& message() const noexcept { return m_message; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// Text of whatever a guarded block caught, for log lines and status texts.
QString errorText(const std::exception_ptr& error);

// Removes the first occurrence of "Exception: " (the status line of the controller and most screens).
QString withoutFirstExceptionPrefix(QString text);
// Removes every occurrence of "Exception: " (sign-in and notification pages).
QString withoutExceptionPrefixes(QString text);

} // namespace morvane
