#pragma once

#include <QStringList>

class QPlainTextEdit;

namespace ui {

// Puts log lines into a text box, each ending in a line feed, a few
// thousand characters at a time: 50,000 lines never become one joined
// string of several megabytes next to the box's own copy.

// Replaces the box's text with lines, as setPlainText() would.
void replaceLogText(QPlainTextEdit* box, const QStringList& lines);
// Adds lines from firstLine on at the end of the box's text.
void appendLogText(QPlainTextEdit* box, const QStringList& lines, qsizetype firstLine);

}  // namespace ui
