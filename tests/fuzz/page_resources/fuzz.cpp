// Shows each input as the program's viewers show pages: the help panel and
// the feed window (HelpBrowser, 343 and 600 px wide) and the update notes
// (TarnNotesView, 631 px), each with its own PageResources fetching the
// pictures and sheets cut from the input from a server on 127.0.0.1.
// An input that takes the main thread too much of its own time, keeps it
// waiting when a viewer closes, or makes the process hold too much memory
// ends the run (std::abort), so libFuzzer keeps it as a finding.
//
// Input: page "\n=piece=\n" piece ..., runs written "=rep N[unit]rep="
// (PageInput.h); a name's leading digits pick its piece (PieceServer.h).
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

#include "PageInput.h"
#include "PieceServer.h"
#include "ProcessCost.h"
#include "app/ProcessLimits.h"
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
constexpr qint64 kMostMainThreadNs = 500'000'000 * kSlowdown;
// Closing a viewer abandons its background work; it must not wait for it.
constexpr qint64 kMostCloseNs = 300'000'000 * kSlowdown;
// Wall-clock time for a page, its pictures and sheets to arrive and show;
// PAGE_FUZZ_SETTLE_MS sets another, to see what a page that takes longer
// costs in the end.
const qint64 kMostSettleMs = qEnvironmentVariableIsSet("PAGE_FUZZ_SETTLE_MS")
                                 ? qEnvironmentVariableIntValue("PAGE_FUZZ_SETTLE_MS")
                                 : 8'000 * kSlowdown;

struct Viewer {
    const char* name;
    int width;
};
constexpr Viewer kHelpPanel{"help panel", 343};
constexpr Viewer kFeedWindow{"feed window", 600};
constexpr Viewer kUpdateNotes{"update notes", 631};
constexpr Viewer kAllViewers{"the three viewers", 0};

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

page_input::PieceServer* setUp() {
    static int argc = 1;
    static char name[] = "fuzz_page_resources";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // As the program starts: the allocator's arenas and the decoder's limit.
    app::setProcessLimits();
    new QApplication(argc, argv);
    new platform::BackgroundWork;
    ui::setPageReaderProgram(QStringLiteral(QUORVANE_FUZZ_PAGE_READER));
    return new page_input::PieceServer;
}

// Runs the event loop until `settled` holds; false past the deadline. The
// loop sleeps between its checks, each twice as far from the last up to
// kLongestCheckMs, so that a quick page is seen settled at once and a long
// wait costs the main thread (whose time is measured) few wake-ups.
constexpr int kLongestCheckMs = 64;

bool waitUntil(const std::function<bool()>& settled) {
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    QTimer check;
    check.setSingleShot(true);
    bool done = false;
    QObject::connect(&check, &QTimer::timeout, [&] {
        done = settled();
        if (done || clock.elapsed() > kMostSettleMs) return loop.quit();
        check.start(std::min(2 * check.interval(), kLongestCheckMs));
    });
    check.start(1);
    loop.exec();
    return done;
}

// Lays out what is on show and paints it, as a window on screen would.
void finish(const Viewer& viewer, QTextBrowser& view) {
    (void)view.document()->documentLayout()->documentSize();
    (void)view.viewport()->grab();
    report(viewer, "characters shown", view.document()->characterCount());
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

// Shows the page in a help viewer until all it names has arrived.
void showInHelpViewer(const Viewer& viewer, page_input::PieceServer& server) {
    auto browser = shownView<ui::HelpBrowser>(viewer);
    browser->setSite(server.site());
    const qint64 start = platform::threadCpuNs();
    browser->LoadURL(server.at(QStringLiteral("help/page.html")));
    QCoreApplication::processEvents();  // the fetch starts from the event loop
    if (!waitUntil([&] { return !browser->fetching() && browser->resourcesPending() == 0; }))
        fail(viewer, "not settled, ms", kMostSettleMs);
    finish(viewer, *browser);
    const qint64 spent = platform::threadCpuNs() - start;
    report(viewer, "main thread's own time, ms", spent / 1000000);
    if (spent > kMostMainThreadNs) fail(viewer, "main thread's own time, ns", spent);
    close(viewer, std::move(browser));
}

// Shows the page as update notes; closes the window as soon as they show,
// while their pictures may still be on their way.
void showAsNotes(const Viewer& viewer, page_input::PieceServer& server, const QString& html) {
    auto notes = shownView<Tarn::TarnNotesView>(viewer);
    const qint64 start = platform::threadCpuNs();
    notes->showNotes(html, QStringLiteral("/nonexistent/notes.html"),
                     server.at(QStringLiteral("notes/page.html")));
    if (!waitUntil([&] { return !notes->reading(); })) fail(viewer, "not settled, ms", kMostSettleMs);
    finish(viewer, *notes);
    const qint64 spent = platform::threadCpuNs() - start;
    report(viewer, "main thread's own time, ms", spent / 1000000);
    if (spent > kMostMainThreadNs) fail(viewer, "main thread's own time, ns", spent);
    close(viewer, std::move(notes));
}

}  // namespace

// The font configuration keeps its caches until the process ends.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig\n"; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static page_input::PieceServer* const server = setUp();
    const QByteArray input = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    currentInputName = QCryptographicHash::hash(input, QCryptographicHash::Sha1).toHex();
    const QList<QByteArray> pieces = page_input::pieces(input);
    const QString html = QString::fromUtf8(pieces.first());
    server->serve(pieces);
    page_input::resetPeakMemory();
    showInHelpViewer(kHelpPanel, *server);
    showInHelpViewer(kFeedWindow, *server);
    showAsNotes(kUpdateNotes, *server, html);
    const qint64 peakMb = page_input::peakMemoryMb();
    report(kAllViewers, "process peak, MB", peakMb);
    if (kMostPeakMb > 0 && peakMb > kMostPeakMb) fail(kAllViewers, "process peak, MB", peakMb);
    return 0;
}
