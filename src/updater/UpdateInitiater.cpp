/*
 * Installs a readied update while the object is being destroyed. The destructor calls RunScript,
 * which makes a fresh temporary folder and a PID file; RunScriptLinux then fills in the script's
 * values, saves it, makes it executable and starts it. The starter and the process id are
 * function-local statics shared by all instances, so they have to be set before the object is
 * destroyed. Exceptions derived from std::exception end in a message box.
 */
#include "updater/UpdateInitiater.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QTemporaryFile>
#include <QThread>
#include <stdexcept>

#include "platform/Dialogs.h"
#include "updater/InstallerScripts.h"
#include "updater/ModuleHelpers.h"
#include "updater/Versions.h"

namespace Tarn {
namespace {

constexpr int kScriptHeadStartMs = 1000;
const QString kLinuxScriptName = QStringLiteral("tarn_updater.sh");

UpdateInitiater::Starter& scriptStarter() {
    static UpdateInitiater::Starter starter = [](const QString& program, const QStringList& arguments) {
        return QProcess::startDetached(program, arguments);
    };
    return starter;
}

qint64& processToWaitFor() {
    static qint64 processId = 0;
    return processId;
}

// The second the script is given before the program goes on quitting;
// events still flow meanwhile.
void giveTheScriptAHeadStart() {
    const QDeadlineTimer deadline(kScriptHeadStartMs);
    // Each round handles waiting events and then sleeps 20 ms, so the loop does not spin. User
    // input is held back so that no click starts new work during the wait, and without an
    // application object the loop merely sleeps.
    while (!deadline.hasExpired()) {
        if (QCoreApplication::instance() != nullptr)
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
        QThread::msleep(20);
    }
}

}  // namespace

UpdateInitiater::~UpdateInitiater() { RunScript(); }

void UpdateInitiater::SetScriptStarter(Starter starter) { scriptStarter() = std::move(starter); }

void UpdateInitiater::SetProcessToWaitFor(qint64 processId) { processToWaitFor() = processId; }

QStringList UpdateInitiater::GetManifest(const QString& folder, const QString& exclude) {
    QStringList names;
    const QDir dir(folder);
    for (const QString& name : dir.entryList(
             QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Unsorted)) {
        // Letter case is ignored, so with exclude "tarn" an item "Tarn" is left out too. Hidden
        // items such as ".config" stay in the list because of the filter above.
        if (name.compare(exclude, Qt::CaseInsensitive) == 0) continue;
        if (name.compare(QLatin1String(".DS_Store"), Qt::CaseInsensitive) == 0) continue;
        names << name;
    }
    return names;
}

QString UpdateInitiater::GetAppVersionForScript() {
    return AppVersionString() + (sizeof(void*) == 8 ? QStringLiteral("_64-bit") : QStringLiteral("_32-bit"));
}

QString UpdateInitiater::SaveScript(const QByteArray& script, const QString& folder,
                                    const QString& fileName) {
    const QString path = QDir(folder).filePath(fileName);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) throw std::runtime_error(file.errorString().toStdString());
    // The result is not tested here because QSaveFile remembers a failed write and makes commit()
    // fail; the target then keeps its former content.
    file.write(script);
    if (!file.commit()) {
        platform::Dialogs::message(QStringLiteral("Error writing script file: ") +
                                   QString::number(file.error()));
        return {};
    }
    return path;
}

void UpdateInitiater::RunScript() {
    if (ReplacementAppFolder.isEmpty() || !QFileInfo(ReplacementAppFolder).isDir()) {
        ReplacementAppFolder.clear();
        return;
    }
    QString pidFile;
    // This runs inside a destructor, where an escaping exception would end the program, so
    // failures stop here and become a box.
    try {
        const QFileInfo executable(TrueExecutableFile());
        const QString tempFolder =
            executable.dir().filePath(executable.fileName() + QStringLiteral("-tempfolder"));
        DeleteRecursive(tempFolder);
        QDir().mkpath(tempFolder);
        QTemporaryFile pid(QDir::temp().filePath(QStringLiteral("tarn-pid-XXXXXX")));
        // Removal is left to the last line of this method, which is reached after success and
        // failure alike, and after the head start when the script was started.
        pid.setAutoRemove(false);
        if (!pid.open()) throw std::runtime_error("cannot create the PID file");
        pidFile = pid.fileName();
        pid.close();
        RunScriptLinux(tempFolder, pidFile);
    } catch (const std::exception& failure) {
        platform::Dialogs::message(QStringLiteral("Could not complete update - ") +
                                   QString::fromUtf8(failure.what()));
    }
    if (!pidFile.isEmpty()) QFile::remove(pidFile);
}

void UpdateInitiater::RunScriptLinux(const QString& tempFolder, const QString& pidFile) {
    const QFileInfo executable(TrueExecutableFile());
    InstallerScriptValues values;
    values.appName = executable.fileName();
    values.appParent = executable.absolutePath();
    values.appVersion = GetAppVersionForScript();
    values.newAppName = ReplacementExecutableName;
    values.newAppParent = ReplacementAppFolder;
    values.tempFolder = tempFolder;
    values.decompressedFolder = QFileInfo(ReplacementAppFolder).absolutePath();
    values.pidFile = pidFile;
    values.processId = processToWaitFor() != 0 ? processToWaitFor() : ::getpid();
    values.manifest = GetManifest(ReplacementAppFolder, ReplacementExecutableName);

    const QString script = SaveScript(LinuxInstallerScript(values), tempFolder, kLinuxScriptName);
    // SaveScript has already shown its box, so returning without a throw avoids a second one.
    if (script.isEmpty()) return;
    // The starter runs the file itself as the program, so it needs execute permission before the
    // start; the bits it already has are kept.
    QFile::setPermissions(script, QFile::permissions(script) | QFileDevice::ExeOwner | QFileDevice::ExeGroup |
                                      QFileDevice::ExeOther);
    if (!scriptStarter()(script, {})) throw std::runtime_error("the installer could not be started");
    giveTheScriptAHeadStart();
}

}  // namespace Tarn
