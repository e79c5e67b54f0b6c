#pragma once

#include <QFileInfo>
#include <QObject>
#include <functional>
#include <memory>

#include "core/AppSettings.h"
#include "core/EngineWindows.h"

namespace core {

class Quorvane_Engine;
struct EngineParts;

// The one application object: holds the engine for the whole run and runs
// the start-up sequence. Every subsystem reaches the engine through
// App::engine().
class App : public QObject {
    Q_OBJECT

public:
    // Null before the start-up sequence has made it.
    static App* instance();
    // The engine of the application object; null before either exists.
    static Quorvane_Engine* engine();

    App();
    ~App() override;
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    // Set once by Event_Open and never replaced; null while the engine is
    // being constructed.
    std::unique_ptr<Quorvane_Engine> Engine;

    // Version data, fixed when the program is built.
    qint64 MajorVersion() const { return appVersion().MajorVersion; }
    qint64 MinorVersion() const { return appVersion().MinorVersion; }
    qint64 BugVersion() const { return appVersion().BugVersion; }
    qint64 NonReleaseVersion() const { return appVersion().NonReleaseVersion; }
    qint64 StageCode() const { return appVersion().StageCode; }
    QString Version() const { return appVersion().ShortVersion; }
    QString ShortVersion() const { return appVersion().ShortVersion; }
    QString LongVersion() const { return appVersion().LongVersion; }
    QString PackageInfo() const { return appVersion().PackageInfo; }
    // The running program's executable file.
    static QFileInfo ExecutableFile();

    // Installs the crash hooks (when present), builds the engine and runs its Init.
    void Event_Open();
    // What Event_Open calls first to install the crash hooks; the program
    // start sets it (the bug reporter lives above this layer).
    static void SetCrashHooksInstaller(std::function<void()> install);
    // At quit: releases a readied update, which installs it. The
    // preferences and the log are written at every change.
    void Event_Close();
    // "Show Log": opens or raises the log window; the item counts as handled.
    bool _mShowLog_Action();

    // The whole start: the application object with its menu bar, the
    // engine, then the main window, then the event loop. Needs a
    // QApplication. Returns the exit code.
    static int _Main(const EngineParts& parts);

    // Steps of the start-up sequence, callable one by one.
    static App* _NewAppInstance();
    void _ApplicationAddMenuHandlers();
    void Event_Open(const EngineParts& parts);
    void _MakeDefaultView();

private:
    static App*& registered();
};

}  // namespace core
