#pragma once

#include <QString>

namespace kits {

// Longest piece of a reply body that goes into a log line or a message box.
// A service may answer with megabytes; the start of the text tells what went
// wrong, the rest would only fill the log and the screen.
constexpr qsizetype kLongestShownReply = 2000;

// The text as logged and shown: whole when it is short enough, otherwise its
// first kLongestShownReply characters followed by its full size.
QString shownReplyText(const QString& text);

}  // namespace kits
