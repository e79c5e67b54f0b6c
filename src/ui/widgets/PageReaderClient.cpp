#include "ui/widgets/PageReaderClient.h"

#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QStandardPaths>
#include <mutex>

#include "platform/ChildProcess.h"
#include "ui/widgets/PageReaderWire.h"

namespace ui {
namespace {

// How often the reader's output, its processor time and the cancel flag
// are looked at: an abandoned reading ends within about this.
constexpr int kCheckMs = 20;
// The reader's processor time for starting, parsing (at most a second of
// its own), rebuilding and reading the sheets, before it has measured what
// a page may cost; then for each trial, at most kTrialCapFactor budgets.
constexpr qint64 kMostBeforeTrialsNs = 30'000'000'000;
constexpr int kMostRestarts = kMostTrials;

std::mutex& programLock() {
    static std::mutex lock;
    return lock;
}

QString& programPath() {
    static QString path;
    return path;
}

QString& runtimeFolder() {
    static QString folder;
    return folder;
}

// The reader lays pages out as a viewer would, without a screen; the same
// hash seed every time keeps what it measures from varying with the order
// Qt's tables happen to take. It shares this program's runtime folder,
// which Qt would otherwise make anew in whatever the temporary folder is
// by then.
QStringList readerEnvironment() {
    QStringList environment{QStringLiteral("QT_QPA_PLATFORM=offscreen"), QStringLiteral("QT_HASH_SEED=0")};
    const std::lock_guard lock(programLock());
    if (!runtimeFolder().isEmpty()) environment << QStringLiteral("XDG_RUNTIME_DIR=") + runtimeFolder();
    return environment;
}

enum class RunEnd { Read, TrialTooLong, Cancelled, Failed };

// How one reader process ended, and what it told before.
struct RunOutcome {
    RunEnd end = RunEnd::Failed;
    ReadPage page;
    std::optional<SheetsRead> sheets;
    std::optional<reader_wire::TrialSize> trial;
    qint64 budgetNs = 0;
    QString why;
};

QString endedWith(int status) {
    if (status >= 0 && WIFSIGNALED(status)) return QStringLiteral("signal %1").arg(WTERMSIG(status));
    if (status >= 0 && WIFEXITED(status)) return QStringLiteral("status %1").arg(WEXITSTATUS(status));
    return QStringLiteral("an unknown status");
}

// Takes one message of the reader; false when it makes no sense.
bool take(const reader_wire::Frame& frame, RunOutcome& outcome, bool& pageRead) {
    using reader_wire::Kind;
    switch (frame.kind) {
        case Kind::BudgetKnown:
            if (const auto budget = reader_wire::decodeBudget(frame.content); budget && *budget > 0) {
                outcome.budgetNs = *budget;
                return true;
            }
            return false;
        case Kind::SheetsRead:
            outcome.sheets = reader_wire::decodeSheets(frame.content);
            return outcome.sheets.has_value();
        case Kind::TrialStarts:
            outcome.trial = reader_wire::decodeTrial(frame.content);
            return outcome.trial.has_value();
        case Kind::PageRead:
            if (const auto page = reader_wire::decodePage(frame.content)) {
                outcome.page = *page;
                pageRead = true;
                return true;
            }
            return false;
    }
    return false;
}

// One reader process reading from `start`, watched until it gives the
// page, is stopped, or ends.
class ReaderRun {
public:
    ReaderRun(const ReadingStart& start, const platform::BackgroundWork::CancelFlag& cancelled)
        : start_(start), cancelled_(cancelled) {}

    RunOutcome run() {
        if (!reader_.start(pageReaderProgram(), {QString::number(::getpid())}, readerEnvironment()))
            return failed(QStringLiteral("the page reader could not start: ") + reader_.error() +
                          QStringLiteral(" (") + pageReaderProgram() + QStringLiteral(")"));
        reader_.writeAllAndClose(
            reader_wire::encode(start_), [this] { return cancelled_.load(); }, kCheckMs);
        QByteArray received;
        bool open = true;
        while (true) {
            if (cancelled_) return ended(RunEnd::Cancelled);
            if (open) open = reader_.readSome(received, kCheckMs);
            bool broken = false;
            bool pageRead = false;
            while (const auto frame = reader_wire::takeFrame(received, broken)) {
                if (!take(*frame, outcome_, pageRead))
                    return failed(QStringLiteral("the page reader sent what it cannot have"));
                if (trialStarted(*frame)) trialStartNs_ = reader_.cpuNs();
            }
            if (broken) return failed(QStringLiteral("the page reader sent what it cannot have"));
            if (pageRead) {
                reader_.waitForEnd();
                return ended(RunEnd::Read);
            }
            if (trialTooLong()) return ended(RunEnd::TrialTooLong);
            if (const qint64 used = reader_.cpuNs(); used > mostNs())
                return failed(QStringLiteral("reading it took more than %1 s of processor time")
                                  .arg(mostNs() / 1000000000));
            if (!open)
                return failed(
                    QStringLiteral("the page reader ended with %1").arg(endedWith(reader_.waitForEnd())));
        }
    }

private:
    static bool trialStarted(const reader_wire::Frame& frame) {
        return frame.kind == reader_wire::Kind::TrialStarts;
    }

    bool trialTooLong() {
        return trialStartNs_ >= 0 && outcome_.budgetNs > 0 &&
               reader_.cpuNs() - trialStartNs_ > kTrialCapFactor * outcome_.budgetNs;
    }

    // Before the budget is known, what starting and reading may take; then
    // that and each trial it may still make.
    qint64 mostNs() const {
        return kMostBeforeTrialsNs + qint64(kMostTrials + 1) * 2 * kTrialCapFactor * outcome_.budgetNs;
    }

    RunOutcome ended(RunEnd end) {
        reader_.kill();
        outcome_.end = end;
        return outcome_;
    }

    RunOutcome failed(const QString& why) {
        outcome_.why = why;
        return ended(RunEnd::Failed);
    }

    const ReadingStart& start_;
    const platform::BackgroundWork::CancelFlag& cancelled_;
    platform::ChildProcess reader_;
    RunOutcome outcome_;
    qint64 trialStartNs_ = -1;
};

ReadPage notShown(const PageRequest& request, const QString& why) {
    ReadPage page;
    page.document = QStringLiteral("<html><body>") + cutNote(request.html) + QStringLiteral("</body></html>");
    page.logLines << QStringLiteral("Page not shown: ") + why + QStringLiteral(" (") +
                         request.base.toString() + QStringLiteral(")");
    return page;
}

// The start of the next reader after one whose trial took too long: the
// sheets it read, the page cut by half again, as a trial that ended over
// budget would have cut it, so a page is cut alike whether or not its
// trial was stopped.
ReadingStart afterTooLong(const ReadingStart& start, const RunOutcome& outcome) {
    ReadingStart next = start;
    next.sheets = outcome.sheets;
    next.trialsDone = outcome.trial->trial;
    next.page.limits = limitsAfter(start.page.limits, outcome.trial->elements, outcome.trial->textLength, 1);
    next.trialNotes = {
        QStringLiteral("laid out in more than %1 ms, over the %2 ms a page may take: cut to at "
                       "most %3 elements")
            .arg(kTrialCapFactor * outcome.budgetNs / 1000000)
            .arg(outcome.budgetNs / 1000000)
            .arg(next.page.limits.mostElements)};
    return next;
}

}  // namespace

QString pageReaderProgram() {
    const std::lock_guard lock(programLock());
    if (!programPath().isEmpty()) return programPath();
    return QCoreApplication::applicationDirPath() + QStringLiteral("/quorvane-page-reader");
}

void preparePageReaders() {
    const std::lock_guard lock(programLock());
    runtimeFolder() = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

void setPageReaderProgram(const QString& path) {
    const std::lock_guard lock(programLock());
    programPath() = path;
}

ReadPage readInReader(const PageRequest& request, const platform::BackgroundWork::CancelFlag& cancelled) {
    ReadingStart start{request, std::nullopt, 0, {}};
    for (int restart = 0;; ++restart) {
        const RunOutcome outcome = ReaderRun(start, cancelled).run();
        switch (outcome.end) {
            case RunEnd::Read:
                return outcome.page;
            case RunEnd::Cancelled:
                return {};
            case RunEnd::Failed:
                return notShown(request, outcome.why);
            case RunEnd::TrialTooLong:
                break;
        }
        start = afterTooLong(start, outcome);
        if (restart + 1 >= kMostRestarts || start.trialsDone >= kMostTrials)
            return notShown(request, start.trialNotes.value(0));
    }
}

}  // namespace ui
