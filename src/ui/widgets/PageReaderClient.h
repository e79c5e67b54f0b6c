#pragma once

#include <QString>
#include <chrono>

#include "platform/BackgroundWork.h"
#include "ui/widgets/PageReading.h"

namespace ui {

// The page reader program: beside the program unless set (tests, which
// run from their own folders, set it).
QString pageReaderProgram();
void setPageReaderProgram(const QString& path);

// Takes what page readers get of this process's settings as it starts, as
// they were then: its runtime folder. Called once, before any thread.
void preparePageReaders();

// Reads a page as readPage() does, in a page reader process of its own
// (quorvane-page-reader), so that whatever the page holds, its reading can
// be stopped at once: Qt's lay-out, which the trial runs, cannot be
// interrupted, and some pages make it work for minutes or never finish.
// Blocks: runs on a worker thread, and returns within some tens of
// milliseconds once `cancelled` rises, the reader killed.
//
// The reader's processor time is watched: a trial lay-out that takes it
// more than kTrialCapFactor budgets is stopped, and the page read again,
// cut further, in a new reader; a reader past kMostReaderCpuNs in all is
// stopped and the page not shown. A reader that cannot start, ends without a
// page, falls silent, is of another build or says what it cannot have
// leaves the page not shown too, with a log line saying why.
ReadPage readInReader(const PageRequest& request, const platform::BackgroundWork::CancelFlag& cancelled);
// How the log line of a page not shown begins; the reason and the page
// follow.
inline const QString kPageNotShownLog = QStringLiteral("Page not shown: ");
// The same from `start`: a page read again with what an earlier reading
// fetched and the sizes of its pictures that have arrived since.
ReadPage readInReader(const ReadingStart& start, const platform::BackgroundWork::CancelFlag& cancelled);

// A trial lay-out is stopped past this many budgets of the reader's time:
// the page is far over budget, or its lay-out never ends.
constexpr qint64 kTrialCapFactor = 4;

// A reader that neither writes a byte nor uses any processor time for this
// long waits for what will not come (a page's sheets and pictures are
// waited for 4 s at most): it is stopped, and the page not shown. Tests
// shorten it.
constexpr std::chrono::milliseconds kLongestReaderSilence{15000};
std::chrono::milliseconds longestReaderSilence();
void setLongestReaderSilence(std::chrono::milliseconds silence);
// However its readers behave, a reading ends within this, the page not
// shown: a busy machine stretches the few seconds of processor time a
// costly page takes its readers to a minute or two. Tests shorten it.
constexpr std::chrono::milliseconds kLongestReading{300000};
std::chrono::milliseconds longestReading();
void setLongestReading(std::chrono::milliseconds reading);

}  // namespace ui
