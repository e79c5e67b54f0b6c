#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "analytics/AnalyticsHost.h"
#include "cloud/CloudHost.h"
#include "cloud/RizovSession.h"
#include "core/EngineLog.h"
#include "core/PreferenceKeys.h"
#include "core/StatusItem.h"
#include "core/StatusMenu.h"

namespace analytics {
class LogToAnalytics;
}  // namespace analytics
namespace prefs {
class NamedStrings;
}
struct sqlite3;

namespace Tarn {
class UpdateChecker;
}

namespace cloud {
class Quorvane_API;
class Sessions;
}  // namespace cloud

namespace core {

class RefreshTokenTimer;
class ServiceTimer;

// How the engine makes the objects it owns. Empty members give the real
// ones; tests hand in fakes.
struct EngineParts {
    std::function<std::unique_ptr<cloud::Quorvane_API>(cloud::CloudHost&)> makeApi;
    std::function<std::unique_ptr<analytics::LogToAnalytics>(analytics::AnalyticsHost&)> makeAnalytics;
    // Where analytics events go (action, category, value, label); by default GA's queue.
    std::function<void(const QString&, const QString&, const QString&, const QString&)> addEvent;
    // Switches the process between a foreground application (1) and a
    // background element (4); 0 is success. Nothing to switch on this desktop.
    std::function<int(int mode)> transformProcessType;
    // The update checker made by Init (folder, file name of its preferences);
    // a part that gives none leaves the program without update checks.
    std::function<std::shared_ptr<Tarn::UpdateChecker>(const QString&, const QString&)> makeUpdateChecker;
    // The status area a status item goes into; by default makeStatusBar().
    std::function<std::unique_ptr<StatusBarSeam>()> makeStatusBar;
};

struct StatusItemProbe;

// The hub of the program: owns the cloud client, the analytics sender, the
// preferences, the log, the reminder and window tables and the two engine
// timers, and holds the account state. One instance, made at start by the
// application object and kept for the run.
class Quorvane_Engine : public QObject, public cloud::CloudHost, public analytics::AnalyticsHost {
    Q_OBJECT

public:
    // Makes the data folder, writes the start banner, loads or creates the
    // preferences, loads the account and starts both timers.
    explicit Quorvane_Engine(EngineParts parts = {});
    ~Quorvane_Engine() override;
    Quorvane_Engine(const Quorvane_Engine&) = delete;
    Quorvane_Engine& operator=(const Quorvane_Engine&) = delete;

    // Second phase of start-up, after the engine is reachable through App:
    // the "Startup" event, the update checker and its first check, the
    // anonymous sign-up when no refresh token is stored, and the bot details.
    void Init();

    // ---- Owned objects
    std::unique_ptr<cloud::Quorvane_API> API;
    std::unique_ptr<analytics::LogToAnalytics> GA;
    std::unique_ptr<prefs::NamedStrings> Prefs;
    std::unique_ptr<prefs::NamedStrings> ForegroundFlags;
    QString AppData;    // the data folder
    QString LogFIle;    // the log file in it
    QString PrefsFile;  // the preferences file in it
    std::map<QString, QString> WindowPos;
    std::shared_ptr<cloud::RizovSessionDetails> BotDetails;
    std::shared_ptr<Tarn::UpdateChecker> UpdateChecker;
    sqlite3* LocalDB = nullptr;                 // never opened by the program itself
    std::unique_ptr<cloud::Sessions> Sessions;  // store on LocalDB
    bool StartupUpdateCheck = true;
    QString AppName = QStringLiteral("vlSnapshots");
    bool SystemShuttingDown = false;

    // ---- Log
    void Log(const QString& category, const QString& message, bool showDialog);
    // The in-memory log, oldest line first (a copy; other threads may log).
    QStringList AppLog() const;

    // ---- Settings and account state (each setter saves the preferences)
    QString GetUserID() const override;
    QString GetUserIdToken() const override;
    QString GetUserName() const override;
    QString GetUserRefreshToken() const override;
    bool GetTimerWindowOnTop() const;
    bool GetAppAnalyticsEnabled() const override;
    bool GetCheckForUpdates() const;
    void SetUserID(const QString& value) override;
    void SetUserIdToken(const QString& value) override;
    void SetUsername(const QString& value) override;
    void SetUserRefreshToken(const QString& value) override;
    void SetTimerWindowOnTop(bool value);
    void SetCheckForUpdates(bool check);
    QString getMyAppName() const;

    // Reminder levels per session, memory only: 0 none, 1 notice shown,
    // 2 question asked or timer window opened.
    qint64 GetNotifiedSession(const QString& date, const QString& time) const;
    void SetNotifiedSession(const QString& date, const QString& time, qint64 level);

    // ---- Shared cloud state
    bool SystemOffline() const override;
    void SetSystemOffline(bool offline) override;
    cloud::SessionListPtr SessionList() const override;
    void SetSessionList(cloud::SessionListPtr sessions) override;
    void ShowTimerWindow() override;
    void SetTimerSession(std::shared_ptr<cloud::RizovSession> session, bool botsEnabled) override;

    // ---- Window positions and foreground bookkeeping
    void GetWindowPos(const QString& windowName, qint64& left, qint64& top, qint64& width, qint64& height,
                      qint64& fifth);
    void SetWindowPos(const QString& windowName, qint64 left, qint64 top, qint64 width, qint64 height,
                      qint64 fifth);
    void MakeForeground(bool shown, const QString& windowName);
    bool WindowIsOpen(const QString& windowName) const;

    // ---- Update checks: logs the result and tells the member when needed.
    void Checker_ExecuteAsyncComplete(int result);
    // Starts a check on the engine's checker (the main window's update
    // button); failures are logged, never thrown.
    void StartUpdateCheck();

    // ---- Local database migrations (on LocalDB)
    bool MigrationApplied(qint64 number, const QString& name);
    bool MigrationCreateRecord(qint64 number, const QString& name);
    void MigrationCheckErrorsAndLog(qint64 number, const QString& name);
    bool HasErrors();

    // ---- Timers and the status menu
    ServiceTimer& serviceTimer() const { return *ServiceTimer_; }
    RefreshTokenTimer& refreshTokenTimer() const { return *RefreshTokenTimer_; }
    const StatusMenu& statusMenu() const { return Menu; }

private:
    friend struct StatusItemProbe;
    void construct();
    void writeBanner();
    void loadOrCreatePrefs();
    void setAsideUnreadablePrefs();
    void queueFirstStartEvents();
    void loadAccountFields();
    // Stores one preference and saves the whole file.
    void store(Preference preference, const PreferenceValue& value);
    void savePrefs();
    void refreshKnownSecrets();
    void addEvent(const QString& action, const QString& category, const QString& value, const QString& label);
    int CountForegroundWindows() const;
    void CreateMenu();
    // Makes the status item with the status icon and the status menu,
    // closing an earlier one. Nothing calls it on this desktop.
    void CreateStatusItem();
    void startUpdateChecker();
    void logUpdateCheckCannotStart(const std::exception& error);
    int transformProcessType(int mode);

    EngineParts parts_;
    EngineLog log_;
    StatusMenu Menu;
    std::unique_ptr<EasyStatusItem> StatusItem;

    QString UserID;
    QString UserIdToken;
    QString UserName;
    QString UserRefreshToken;
    bool TimerWindowOnTop = false;
    qint64 CheckForUpdates = 0;
    std::atomic<qint64> AppAnalyticsEnabled{1};
    qint64 FirstRun = 1;
    std::atomic<bool> SystemOffline_{false};
    cloud::SessionListPtr SessionList_ = std::make_shared<cloud::SessionArray>();
    std::map<QString, qint64> NotifiedList;
    bool firstStart_ = false;

    std::unique_ptr<ServiceTimer> ServiceTimer_;
    std::unique_ptr<RefreshTokenTimer> RefreshTokenTimer_;

    // Migration helpers' run-long state.
    qint64 migrationBaseMicros_ = -1;
    bool migrationBoxShown_ = false;
    qsizetype lastReportedScriptError_ = -1;
};

}  // namespace core
