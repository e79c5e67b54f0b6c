#include "core/Quorvane_Engine.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include "analytics/LogToAnalytics.h"
#include "cloud/Quorvane_API.h"
#include "cloud/Sessions.h"
#include "core/AppSettings.h"
#include "core/EngineWindows.h"
#include "core/PreferenceKeys.h"
#include "core/RefreshTokenTimer.h"
#include "core/Resources.h"
#include "core/ServiceTimer.h"
#include "core/UpdateCheckReport.h"
#include "core/WindowPosition.h"
#include "helpers/modShared.h"
#include "platform/AppLog.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/Folders.h"
#include "prefs/NamedStrings.h"
#include "updater/UpdateChecker.h"
#include "updater/Versions.h"

namespace core {
namespace {

const QString kApp = QStringLiteral("APP");

QString boolText(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

}  // namespace

// The operating system's version as a number; there is none to report here.
namespace Carbon {
qint64 SystemVersionAsInt() { return 0; }
}  // namespace Carbon

Quorvane_Engine::Quorvane_Engine(EngineParts parts) : parts_(std::move(parts)) {
    // Every layer logs through platform::AppLog; from now on it lands here.
    platform::AppLog::setWriter([this](const QString& category, const QString& message, bool dialog) {
        Log(category, message, dialog);
    });
    try {
        construct();
    } catch (...) {
        // A half-built engine must not stay the log's writer.
        platform::AppLog::setWriter({});
        GA.reset();
        throw;
    }
}

void Quorvane_Engine::construct() {
    API = parts_.makeApi ? parts_.makeApi(*this) : std::make_unique<cloud::Quorvane_API>(*this);
    GA = parts_.makeAnalytics ? parts_.makeAnalytics(*this)
                              : std::make_unique<analytics::LogToAnalytics>(*this);
    if (GA) {
        GA->AppName = getMyAppName();
        GA->Run();
    }

    AppData = dataFolderPath();
    platform::makeOwnerOnlyFolder(AppData);  // the log and the preferences name the account
    LogFIle = QDir(AppData).filePath(QLatin1String(kLogFileName));
    log_.setFilePath(LogFIle);
    writeBanner();
    // From now on every prepared statement is logged with its values.
    modShared::LogStatementsVLS = true;

    ForegroundFlags = std::make_unique<prefs::NamedStrings>();
    MakeForeground(false, QStringLiteral("App"));
    CreateMenu();
    PrefsFile = prefsFilePath();

    loadOrCreatePrefs();
    if (firstStart_) queueFirstStartEvents();
    loadAccountFields();
    AppAnalyticsEnabled = 1;
    SetCheckForUpdates(true);

    ServiceTimer_ = std::make_unique<ServiceTimer>(*this);
    RefreshTokenTimer_ = std::make_unique<RefreshTokenTimer>(*this);
    Sessions = std::make_unique<cloud::Sessions>([this] { return LocalDB; });

    Log(kApp,
        QStringLiteral("Service timer interval is ") + QString::number(ServiceTimer_->interval() / 1000.0) +
            QStringLiteral(" seconds"),
        false);
}

Quorvane_Engine::~Quorvane_Engine() {
    platform::AppLog::setWriter({});
    // The sender thread reads this engine; stop it before anything else goes.
    GA.reset();
}

void Quorvane_Engine::writeBanner() {
    const core::AppVersion& version = appVersion();
    Log(kApp, QStringLiteral("----------------------------------------"), false);
    Log(kApp, getMyAppName() + QStringLiteral(" starting"), false);
    Log(kApp,
        QStringLiteral("Version: ") + version.ShortVersion + QStringLiteral("        (build ") +
            QString::number(version.NonReleaseVersion) + QStringLiteral(")"),
        false);
    Log(kApp,
        QStringLiteral("Visit ") + makerWebsite() +
            QStringLiteral(" for support and for more great software!") + QLatin1Char('\n'),
        false);
    Log(kApp, QString(), false);
}

// ---- Preferences

void Quorvane_Engine::loadOrCreatePrefs() {
    Prefs = std::make_unique<prefs::NamedStrings>();
    if (QFileInfo::exists(PrefsFile)) {
        if (Prefs->Read(PrefsFile, false)) return;
        // A file that exists but cannot be read: start afresh, but keep it.
        // The save at the end of the start writes the new file.
        setAsideUnreadablePrefs();
        addEvent(QStringLiteral("Startup:Upgrade Prefs"), QStringLiteral("App"), QStringLiteral("1"),
                 QStringLiteral("Startup"));
        writeFirstStartDefaults(*Prefs, FirstStart::UnreadableFile);
        firstStart_ = true;
        return;
    }
    writeFirstStartDefaults(*Prefs, FirstStart::NewFile);
    Prefs->Save(PrefsFile, true);
    firstStart_ = true;
}

void Quorvane_Engine::setAsideUnreadablePrefs() {
    const QString stamp = platform::Clock::now().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString kept = PrefsFile + QStringLiteral(".unreadable-") + stamp;
    if (QDir().rename(PrefsFile, kept)) {
        Log(kApp, QStringLiteral("Preferences file could not be read; kept as ") + kept, false);
    } else {
        Log(kApp,
            QStringLiteral("Preferences file could not be read and could not be moved aside: ") + PrefsFile,
            false);
    }
}

void Quorvane_Engine::queueFirstStartEvents() {
    const QString executable = ExecutableFileName();
    addEvent(QStringLiteral("Startup:First Start"), executable, QStringLiteral("1"),
             QStringLiteral("Startup"));
    addEvent(QStringLiteral("Startup:MacOS"), executable, QString::number(Carbon::SystemVersionAsInt()),
             QStringLiteral("Startup"));
}

void Quorvane_Engine::loadAccountFields() {
    FirstRun = readInteger(*Prefs, Preference::FirstRun);
    UserName = readText(*Prefs, Preference::UserName);
    UserID = readText(*Prefs, Preference::UserId);
    UserIdToken = readText(*Prefs, Preference::UserIdToken);
    UserRefreshToken = readText(*Prefs, Preference::UserRefreshToken);
    TimerWindowOnTop = readBoolean(*Prefs, Preference::TimerWindowOnTop);
    refreshKnownSecrets();
}

void Quorvane_Engine::store(Preference preference, const PreferenceValue& value) {
    writePreference(*Prefs, preference, value);
    savePrefs();
}

void Quorvane_Engine::savePrefs() { Prefs->Save(PrefsFile, true); }

void Quorvane_Engine::refreshKnownSecrets() { log_.setKnownSecrets({UserIdToken, UserRefreshToken}); }

void Quorvane_Engine::addEvent(const QString& action, const QString& category, const QString& value,
                               const QString& label) {
    if (parts_.addEvent)
        parts_.addEvent(action, category, value, label);
    else if (GA)
        GA->AddEvent(action, category, value, label);
}

// ---- Init

void Quorvane_Engine::Init() {
    addEvent(QStringLiteral("Startup"), ExecutableFileName(), QStringLiteral("1"), QStringLiteral("Startup"));
    startUpdateChecker();
    if (!API) return;
    // A guest account when none is stored; a stored one is used as it is.
    if (GetUserRefreshToken().isEmpty()) {
        if (!API->RegisterNewUser(QString(), QString(), QString()))
            Log(kApp, QStringLiteral("Could not create anonymous account"), false);
    }
    BotDetails = API->GetBotDetails();
}

// ---- Log

void Quorvane_Engine::Log(const QString& category, const QString& message, bool showDialog) {
    log_.Log(category, message, showDialog);
}

QStringList Quorvane_Engine::AppLog() const { return log_.lines(); }

// ---- Settings and account state

QString Quorvane_Engine::GetUserID() const { return UserID; }
QString Quorvane_Engine::GetUserIdToken() const { return UserIdToken; }
QString Quorvane_Engine::GetUserName() const { return UserName; }
QString Quorvane_Engine::GetUserRefreshToken() const { return UserRefreshToken; }
bool Quorvane_Engine::GetTimerWindowOnTop() const { return TimerWindowOnTop; }
bool Quorvane_Engine::GetAppAnalyticsEnabled() const { return AppAnalyticsEnabled.load() > 0; }
bool Quorvane_Engine::GetCheckForUpdates() const { return CheckForUpdates > 0; }

void Quorvane_Engine::SetUserID(const QString& value) {
    UserID = value;
    store(Preference::UserId, value);
}

void Quorvane_Engine::SetUserIdToken(const QString& value) {
    UserIdToken = value;
    refreshKnownSecrets();
    store(Preference::UserIdToken, value);
}

void Quorvane_Engine::SetUsername(const QString& value) {
    UserName = value;
    store(Preference::UserName, value);
}

void Quorvane_Engine::SetUserRefreshToken(const QString& value) {
    UserRefreshToken = value;
    refreshKnownSecrets();
    store(Preference::UserRefreshToken, value);
}

void Quorvane_Engine::SetTimerWindowOnTop(bool value) {
    TimerWindowOnTop = value;
    store(Preference::TimerWindowOnTop, value);
}

void Quorvane_Engine::SetCheckForUpdates(bool check) {
    Log(kApp, QStringLiteral("Set new CheckForUpdates ") + boolText(check), false);
    CheckForUpdates = check ? 1 : -1;
    store(Preference::CheckForUpdates, CheckForUpdates);
}

QString Quorvane_Engine::getMyAppName() const {
    QString name = QCoreApplication::applicationName();
    if (name.endsWith(QStringLiteral(".debug"), Qt::CaseInsensitive)) name.chop(6);
    return name;
}

qint64 Quorvane_Engine::GetNotifiedSession(const QString& date, const QString& time) const {
    const auto found = NotifiedList.find(date + QStringLiteral("T") + time);
    return found == NotifiedList.end() ? 0 : found->second;
}

void Quorvane_Engine::SetNotifiedSession(const QString& date, const QString& time, qint64 level) {
    NotifiedList[date + QStringLiteral("T") + time] = level;
}

// ---- Shared cloud state

bool Quorvane_Engine::SystemOffline() const { return SystemOffline_.load(); }
void Quorvane_Engine::SetSystemOffline(bool offline) { SystemOffline_ = offline; }
cloud::SessionListPtr Quorvane_Engine::SessionList() const { return SessionList_; }

void Quorvane_Engine::SetSessionList(cloud::SessionListPtr sessions) {
    SessionList_ = sessions ? std::move(sessions) : std::make_shared<cloud::SessionArray>();
}

void Quorvane_Engine::ShowTimerWindow() { engineWindows().ShowTimerWindow(); }

void Quorvane_Engine::SetTimerSession(std::shared_ptr<cloud::RizovSession> session, bool botsEnabled) {
    engineWindows().SetTimerSession(std::move(session), botsEnabled);
}

// ---- Window positions and foreground bookkeeping

void Quorvane_Engine::GetWindowPos(const QString& windowName, qint64& left, qint64& top, qint64& width,
                                   qint64& height, qint64& fifth) {
    QString text;
    Prefs->Get(windowPositionKey(windowName), text);
    WindowPos[windowName] = text;
    WindowRect rect{left, top, width, height, fifth};
    parseWindowPos(text, rect);
    left = rect.left;
    top = rect.top;
    width = rect.width;
    height = rect.height;
    fifth = rect.fifth;
}

void Quorvane_Engine::SetWindowPos(const QString& windowName, qint64 left, qint64 top, qint64 width,
                                   qint64 height, qint64 fifth) {
    const QString text = formatWindowPos({left, top, width, height, fifth});
    WindowPos[windowName] = text;
    Prefs->Set(windowPositionKey(windowName), text);
    savePrefs();
}

int Quorvane_Engine::CountForegroundWindows() const {
    int shown = 0;
    const auto items = ForegroundFlags->Items();
    for (auto it = items->cbegin(); it != items->cend(); ++it) {
        if (it.value() == QLatin1String("1")) ++shown;
    }
    return shown;
}

int Quorvane_Engine::transformProcessType(int mode) {
    return parts_.transformProcessType ? parts_.transformProcessType(mode) : 0;
}

void Quorvane_Engine::MakeForeground(bool shown, const QString& windowName) {
    constexpr int kForegroundApplication = 1;
    constexpr int kUIElementApplication = 4;
    if (shown) {
        if (CountForegroundWindows() == 0 && transformProcessType(kForegroundApplication) != 0)
            Log(kApp, QStringLiteral("Transform to Foreground failed"), false);
        ForegroundFlags->Set(windowName, QStringLiteral("1"));
        // Bringing the application to the front is the window's own show here.
        return;
    }
    ForegroundFlags->Set(windowName, QStringLiteral("0"));
    if (CountForegroundWindows() == 0 && transformProcessType(kUIElementApplication) != 0)
        Log(kApp, QStringLiteral("Transform to UIElement failed"), false);
}

bool Quorvane_Engine::WindowIsOpen(const QString& windowName) const {
    QString flag;
    ForegroundFlags->Get(windowName, flag);
    return flag == QLatin1String("1");
}

// ---- Update checks

void Quorvane_Engine::Checker_ExecuteAsyncComplete(int result) {
    const UpdateCheckReport report = reportUpdateResult(result, StartupUpdateCheck, supportEmail());
    Log(kApp, report.logLine, false);
    if (!report.boxText.isEmpty()) platform::Dialogs::message(report.boxText);
    StartupUpdateCheck = false;
}

void Quorvane_Engine::startUpdateChecker() {
    const core::AppVersion& version = appVersion();
    Tarn::SetAppVersion({version.MajorVersion, version.MinorVersion, version.BugVersion, version.StageCode,
                         version.NonReleaseVersion});
    const QString prefsName = QStringLiteral("Tarn_Preferences");
    try {
        UpdateChecker = parts_.makeUpdateChecker ? parts_.makeUpdateChecker(AppData, prefsName)
                                                 : std::make_shared<Tarn::UpdateChecker>(AppData, prefsName);
    } catch (const std::exception& error) {
        // The start goes on without an update check.
        logUpdateCheckCannotStart(error);
        return;
    }
    if (!UpdateChecker) return;
    UpdateChecker->UpdateURL = updateInformationUrl();
    if (const auto picture = zodirozeze()) UpdateChecker->DefaultImage = *picture;
    UpdateChecker->DefaultUseTransparency = true;
    UpdateChecker->AllowRedirection = true;
    UpdateChecker->ServerPublicRSAKey = updatePublicKey(UpdateChecker->UpdateURL);
    if (!UpdateChecker->UpdateURL.isEmpty()) {
        Log(kApp, QStringLiteral("Update information file:"), false);
        Log(kApp, UpdateChecker->UpdateURL, false);
    }
    connect(UpdateChecker.get(), &Tarn::UpdateChecker::ExecuteAsyncComplete, this,
            [this](Tarn::UpdateChecker*) { Checker_ExecuteAsyncComplete(int(UpdateChecker->Result())); });
    StartUpdateCheck();
}

void Quorvane_Engine::StartUpdateCheck() {
    if (!UpdateChecker) {
        Log(kApp, QStringLiteral("Update: no update checker"), false);
        return;
    }
    try {
        UpdateChecker->ExecuteAsync();
    } catch (const std::exception& error) {
        logUpdateCheckCannotStart(error);
    }
}

void Quorvane_Engine::logUpdateCheckCannotStart(const std::exception& error) {
    Log(kApp, QStringLiteral("The update check cannot start: ") + QString::fromUtf8(error.what()), false);
}

// ---- Status menu

void Quorvane_Engine::CreateMenu() { Menu.build(); }

void Quorvane_Engine::CreateStatusItem() {
    if (StatusItem) StatusItem->Close();
    const auto logo = zodirozeze_sm();
    const QImage icon = statusIcon(logo ? *logo : QImage());
    EasyStatusItem::Services services;
    services.log = [this](const QString& line) { Log(QStringLiteral("APP"), line, false); };
    StatusItem =
        std::make_unique<EasyStatusItem>(parts_.makeStatusBar ? parts_.makeStatusBar() : makeStatusBar(),
                                         icon, &Menu, true, std::move(services));
}

}  // namespace core
