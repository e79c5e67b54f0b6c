#include "ui/widgets/PageReaderClient.h"

#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QStandardPaths>
#include <chrono>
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
// What a page may cost to lay out, as a reader can have measured it: a
// reference page laid out in 0.2 s on a quiet machine gives 3.6 s; a
// reader that says more says what it cannot have.
constexpr qint64 kLongestBudgetNs = 100'000'000'000;

std::mutex& programLock() {
    static std::mutex lock;
    return lock;
}

QString& programPath() {
    static QString path;
    return path;
}

std::chrono::milliseconds& silenceLimit() {
    static std::chrono::milliseconds limit = kLongestReaderSilence;
    return limit;
}

std::chrono::milliseconds& readingLimit() {
    static std::chrono::milliseconds limit = kLongestReading;
    return limit;
}

QString seconds(std::chrono::milliseconds span) { return QString::number(double(span.count()) / 1000); }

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
    std::optional<ResourcesRead> resources;
    std::optional<reader_wire::TrialSize> trial;
    qint64 budgetNs = 0;
    QString why;
};

// What the member and the log are told of a reader that cannot read this
// program's wire: one of another version, left beside the program.
QString ofAnotherVersion() {
    return QStringLiteral("the page reader beside the program is of another version (") +
           pageReaderProgram() + QStringLiteral(")");
}

QString endedWith(int status) {
    if (status >= 0 && WIFSIGNALED(status)) return QStringLiteral("signal %1").arg(WTERMSIG(status));
    if (status >= 0 && WIFEXITED(status)) return QStringLiteral("status %1").arg(WEXITSTATUS(status));
    return QStringLiteral("an unknown status");
}

// Why a reader ended before it gave the page; one that could not take what
// it was sent is of another version, whichever it is.
QString endedEarly(int status) {
    if (status >= 0 && WIFEXITED(status) &&
        (WEXITSTATUS(status) == reader_wire::kExitArguments ||
         WEXITSTATUS(status) == reader_wire::kExitStartNotRead))
        return ofAnotherVersion();
    return QStringLiteral("the page reader ended with ") + endedWith(status);
}

// Whether what the reader says of its trial can be of the page it was given.
bool withinRange(const reader_wire::TrialSize& trial, const ReaderLimits& limits) {
    return trial.trial >= 1 && trial.trial <= kMostTrials && trial.elements >= 0 &&
           trial.elements <= limits.mostElements && trial.textLength >= 0 &&
           trial.textLength <= limits.longestText;
}

bool withinRange(qint64 budgetNs) { return budgetNs > 0 && budgetNs <= kLongestBudgetNs; }

// Takes one message of the reader; false when it makes no sense.
bool take(const reader_wire::Frame& frame, const ReaderLimits& limits, RunOutcome& outcome, bool& pageRead) {
    using reader_wire::Kind;
    switch (frame.kind) {
        case Kind::BudgetKnown:
            if (const auto budget = reader_wire::decodeBudget(frame.content);
                budget && withinRange(*budget)) {
                outcome.budgetNs = *budget;
                return true;
            }
            return false;
        case Kind::ResourcesRead:
            outcome.resources = reader_wire::decodeResources(frame.content);
            return outcome.resources.has_value();
        case Kind::TrialStarts:
            outcome.trial = reader_wire::decodeTrial(frame.content);
            return outcome.trial.has_value() && withinRange(*outcome.trial, limits);
        case Kind::PageRead:
            if (const auto page = reader_wire::decodePage(frame.content);
                page && withinRange(page->budgetNs)) {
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
    ReaderRun(const ReadingStart& start, std::chrono::steady_clock::time_point readingStart,
              const platform::BackgroundWork::CancelFlag& cancelled)
        : start_(start), readingStart_(readingStart), cancelled_(cancelled) {}

    RunOutcome run() {
        if (!reader_.start(pageReaderProgram(), {QString::number(::getpid())}, readerEnvironment()))
            return failed(QStringLiteral("the page reader could not start: ") + reader_.error() +
                          QStringLiteral(" (") + pageReaderProgram() + QStringLiteral(")"));
        reader_.writeAllAndClose(
            reader_wire::encode(start_), [this] { return cancelled_.load(); }, kCheckMs);
        QByteArray received;
        bool open = true;
        lastHeard_ = Clock::now();
        while (true) {
            if (cancelled_) return ended(RunEnd::Cancelled);
            const qsizetype before = received.size();
            if (open) open = reader_.readSome(received, kCheckMs);
            if (received.size() != before) lastHeard_ = Clock::now();
            bool broken = false;
            bool pageRead = false;
            while (const auto frame = reader_wire::takeFrame(received, broken)) {
                if (!reader_wire::ofThisBuild(frame->content)) return failed(ofAnotherVersion());
                if (!take(*frame, start_.page.limits, outcome_, pageRead))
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
            if (!open) return failed(endedEarly(reader_.waitForEnd()));
            if (silent())
                return failed(QStringLiteral("the page reader did nothing for %1 s")
                                  .arg(seconds(longestReaderSilence())));
            if (const auto limit = longestReading(); Clock::now() - readingStart_ > limit)
                return failed(QStringLiteral("reading it took more than %1 s").arg(seconds(limit)));
        }
    }

private:
    using Clock = std::chrono::steady_clock;

    // Neither a byte from the reader nor any processor time of its own for
    // longestReaderSilence(): it waits for something that will not come.
    bool silent() {
        const qint64 used = reader_.cpuNs();
        if (used > lastCpuNs_) {
            lastCpuNs_ = used;
            lastHeard_ = Clock::now();
        }
        return Clock::now() - lastHeard_ > longestReaderSilence();
    }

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
    const Clock::time_point readingStart_;
    const platform::BackgroundWork::CancelFlag& cancelled_;
    platform::ChildProcess reader_;
    RunOutcome outcome_;
    qint64 trialStartNs_ = -1;
    qint64 lastCpuNs_ = 0;
    Clock::time_point lastHeard_;
};

// The member sees in the viewer what the log says: that the page cannot be
// shown, and why.
ReadPage notShown(const PageRequest& request, const QString& why) {
    ReadPage page;
    page.document = notShownDocument(why);
    page.notShown = true;
    page.logLines << kPageNotShownLog + why + QStringLiteral(" (") + request.base.toString() +
                         QStringLiteral(")");
    return page;
}

// The start of the next reader after one whose trial took too long: the
// resources it read, the page cut as a trial that ended at kTrialCapFactor
// budgets would have cut it, so a page is cut alike whether or not its
// trial was stopped.
ReadingStart afterTooLong(const ReadingStart& start, const RunOutcome& outcome) {
    ReadingStart next = start;
    // A reader that started with the resources does not send them again.
    if (outcome.resources) next.resources = outcome.resources;
    next.trialsDone = outcome.trial->trial;
    next.page.limits = limitsAfter(start.page.limits, outcome.trial->elements, outcome.trial->textLength,
                                   keptShare(double(kTrialCapFactor)));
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

std::chrono::milliseconds longestReaderSilence() {
    const std::lock_guard lock(programLock());
    return silenceLimit();
}

void setLongestReaderSilence(std::chrono::milliseconds silence) {
    const std::lock_guard lock(programLock());
    silenceLimit() = silence;
}

std::chrono::milliseconds longestReading() {
    const std::lock_guard lock(programLock());
    return readingLimit();
}

void setLongestReading(std::chrono::milliseconds reading) {
    const std::lock_guard lock(programLock());
    readingLimit() = reading;
}

void setPageReaderProgram(const QString& path) {
    const std::lock_guard lock(programLock());
    programPath() = path;
}

ReadPage readInReader(const PageRequest& request, const platform::BackgroundWork::CancelFlag& cancelled) {
    return readInReader(ReadingStart{request, std::nullopt, 0, {}}, cancelled);
}

ReadPage readInReader(const ReadingStart& first, const platform::BackgroundWork::CancelFlag& cancelled) {
    ReadingStart start = first;
    const PageRequest& request = first.page;
    const auto readingStart = std::chrono::steady_clock::now();
    for (int restart = 0;; ++restart) {
        const RunOutcome outcome = ReaderRun(start, readingStart, cancelled).run();
        switch (outcome.end) {
            case RunEnd::Read: {
                ReadPage page = outcome.page;
                page.resources =
                    outcome.resources ? *outcome.resources : start.resources.value_or(ResourcesRead{});
                return page;
            }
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
