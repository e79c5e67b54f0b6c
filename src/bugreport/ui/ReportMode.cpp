#include "bugreport/ui/ReportMode.h"

#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <cstring>

#if QT_CONFIG(xcb)
#include <xcb/xcb.h>
#endif

#include "bugreport/CrashHooks.h"
#include "bugreport/CrashRecord.h"
#include "bugreport/ReportDetails.h"
#include "bugreport/ui/BugReporter.h"
#include "core/AppSettings.h"
#include "core/EngineLog.h"
#include "platform/AppLog.h"
#include "platform/BackgroundWork.h"
#include "platform/Dialogs.h"

namespace BugReporter {
namespace {

// The socket of the X11 connection, or -1 on another platform (offscreen,
// Wayland: there the form's place above all windows has to do).
int displayConnection() {
#if QT_CONFIG(xcb)
    if (qGuiApp == nullptr) return -1;
    if (const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()) {
        if (xcb_connection_t* connection = x11->connection()) return xcb_get_file_descriptor(connection);
    }
#endif
    return -1;
}

}  // namespace

void initForWindows() {
    init();
    CrashHooks::setDisplayConnection(displayConnection());
}

bool isReportMode(int argc, char** argv) { return argc >= 2 && std::strcmp(argv[1], "--bug-report") == 0; }

int runReportMode(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorvane"));
    platform::BackgroundWork backgroundWork;

    const QString folder = core::dataFolderPath();
    QString whyNot = QStringLiteral("no crash record was named");
    std::optional<CrashRecord> record;
    const QString path = argc == 3 ? QFile::decodeName(argv[2]) : QString();
    if (!path.isEmpty()) record = readCrashRecordFile(path, folder, &whyNot);
    if (!record) {
        platform::Dialogs::message(QStringLiteral("The crash report cannot be shown: ") + whyNot +
                                   QLatin1Char('.'));
        return 2;
    }

    // The report's log: what the crashed run wrote, then what this run logs
    // while the form is open (a refused upload, for one), as it happens.
    const QStringList crashedRunLog =
        logLinesSince(QDir(folder).filePath(QLatin1String(core::kLogFileName)), record->logOffset);
    core::EngineLog reporterLog;
    platform::AppLog::setWriter([&reporterLog](const QString& category, const QString& message, bool) {
        reporterLog.Log(category, message, false);
    });
    BugReporter::setLogSource([&] { return crashedRunLog + reporterLog.lines(); });
    // The crashed process waits for this one, its child, to end; once it is
    // gone its id may be another's, whose figures must not be reported.
    setDescribedProcess(::getppid() == record->pid ? record->pid : kNoProcess);

    QStringList stack = record->backtrace;
    if (!record->fatalMessage.isEmpty())
        stack.prepend(QStringLiteral("Fatal message: ") + record->fatalMessage);
    BugReporter::ShowExceptionReporter(record->reason, stack);
    BugReporter::setLogSource({});
    platform::AppLog::setWriter({});
    QFile::remove(path);
    return 0;
}

}  // namespace BugReporter
