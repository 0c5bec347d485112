#pragma once

#include <QString>
#include <optional>

namespace morvane {

// Reads the first line of standard input, for a password. When standard input is a terminal (a
// console on Windows), `prompt` goes to stderr and what is typed is not shown: echo is off while
// the line is read and is switched back on afterwards, also when Ctrl+C or a termination signal
// ends the program meanwhile. Piped input is read as it comes, without a prompt. None at the end
// of the input.
std::optional<QString> readSecretLine(const QString& prompt);

// A command's output reaches the console it was started from. On Windows the program is built
// without a console of its own, so it attaches to its parent's, when there is one, and points the
// standard streams at it (streams already redirected to a file or a pipe stay as they are).
// Elsewhere nothing needs doing.
void useParentConsole();

} // namespace morvane
