#pragma once

#include <QString>
#include <QStringView>

// Text from outside (the backend, a configuration file, a process) on its way to a terminal or a
// log: control characters there change what the reader sees (escape sequences set a terminal's
// title or clear its screen; a line break starts a forged log line; a NUL cuts a C string).
namespace morvane::plain {

enum class LineBreaks { Escape, Keep };

// Every C0 control but the tab, DEL, every C1 control and the Unicode line and paragraph
// separators written as a visible escape: "\n", "\r", "\e", else "\xHH" or "\uHHHH". With
// LineBreaks::Keep, "\n" stays a line break (for text the program itself spread over lines).
QString escapeControls(QStringView text, LineBreaks lineBreaks = LineBreaks::Escape);

// Whether the text holds anything escapeControls would change.
bool hasControls(QStringView text);

// The longest texts from the backend that the client keeps or shows: a name or title (a server, a
// country, a plan, a notification's title, an e-mail address) fits a line of any screen with room
// to spare; a message (a notification's text, a failure's message) fits a few paragraphs.
inline constexpr qsizetype kMaxNameLength = 256;
inline constexpr qsizetype kMaxMessageLength = 4096;

// At most `limit` characters: a longer text is cut (never inside a surrogate pair) and ends in "…".
QString capped(QString text, qsizetype limit);

} // namespace morvane::plain
