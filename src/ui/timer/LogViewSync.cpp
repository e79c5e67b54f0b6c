/*
 * Decides how a log view catches up with a growing list of lines, remembering just the count and
 * the last line shown.
 */
#include "ui/timer/LogViewSync.h"

namespace ui {

QString renderLogText(const QStringList& lines) {
    qsizetype size = 0;
    for (const QString& line : lines) size += line.size() + 1;
    QString text;
    text.reserve(size);
    for (const QString& line : lines) {
        text += line;
        text += QLatin1Char('\n');
    }
    return text;
}

LogViewSync::Step LogViewSync::update(const QStringList& lines) {
    const qsizetype count = lines.size();
    // With 3 lines shown and 5 in the log, lines[2] must equal the remembered line; then the step
    // is Append from 3. A shorter list fails on the count before any lookup.
    const bool stillPrefix =
        count >= shownCount_ && (shownCount_ == 0 || lines[shownCount_ - 1] == lastShownLine_);

    Step step;
    if (!stillPrefix) {
        step.kind = Step::Kind::Rebuild;
    } else if (count == shownCount_) {
        return step;
    } else {
        step.kind = shownCount_ == 0 ? Step::Kind::Rebuild : Step::Kind::Append;
        step.firstLine = shownCount_;
    }
    shownCount_ = count;
    lastShownLine_ = count > 0 ? lines.last() : QString();
    return step;
}

void LogViewSync::reset() {
    shownCount_ = 0;
    lastShownLine_.clear();
}

}  // namespace ui
