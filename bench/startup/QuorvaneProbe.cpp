// Starts the program as it really starts (engine, Init, main window with both
// lists loaded) and reports "ready <peak RSS kB>" on stdout, then quits.
// With --screenshot FILE it waits for the help page and saves the window.
#include <sys/resource.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <cstdio>

#include "core/Quorvane_Engine.h"
#include "core/widgets/App.h"
#include "platform/Dialogs.h"
#include "platform/MessageBoxResponder.h"
#include "ui/UiWindows.h"
#include "ui/main/HelpBrowser.h"
#include "ui/main/vlQuorvane.h"

namespace {

long peakRssKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void report() {
    std::printf("ready %ld\n", peakRssKb());
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorvane"));
    const QStringList args = QApplication::arguments();
    const qsizetype shotAt = args.indexOf(QStringLiteral("--screenshot"));
    const QString shotFile = shotAt >= 0 ? args.value(shotAt + 1) : QString();

    if (shotFile.isEmpty())
        platform::Dialogs::setResponder(std::make_shared<platform::MessageBoxResponder>());
    ui::installUiWindows();
    QElapsedTimer phases;
    phases.start();
    core::App* app = core::App::_NewAppInstance();
    app->_ApplicationAddMenuHandlers();
    app->Event_Open(core::EngineParts{});
    const qint64 engineMs = phases.elapsed();
    app->_MakeDefaultView();
    if (qEnvironmentVariableIsSet("QUORVANE_PROBE_PHASES"))
        std::fprintf(stderr, "engine %lld ms, main window %lld ms\n", engineMs, phases.elapsed() - engineMs);
    ui::vlQuorvane* window = ui::vlQuorvane::find();
    if (!window) return 2;

    if (shotFile.isEmpty()) {
        // Shown and painted once: the lists were loaded by the open steps.
        QTimer::singleShot(0, [] {
            report();
            QApplication::quit();
        });
    } else {
        auto save = [window, shotFile] {
            window->grab().save(shotFile);
            QApplication::quit();
        };
        QObject::connect(window->htmlTutorial(), &mainwindow::HelpBrowser::pageShown, window,
                         [save] { QTimer::singleShot(300, save); });
        QTimer::singleShot(10000, save);
    }
    const int code = QApplication::exec();
    delete app;
    return code;
}
