#pragma once

#include <QString>
#include <QStringList>

namespace ui {

// The whole log as the window shows it: every line followed by a line feed.
QString renderLogText(const QStringList& lines);

// Keeps track of how much of the in-memory log a view shows, so a refresh
// adds only the new lines instead of rebuilding 100,000 of them. The log
// only grows; anything else (it shrank, or its shown lines changed) asks
// for a rebuild.
class LogViewSync {
public:
    struct Step {
        enum class Kind { Unchanged, Append, Rebuild };
        Kind kind = Kind::Unchanged;
        // The first line to add: the first new one for Append, 0 for Rebuild.
        qsizetype firstLine = 0;
    };

    // What the view must do to show lines, and records it as done.
    Step update(const QStringList& lines);
    // Forget what is shown (the view was emptied).
    void reset();

    qsizetype shownLines() const { return shownCount_; }

private:
    qsizetype shownCount_ = 0;
    QString lastShownLine_;
};

}  // namespace ui
