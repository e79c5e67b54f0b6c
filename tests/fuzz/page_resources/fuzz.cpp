// Shows each input as the program's viewers show pages: the help panel and
// the feed window (HelpBrowser, 343 and 600 px wide) and the update notes
// (TarnNotesView, 631 px), each with its own PageResources fetching the
// pictures and sheets cut from the input from a server on 127.0.0.1, each
// page read in a page reader process as the program reads it. Per input:
//   - each viewer alone in turn, the page shown, then the viewer made
//     narrower and wider again, then closed;
//   - the three viewers at once, closed while their pictures may still come;
//   - the help panel asked for another page while the first is read.
// An input that takes the main thread too much of its own time (showing
// the page, or laying it out again at another width), keeps it waiting when
// a viewer closes, leaves a reader running, or makes the process hold too
// much memory ends the run (std::abort), so libFuzzer keeps it as a finding.
//
// Input: page "\n=piece=\n" piece ..., runs written "=rep N[unit]rep="
// (PageInput.h); a name's leading digits pick its piece, a name with "slow"
// in it comes late (PieceServer.h).
#include <sys/resource.h>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>

#include "../../support/ChildProcesses.h"
#include "../../support/ThreadCpuTime.h"
#include "PageInput.h"
#include "PieceServer.h"
#include "ProcessCost.h"
#include "app/ProcessLimits.h"
#include "kits/PageText.h"
#include "platform/BackgroundWork.h"
#include "platform/ThreadCpuTime.h"
#include "ui/widgets/HelpBrowser.h"
#include "ui/widgets/PageReaderClient.h"
#include "updater/ui/TarnNotesView.h"

namespace {

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PAGE_FUZZ_SANITIZED 1
#endif
#endif

// The limits hold for a Release build. Sanitizers slow this code about ten
// times over and keep freed memory back, so there the times are ten times
// as long and memory is left to libFuzzer's -rss_limit_mb.
#ifdef PAGE_FUZZ_SANITIZED
constexpr qint64 kSlowdown = 10;
constexpr qint64 kMostPeakMb = 0;
#else
constexpr qint64 kSlowdown = 1;
constexpr qint64 kMostPeakMb = 400;
#endif
// The main thread's own time in what a page makes it do: showing it, or
// laying it out again at another width.
constexpr qint64 kMostMainThreadNs = 500'000'000 * kSlowdown;
// Closing a viewer lets go of its background work; it must not wait for it.
constexpr qint64 kMostCloseNs = 300'000'000 * kSlowdown;
// The processor time this process and its readers may spend before a page,
// its pictures and sheets have arrived and shown; PAGE_FUZZ_SETTLE_S sets
// another, to see what a page that takes longer costs in the end. Waiting
// on the network costs none: the wall clock bounds only a page that never
// settles, far beyond what a slow piece or a sheet's deadline take.
const qint64 kMostSettleCpuNs = qEnvironmentVariableIsSet("PAGE_FUZZ_SETTLE_S")
                                    ? qEnvironmentVariableIntValue("PAGE_FUZZ_SETTLE_S") * 1'000'000'000LL
                                    : 30'000'000'000LL * kSlowdown;
constexpr qint64 kLongestSettleMs = 240'000;
const QString kReader = QStringLiteral("quorvane-page-reader");

struct Viewer {
    const char* name;
    int width;
};
constexpr Viewer kHelpPanel{"help panel", 343};
constexpr Viewer kFeedWindow{"feed window", 600};
constexpr Viewer kUpdateNotes{"update notes", 631};
constexpr Viewer kAllViewers{"the three viewers", 0};
constexpr int kNarrowest = 150;

// PAGE_FUZZ_REPORT=1 prints what each input cost, for sorting findings out.
const bool kReport = qEnvironmentVariableIntValue("PAGE_FUZZ_REPORT") != 0;

void report(const Viewer& viewer, const char* what, qint64 amount) {
    if (kReport)
        std::fprintf(stderr, "page_resources: %s: %s %lld\n", viewer.name, what,
                     static_cast<long long>(amount));
}

// The input on trial, named as libFuzzer names its findings (SHA-1).
QByteArray currentInputName;

// libFuzzer's fork mode keeps no job's output: PAGE_FUZZ_FAILURES names a
// file where each failure is noted beside its input's name, to tell later
// what a finding that does not fail alone had run into.
void noteFailure(const QByteArray& line) {
    const QString path = qEnvironmentVariable("PAGE_FUZZ_FAILURES");
    if (path.isEmpty()) return;
    QFile notes(path);
    if (notes.open(QIODevice::Append)) notes.write(currentInputName + ' ' + line);
}

[[noreturn]] void fail(const Viewer& viewer, const char* what, qint64 amount) {
    const QByteArray line = QByteArray("page_resources: ") + viewer.name + ": " + what + " (" +
                            QByteArray::number(amount) + ")\n";
    std::fputs(line.constData(), stderr);
    std::fflush(stderr);
    noteFailure(line);
    std::abort();
}

// Counts the main thread's own time in delivering each event, but for the
// harness's own timer: what the pages make it do, without the waiting.
class MeasuredApplication : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override {
        if (depth_ > 0 || receiver == harnessTimer) {
            ++depth_;
            const bool done = QApplication::notify(receiver, event);
            --depth_;
            return done;
        }
        ++depth_;
        const qint64 start = platform::threadCpuNs();
        const bool done = QApplication::notify(receiver, event);
        pageNs += platform::threadCpuNs() - start;
        --depth_;
        return done;
    }

    qint64 pageNs = 0;
    QObject* harnessTimer = nullptr;

private:
    int depth_ = 0;
};

MeasuredApplication* application = nullptr;

page_input::PieceServer* setUp() {
    static int argc = 1;
    static char name[] = "fuzz_page_resources";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // As the program starts: the allocator's arenas and the decoder's limit.
    app::setProcessLimits();
    application = new MeasuredApplication(argc, argv);
    new platform::BackgroundWork;
    ui::setPageReaderProgram(QStringLiteral(QUORVANE_FUZZ_PAGE_READER));
    return new page_input::PieceServer;
}

// Processor time of this process and of the readers it has reaped.
qint64 processAndReadersCpuNs() {
    rusage children{};
    getrusage(RUSAGE_CHILDREN, &children);
    const qint64 reaped = (qint64(children.ru_utime.tv_sec) + children.ru_stime.tv_sec) * 1'000'000'000LL +
                          (qint64(children.ru_utime.tv_usec) + children.ru_stime.tv_usec) * 1000;
    return testing_support::processCpuNs() + reaped;
}

// Runs the event loop until `settled` holds; false once it has cost more
// than kMostSettleCpuNs. The loop sleeps between its checks, each twice as
// far from the last up to kLongestCheckMs, so that a quick page is seen
// settled at once and a long wait costs few wake-ups.
constexpr int kLongestCheckMs = 64;

bool waitUntil(const std::function<bool()>& settled) {
    const qint64 startCpu = processAndReadersCpuNs();
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    QTimer check;
    application->harnessTimer = &check;
    check.setSingleShot(true);
    bool done = false;
    QObject::connect(&check, &QTimer::timeout, [&] {
        done = settled();
        if (done || processAndReadersCpuNs() - startCpu > kMostSettleCpuNs ||
            clock.elapsed() > kLongestSettleMs)
            return loop.quit();
        check.start(std::min(2 * check.interval(), kLongestCheckMs));
    });
    check.start(1);
    loop.exec();
    application->harnessTimer = nullptr;
    return done;
}

// The page's own main-thread time from `since`, with what `extra` costs.
qint64 pageNsSince(qint64 since, const std::function<void()>& extra = {}) {
    const qint64 start = platform::threadCpuNs();
    if (extra) extra();
    return application->pageNs - since + (platform::threadCpuNs() - start);
}

// Lays out what is on show and paints it, as a window on screen would.
void finish(QTextBrowser& view) {
    (void)view.document()->documentLayout()->documentSize();
    (void)view.viewport()->grab();
}

// Lays the page out at another width, as a member who resizes the window.
void resizeTo(const Viewer& viewer, QTextBrowser& view, int width) {
    const qint64 since = application->pageNs;
    const qint64 spent = pageNsSince(since, [&] {
        view.resize(width, 460);
        finish(view);
    });
    report(viewer, "laid out again at another width, ms", spent / 1000000);
    if (spent > kMostMainThreadNs) fail(viewer, "laid out again at another width, ns", spent);
}

template <typename View>
std::unique_ptr<View> shownView(const Viewer& viewer) {
    auto view = std::make_unique<View>();
    view->resize(viewer.width, 460);
    view->setAttribute(Qt::WA_DontShowOnScreen);
    view->show();
    return view;
}

template <typename View>
void close(const Viewer& viewer, std::unique_ptr<View> view) {
    QElapsedTimer clock;
    clock.start();
    view.reset();
    report(viewer, "closing took, ms", clock.elapsed());
    if (kReport) report(viewer, "process peak so far, MB", page_input::peakMemoryMb());
    if (clock.nsecsElapsed() > kMostCloseNs) fail(viewer, "closing waited, ns", clock.nsecsElapsed());
}

void checkShown(const Viewer& viewer, QTextBrowser& view, qint64 since) {
    const qint64 spent = pageNsSince(since, [&] { finish(view); });
    report(viewer, "characters shown", view.document()->characterCount());
    report(viewer, "main thread's own time, ms", spent / 1000000);
    if (spent > kMostMainThreadNs) fail(viewer, "main thread's own time, ns", spent);
}

// The fetch starts from the event loop.
void loadPage(ui::HelpBrowser& browser, const QUrl& page) {
    browser.LoadURL(page);
    QCoreApplication::processEvents();
}

std::unique_ptr<ui::HelpBrowser> helpViewer(const Viewer& viewer, page_input::PieceServer& server) {
    auto browser = shownView<ui::HelpBrowser>(viewer);
    browser->setSite(server.site());
    loadPage(*browser, server.at(QStringLiteral("help/page.html")));
    return browser;
}

// A page the viewer does not show (one past the fetch's size cap) settles
// too, once its fetch has ended.
bool helpSettled(const ui::HelpBrowser& browser) {
    return !browser.fetching() && browser.resourcesPending() == 0;
}

std::unique_ptr<Tarn::TarnNotesView> notesViewer(const Viewer& viewer, page_input::PieceServer& server,
                                                 const QString& html) {
    auto notes = shownView<Tarn::TarnNotesView>(viewer);
    notes->showNotes(html, QStringLiteral("/nonexistent/notes.html"),
                     server.at(QStringLiteral("notes/page.html")));
    return notes;
}

// Shows the page in a help viewer until all it names has arrived, then
// lays it out narrower and wider again.
void showInHelpViewer(const Viewer& viewer, page_input::PieceServer& server) {
    const qint64 since = application->pageNs;
    auto browser = helpViewer(viewer, server);
    if (!waitUntil([&] { return helpSettled(*browser); }))
        fail(viewer, "not settled, cpu ns", kMostSettleCpuNs);
    checkShown(viewer, *browser, since);
    resizeTo(viewer, *browser, kNarrowest);
    resizeTo(viewer, *browser, viewer.width);
    close(viewer, std::move(browser));
}

// Shows the page as update notes; closes the window as soon as they show,
// while their pictures may still be on their way.
void showAsNotes(const Viewer& viewer, page_input::PieceServer& server, const QString& html) {
    const qint64 since = application->pageNs;
    auto notes = notesViewer(viewer, server, html);
    if (!waitUntil([&] { return !notes->reading(); })) fail(viewer, "not settled, cpu ns", kMostSettleCpuNs);
    checkShown(viewer, *notes, since);
    resizeTo(viewer, *notes, kNarrowest);
    close(viewer, std::move(notes));
}

// The three viewers showing the page at once, as when the help panel, the
// feed window and the update notes are all open.
void showInAllAtOnce(page_input::PieceServer& server, const QString& html) {
    auto help = helpViewer(kHelpPanel, server);
    auto feed = helpViewer(kFeedWindow, server);
    auto notes = notesViewer(kUpdateNotes, server, html);
    if (!waitUntil([&] { return helpSettled(*help) && helpSettled(*feed) && !notes->reading(); }))
        fail(kAllViewers, "not settled, cpu ns", kMostSettleCpuNs);
    close(kUpdateNotes, std::move(notes));
    close(kFeedWindow, std::move(feed));
    close(kHelpPanel, std::move(help));
}

// Another page asked for while the first is read: the first's reading is
// let go of, the second shown.
void changePageWhileReading(page_input::PieceServer& server) {
    auto browser = helpViewer(kHelpPanel, server);
    waitUntil([&] { return browser->reading() || helpSettled(*browser); });
    loadPage(*browser, server.at(QStringLiteral("help/again/page.html")));
    if (!waitUntil([&] { return helpSettled(*browser); }))
        fail(kHelpPanel, "not settled after another page, cpu ns", kMostSettleCpuNs);
    close(kHelpPanel, std::move(browser));
}

// Every reader ends once its viewer is gone (a killed one is reaped as it
// goes; one that gave its page exits by itself).
void checkNoReaderLeft() {
    if (!waitUntil([] { return testing_support::childProcessesNamed(kReader).empty(); }))
        fail(kAllViewers, "page readers left running",
             qint64(testing_support::childProcessesNamed(kReader).size()));
}

}  // namespace

// The font configuration keeps its caches until the process ends.
//
// GLib keeps a cache on each thread that uses it (2032 bytes of slice
// magazines) and frees it as the thread ends, after the thread has told Qt
// it is done. Every Qt thread uses GLib: its event dispatcher is GLib's. A
// Qt thread still ending when the fuzzer exits is seen by the leak check
// with that cache not yet freed. GLib is built without frame pointers, so
// the report stops at its allocator and names no caller: nothing narrower
// than the allocator matches it.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig\nleak:g_malloc0\n"; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static page_input::PieceServer* const server = setUp();
    const QByteArray input = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    currentInputName = QCryptographicHash::hash(input, QCryptographicHash::Sha1).toHex();
    const QList<QByteArray> pieces = page_input::pieces(input);
    // As the notes decode a fetched page; the help viewers' fetches do the same.
    const QString html = kits::decodePage(pieces.first());
    server->serve(pieces);
    page_input::resetPeakMemory();
    showInHelpViewer(kHelpPanel, *server);
    showInHelpViewer(kFeedWindow, *server);
    showAsNotes(kUpdateNotes, *server, html);
    showInAllAtOnce(*server, html);
    changePageWhileReading(*server);
    checkNoReaderLeft();
    const qint64 peakMb = page_input::peakMemoryMb();
    report(kAllViewers, "process peak, MB", peakMb);
    if (kMostPeakMb > 0 && peakMb > kMostPeakMb) fail(kAllViewers, "process peak, MB", peakMb);
    return 0;
}
