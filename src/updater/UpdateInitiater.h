#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace Tarn {

// The installer object. It carries a readied update to the end of the run;
// destroying it writes the installer script beside the program, starts it
// and gives it a second before the program ends. The script waits for the
// program to be gone, replaces it and starts the new version. Cancel()
// first, and destruction installs nothing.
class UpdateInitiater {
public:
    UpdateInitiater() = default;
    ~UpdateInitiater();
    UpdateInitiater(const UpdateInitiater&) = delete;
    UpdateInitiater& operator=(const UpdateInitiater&) = delete;

    // The folder that holds the new version's items; "" installs nothing.
    QString ReplacementAppFolder;
    // The new executable's file name inside that folder.
    QString ReplacementExecutableName;

    void Cancel() { ReplacementAppFolder.clear(); }

    // Starts a program with its arguments, detached, without a shell.
    using Starter = std::function<bool(const QString& program, const QStringList& arguments)>;
    // Tests replace how the script is started; the default detaches it.
    static void SetScriptStarter(Starter starter);
    // The process the script waits for; 0 (the default) is this one.
    static void SetProcessToWaitFor(qint64 processId);

    // The names directly inside folder, except exclude and ".DS_Store"
    // (letter case ignored), in the folder's own order.
    static QStringList GetManifest(const QString& folder, const QString& exclude);
    // The running version and "_64-bit" (or "_32-bit").
    static QString GetAppVersionForScript();
    // Writes the script into folder as fileName; its path, or "" after a
    // box saying why. A file that cannot be created at all throws.
    static QString SaveScript(const QByteArray& script, const QString& folder, const QString& fileName);

private:
    void RunScript();
    void RunScriptLinux(const QString& tempFolder, const QString& pidFile);
};

}  // namespace Tarn
