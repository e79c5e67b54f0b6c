// quorvane-page-reader PARENT_PID
//
// Reads one page for the program that started it (PageReaderClient.h):
// the ReadingStart on standard input, the reading's messages on standard
// output (PageReaderWire.h). The program kills it whenever it no longer
// wants the page, or the page costs too much; so it keeps nothing and
// needs no tidying up.
#include <malloc.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QByteArray>
#include <atomic>
#include <cstdio>

#include "platform/BackgroundWork.h"
#include "ui/widgets/PageReaderWire.h"
#include "ui/widgets/PageReading.h"

namespace {

// The most a reading start can be: a page of 1 MiB as text, twice over,
// and what an earlier reading of it carries.
constexpr qsizetype kLongestStart = 64 * 1024 * 1024;
// The program stops a reader long before this; the limit holds should the
// program itself be stopped in a debugger, say.
constexpr rlim_t kMostCpuSeconds = 600;

// Ends with the program that started it, even when that is killed.
bool tiedToParent(const char* parentPid) {
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) return false;
    return QByteArray(parentPid).toLongLong() == qint64(::getppid());
}

QByteArray readAll(int fd) {
    QByteArray bytes;
    char piece[65536];
    while (bytes.size() <= kLongestStart) {
        const ssize_t got = ::read(fd, piece, sizeof piece);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        bytes.append(piece, got);
    }
    return bytes;
}

void writeAll(int fd, const QByteArray& bytes) {
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t sent = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) ::_exit(5);  // the program is gone
        written += sent;
    }
}

// A page whose rebuilt document the program would not take: not shown.
ui::ReadPage tooLong(const ui::ReadPage& read, const ui::ReadingStart& start, const QByteArray& written) {
    ui::ReadPage page;
    const QString why = QStringLiteral("rebuilt, it came to %1 bytes, more than the %2 a page may be")
                            .arg(written.size())
                            .arg(ui::reader_wire::kLongestFrame);
    page.document = ui::notShownDocument(why);
    page.notShown = true;
    page.logLines << QStringLiteral("Page not shown: ") + why + QStringLiteral(" (") +
                         start.page.base.toString() + QStringLiteral(")");
    page.budgetNs = read.budgetNs;
    return page;
}

// Qt's own warnings (a missing runtime folder, a font not found) say
// nothing the program's log needs; what goes wrong is said by the program.
void keepQuiet(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtCriticalMsg || type == QtFatalMsg) std::fprintf(stderr, "%s\n", qPrintable(message));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 || !tiedToParent(argv[1])) return ui::reader_wire::kExitArguments;
    const rlimit cpu{kMostCpuSeconds, kMostCpuSeconds};
    ::setrlimit(RLIMIT_CPU, &cpu);
    mallopt(M_ARENA_MAX, 2);
    // The messages go out on a descriptor of their own; anything a library
    // prints goes to standard error rather than into them.
    const int messages = ::dup(STDOUT_FILENO);
    ::dup2(STDERR_FILENO, STDOUT_FILENO);
    qInstallMessageHandler(keepQuiet);
    qputenv("QT_QPA_PLATFORM", "offscreen");

    QApplication application(argc, argv);
    platform::BackgroundWork backgroundWork;
    const std::optional<ui::ReadingStart> start = ui::reader_wire::decodeStart(readAll(STDIN_FILENO));
    if (!start) return ui::reader_wire::kExitStartNotRead;

    using ui::reader_wire::Kind;
    // The program takes no frame longer than kLongestFrame: one that would
    // be is not sent.
    const auto send = [messages](Kind kind, const QByteArray& content) {
        if (content.size() > ui::reader_wire::kLongestFrame) return false;
        writeAll(messages, ui::reader_wire::frame(kind, content));
        return true;
    };
    ui::ReadingProgress progress;
    progress.budgetKnown = [&](qint64 budgetNs) {
        send(Kind::BudgetKnown, ui::reader_wire::encode(budgetNs));
    };
    progress.resourcesRead = [&](const ui::ResourcesRead& resources) {
        send(Kind::ResourcesRead, ui::reader_wire::encode(resources));
    };
    progress.trialStarts = [&](int trial, int elements, qsizetype textLength) {
        send(Kind::TrialStarts,
             ui::reader_wire::encode(ui::reader_wire::TrialSize{trial, elements, textLength}));
    };
    // Never raised: the program stops a reader by killing it.
    const platform::BackgroundWork::CancelFlag running{false};
    const ui::ReadPage page = ui::readPage(*start, progress, running);
    const QByteArray written = ui::reader_wire::encode(page);
    if (!send(Kind::PageRead, written))
        send(Kind::PageRead, ui::reader_wire::encode(tooLong(page, *start, written)));
    // Nothing to tidy: sheets that never came are still being let go of,
    // and the program needs no more of this process.
    ::_exit(0);
}
