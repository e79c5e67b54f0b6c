// Shows one page in one of the program's viewers and reports what it cost.
//
//   bench_pages help|notes|feed|plain|trial FOLDER PAGE
//
// FOLDER is served on 127.0.0.1 (the page's pictures and style sheets with
// it); PAGE is the page's name in it. "plain" lays the page out in a plain
// QTextBrowser, the baseline the reader's bounds are measured against;
// "trial" gives the page's trial lay-out cost beside the reader's budget. Prints one line: the main thread's
// processor time from the start of the load until the page and everything
// it names are laid out, the processor time of the page readers it ended
// by then, the process's peak resident memory, the length of
// the shown text and whether the page was cut.
// QUORVANE_BENCH_SHOT=FILE.png saves a picture of the viewer as it shows
// the page, QUORVANE_BENCH_HTML=FILE the page as the reader rebuilt it.
// QUORVANE_BENCH_PICTURE_DELAY_MS=N serves every picture N ms late, as a
// slow picture host does.
// QUORVANE_BENCH_CLOSE_AFTER_MS=N closes the viewer N ms into the load
// instead, as a member who moves on, and prints how long closing it took
// and the processor time and wall-clock time of the bench (its page
// readers included) so far: run under `/usr/bin/time`, what the page's
// work went on to cost after the close is the rest.
#include <httplib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QStyle>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTimer>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "app/ProcessLimits.h"
#include "platform/BackgroundWork.h"
#include "ui/widgets/HelpBrowser.h"
#include "ui/widgets/LayoutTrial.h"
#include "ui/widgets/PageDocument.h"
#include "ui/widgets/PageReaderClient.h"
#include "ui/widgets/PageWeigher.h"
#include "updater/ui/TarnNotesView.h"

namespace {

// utime + stime of this process's main thread, in milliseconds.
double mainThreadCpuMs() {
    std::ifstream stat("/proc/self/task/" + std::to_string(getpid()) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    long ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i)
        if (i == 14 || i == 15) ticks += std::stol(field);
    return ticks * 1000.0 / sysconf(_SC_CLK_TCK);
}

qint64 microseconds(const timeval& time) { return qint64(time.tv_sec) * 1000000 + time.tv_usec; }

// Processor time of the readers this process has reaped, in milliseconds.
double reapedReadersCpuMs() {
    rusage reaped{};
    getrusage(RUSAGE_CHILDREN, &reaped);
    return double(microseconds(reaped.ru_utime) + microseconds(reaped.ru_stime)) / 1000;
}

// Processor time of this process, of the readers it has reaped, and of
// those still running, in milliseconds.
double processTreeCpuMs() {
    rusage own{};
    rusage reaped{};
    getrusage(RUSAGE_SELF, &own);
    getrusage(RUSAGE_CHILDREN, &reaped);
    qint64 us = microseconds(own.ru_utime) + microseconds(own.ru_stime) + microseconds(reaped.ru_utime) +
                microseconds(reaped.ru_stime);
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile children(tasks.filePath(task + QStringLiteral("/children")));
        if (!children.open(QIODevice::ReadOnly)) continue;
        for (const QByteArray& pid : children.readAll().split(' ')) {
            QFile stat(QStringLiteral("/proc/%1/stat").arg(QString::fromLatin1(pid.trimmed())));
            if (pid.trimmed().isEmpty() || !stat.open(QIODevice::ReadOnly)) continue;
            const QByteArray text = stat.readAll();
            const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
            us += (fields.value(11).toLongLong() + fields.value(12).toLongLong()) * 1000000 /
                  sysconf(_SC_CLK_TCK);
        }
    }
    return us / 1000.0;
}

long peakMemoryMb() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6)) / 1024;
    return -1;
}

// Runs the event loop until done() holds, looking every 10 ms: the loop
// sleeps in between, so the waiting costs the main thread next to nothing
// of what is measured.
bool waitFor(const std::function<bool()>& done, int ms) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms) return false;
        QEventLoop pause;
        QTimer::singleShot(10, &pause, &QEventLoop::quit);
        pause.exec();
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: bench_pages help|notes|feed|plain|trial FOLDER PAGE\n");
        return 2;
    }
    QElapsedTimer sinceStart;
    sinceStart.start();
    app::setProcessLimits();  // as the program starts
    QApplication app(argc, argv);
    ui::setPageReaderProgram(QStringLiteral(QUORVANE_BENCH_PAGE_READER));
    platform::BackgroundWork work;
    httplib::Server server;
    server.set_mount_point("/", argv[2]);
    if (const int delayMs = qEnvironmentVariableIntValue("QUORVANE_BENCH_PICTURE_DELAY_MS"); delayMs > 0) {
        server.set_pre_routing_handler([delayMs](const httplib::Request& request, httplib::Response&) {
            if (request.path.ends_with(".png"))
                std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
            return httplib::Server::HandlerResponse::Unhandled;
        });
    }
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { server.listen_after_bind(); });

    const QString viewer = QString::fromUtf8(argv[1]);
    const QUrl page(QStringLiteral("http://127.0.0.1:%1/%2").arg(port).arg(QString::fromUtf8(argv[3])));
    QTextEdit* view = nullptr;
    std::function<bool()> settled;
    const double started = mainThreadCpuMs();
    QFile file(QString::fromUtf8(argv[2]) + QLatin1Char('/') + QString::fromUtf8(argv[3]));
    file.open(QIODevice::ReadOnly);
    const QString html = QString::fromUtf8(file.readAll());
    if (viewer == QLatin1String("trial")) {
        // What the page as written costs the trial lay-out, beside the
        // budget and the reference page it is measured from.
        const ui::TrialView notes{QSize(631, 445), QApplication::style()->name(), QFont(), 200};
        ui::PageWeigher weigher(notes, {}, {});
        const ui::Weighing weighing = weigher.weigh(html);
        std::printf(
            "trial %s: %.1f ms, again at its narrowest %.1f ms, %.2f times what a page may; budget "
            "%.1f ms\n",
            argv[3], weighing.weight.costNs / 1e6, weighing.weight.narrowestCostNs / 1e6, weighing.over,
            weigher.budgetNs() / 1e6);
        server.stop();
        serving.join();
        return 0;
    }
    if (viewer == QLatin1String("plain")) {
        auto* plain = new QTextBrowser;
        plain->resize(631, 445);
        plain->show();
        plain->setHtml(html);
        settled = [] { return true; };
        view = plain;
    } else if (viewer == QLatin1String("notes")) {
        auto* notes = new Tarn::TarnNotesView;
        notes->resize(631, 445);
        notes->show();
        auto shown = std::make_shared<bool>(false);
        QObject::connect(notes, &Tarn::TarnNotesView::notesShown, [shown] { *shown = true; });
        notes->showNotes(html, QString(), page);
        settled = [notes, shown] { return *shown && notes->resourcesPending() == 0; };
        view = notes;
    } else {
        auto* browser = new ui::HelpBrowser;
        browser->resize(viewer == QLatin1String("feed") ? QSize(600, 400) : QSize(343, 460));
        browser->show();
        browser->LoadURL(page);
        settled = [browser] { return browser->pagesShown() > 0 && browser->resourcesPending() == 0; };
        view = browser;
    }
    if (const int closeAfterMs = qEnvironmentVariableIntValue("QUORVANE_BENCH_CLOSE_AFTER_MS");
        closeAfterMs > 0) {
        waitFor([] { return false; }, closeAfterMs);
        QElapsedTimer closing;
        closing.start();
        delete view;
        std::printf(
            "%s %s: closed %d ms into the load, closing took %lld ms; at the close: %.0f ms of processor "
            "time, %lld ms since the start\n",
            argv[1], argv[3], closeAfterMs, static_cast<long long>(closing.elapsed()), processTreeCpuMs(),
            static_cast<long long>(sinceStart.elapsed()));
        std::fflush(stdout);
        server.stop();
        serving.join();
        return 0;
    }
    const bool done = waitFor(settled, 120000);
    waitFor([] { return false; }, 300);  // a last lay-out after the final arrival
    (void)view->document()->documentLayout()->documentSize();
    view->viewport()->repaint();
    const double cpu = mainThreadCpuMs() - started;
    const QString text = view->toPlainText();
    std::printf("%s %s: main thread %.0f ms, readers %.0f ms, peak %ld MB, text %lld characters%s%s\n",
                argv[1], argv[3], cpu, reapedReadersCpuMs(), peakMemoryMb(),
                static_cast<long long>(text.size()),
                text.contains(QStringLiteral("[cut,")) ? ", cut" : ", whole", done ? "" : ", NOT SETTLED");
    // QUORVANE_BENCH_SHOT=FILE.png keeps a picture of the viewer as shown.
    if (const QByteArray shot = qgetenv("QUORVANE_BENCH_SHOT"); !shot.isEmpty())
        view->grab().save(QString::fromLocal8Bit(shot));
    // QUORVANE_BENCH_HTML=FILE keeps the page as the reader rebuilt it.
    if (const QByteArray dump = qgetenv("QUORVANE_BENCH_HTML"); !dump.isEmpty()) {
        QFile out(QString::fromLocal8Bit(dump));
        if (out.open(QIODevice::WriteOnly))
            out.write(static_cast<ui::PageDocument*>(view->document())->shownHtml().toUtf8());
    }
    delete view;
    server.stop();
    serving.join();
    return 0;
}
