// Takes the picture of the report form for the documentation: the form as
// a crash opens it, grabbed by Qt itself. Run under Xvfb:
//   xvfb-run -a -s "-screen 0 1280x800x24" bugreport_form_shot docs/bug-report-form.png [details]
// With "details" the second page ("Your details") is shown.
#include <QApplication>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTimer>

#include "bugreport/ReachabilityVote.h"
#include "bugreport/ui/BugReporter.h"
#include "platform/BackgroundWork.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    platform::BackgroundWork backgroundWork;
    const QString output = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("bug-report-form.png");
    const bool details = argc > 2 && qstrcmp(argv[2], "details") == 0;
    BugReporter::setHostLookup([](const QString&) { return true; });
    BugReporter::BugReporter::setLogSource(
        [] { return QStringList{QStringLiteral("[2026-01-01 10:00:00] start")}; });
    int status = 1;
    QTimer::singleShot(800, [&] {
        BugReporter::BugReporter* form = BugReporter::BugReporter::current();
        if (form == nullptr) return;
        form->iDescription()->setPlainText(QStringLiteral("I pressed Join on the 10:00 session."));
        if (details) form->Tab()->setCurrentIndex(1);
        QApplication::processEvents();
        if (form->grab().save(output)) status = 0;
        form->reject();
    });
    BugReporter::BugReporter::ShowExceptionReporter(QStringLiteral("SIGSEGV at 10"), {});
    return status;
}
