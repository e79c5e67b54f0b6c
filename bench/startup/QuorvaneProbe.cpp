// Starts the program as it really starts (engine, Init, main window with both
// lists loaded) and reports "ready <peak RSS kB>" on stdout, then quits.
// With --screenshot FILE it waits for the help page and saves the window.
#include <sys/resource.h>
#include <time.h>

#include <QApplication>
#include <QTimer>
#include <cstdio>

#include "app/ProgramStart.h"
#include "core/Quorvane_Engine.h"
#include "core/widgets/App.h"
#include "platform/Dialogs.h"
#include "platform/MessageBoxResponder.h"
#include "ui/main/vlQuorvane.h"
#include "ui/widgets/HelpBrowser.h"

namespace {

long peakRssKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

qint64 monotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

void report() {
    std::printf("ready %ld\n", peakRssKb());
    std::fflush(stdout);
}

// Milliseconds since the launcher's stamp (CLOCK_MONOTONIC ns in
// QUORVANE_PROBE_T0), or since main() when there is none.
double sinceLaunch() {
    static const qint64 t0 = qEnvironmentVariableIsSet("QUORVANE_PROBE_T0")
                                 ? qEnvironmentVariable("QUORVANE_PROBE_T0").toLongLong()
                                 : monotonicNs();
    return (monotonicNs() - t0) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    const bool phases = qEnvironmentVariableIsSet("QUORVANE_PROBE_PHASES");
    if (phases) std::fprintf(stderr, "main %.1f ms\n", sinceLaunch());
    const app::ProgramStart start(argc, argv);
    if (phases) std::fprintf(stderr, "application %.1f ms\n", sinceLaunch());
    const QStringList args = QApplication::arguments();
    const qsizetype shotAt = args.indexOf(QStringLiteral("--screenshot"));
    const QString shotFile = shotAt >= 0 ? args.value(shotAt + 1) : QString();

    if (shotFile.isEmpty())
        platform::Dialogs::setResponder(std::make_shared<platform::MessageBoxResponder>());
    core::App* app = core::App::_NewAppInstance();
    app->_ApplicationAddMenuHandlers();
    app->Event_Open(core::EngineParts{});
    if (phases) std::fprintf(stderr, "engine %.1f ms\n", sinceLaunch());
    app->_MakeDefaultView();
    if (phases) std::fprintf(stderr, "main window %.1f ms\n", sinceLaunch());
    ui::vlQuorvane* window = ui::vlQuorvane::find();
    if (!window) return 2;

    if (shotFile.isEmpty()) {
        // Shown and painted once: the lists were loaded by the open steps.
        QTimer::singleShot(0, [phases] {
            if (phases) std::fprintf(stderr, "ready %.1f ms\n", sinceLaunch());
            report();
            QApplication::quit();
        });
    } else {
        auto save = [window, shotFile] {
            window->grab().save(shotFile);
            QApplication::quit();
        };
        QObject::connect(window->htmlTutorial(), &ui::HelpBrowser::pageShown, window,
                         [save] { QTimer::singleShot(300, save); });
        QTimer::singleShot(10000, save);
    }
    const int code = QApplication::exec();
    delete app;
    return code;
}
