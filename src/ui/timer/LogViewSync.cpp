#include "ui/timer/LogViewSync.h"

namespace ui {

namespace {

QString joinLines(const QStringList& lines, qsizetype from) {
    qsizetype size = 0;
    for (qsizetype i = from; i < lines.size(); ++i) size += lines[i].size() + 1;
    QString text;
    text.reserve(size);
    for (qsizetype i = from; i < lines.size(); ++i) {
        text += lines[i];
        text += QLatin1Char('\n');
    }
    return text;
}

}  // namespace

QString renderLogText(const QStringList& lines) { return joinLines(lines, 0); }

LogViewSync::Step LogViewSync::update(const QStringList& lines) {
    const qsizetype count = lines.size();
    const bool stillPrefix =
        count >= shownCount_ && (shownCount_ == 0 || lines[shownCount_ - 1] == lastShownLine_);

    Step step;
    if (!stillPrefix) {
        step.kind = Step::Kind::Rebuild;
        step.text = joinLines(lines, 0);
    } else if (count == shownCount_) {
        return step;
    } else {
        step.kind = shownCount_ == 0 ? Step::Kind::Rebuild : Step::Kind::Append;
        step.text = joinLines(lines, shownCount_);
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
