/*
 * Runs the main window on a scripted cloud client. FakeApi answers from fields a test sets
 * beforehand, records each request implemented here in calls, and writes account data and loaded
 * sessions back through the CloudHost. The harness constructor installs the recording windows,
 * creates the application object and opens it with factories that supply the fake; only then does
 * api() point at anything. Teardown goes the other way round: window, application, then the window
 * hook.
 */
#include "MainWindowHarness.h"

#include <QApplication>

#include "analytics/LogToAnalytics.h"
#include "core/widgets/App.h"
#include "platform/Dialogs.h"
#include "ui/main/vlQuorvane.h"

namespace mainwindow_testing {

// An ID token without a user name is the state the window shows as a guest.
bool FakeApi::RegisterNewUser(const QString&, const QString&, const QString&) {
    calls << QStringLiteral("RegisterNewUser");
    host_.SetUsername(QString());
    host_.SetUserID(QStringLiteral("guest-uid"));
    host_.SetUserIdToken(QStringLiteral("guest-token"));
    host_.SetUserRefreshToken(QStringLiteral("guest-refresh"));
    return true;
}

void FakeApi::addSession(const QString& date, const QString& time, const QString& task) {
    auto session = std::make_shared<cloud::RizovSession>();
    session->Date = date;
    session->Time = time;
    // "2026-05-04" and "15:00:00" give "2026-05-04T15:00:00". Two sessions in one slot share an
    // ID, so LeaveSession removes both.
    session->ID = date + QStringLiteral("T") + time;
    session->Tasks = QStringList{task};
    session->DateTime =
        QDateTime::fromString(date + QStringLiteral(" ") + time, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    sessions.push_back(session);
}

cloud::SessionListPtr FakeApi::GetSessions() {
    calls << QStringLiteral("GetSessions");
    LastErrorMessage.clear();
    noteStatus(cloud::CallStatus::Ok);
    // One-shot: a single load reports the removal, and the next one reports false again.
    JustRemovedSession = removeOnNextLoad;
    removeOnNextLoad = false;
    // Runs before the failure check, so the hook can still change the outcome of this very call.
    if (onGetSessions) onGetSessions();
    if (sessionsFail) {
        LastErrorMessage = QStringLiteral("Error loading sessions");
        noteStatus(cloud::CallStatus::Refused);
        platform::Dialogs::message(LastErrorMessage);
        return std::make_shared<cloud::SessionArray>();
    }
    // A new array over the same session objects: sorting it leaves the fake's own order alone, but
    // changing a session changes both.
    auto list = std::make_shared<cloud::SessionArray>(sessions.begin(), sessions.end());
    // An empty result is returned but not handed to the host here.
    if (!list->empty()) host_.SetSessionList(list);
    return list;
}

std::optional<cloud::HourDictionary> FakeApi::GetPublicSessions(const QString& date) {
    calls << QStringLiteral("GetPublicSessions(%1)").arg(date);
    LastErrorMessage.clear();
    if (publicFails) {
        platform::Dialogs::message(QStringLiteral("Error loading public sessions"));
        return std::nullopt;
    }
    // An empty dictionary means no booked hours; only nullopt means failure.
    return publicHours;
}

bool FakeApi::ConfirmSession(const QString& date, const QString& time, const QString& task) {
    calls << QStringLiteral("ConfirmSession(%1,%2,%3)").arg(date, time, task);
    return confirmResult;
}

bool FakeApi::JoinSession(const QString& date, const QString& time, const QString& id, bool bots) {
    calls << QStringLiteral("JoinSession(%1,%2,%3,%4)").arg(date, time, id, bots ? "true" : "false");
    return true;
}

bool FakeApi::LeaveSession(const QString& date, const QString& time, const QString& id) {
    calls << QStringLiteral("LeaveSession(%1,%2,%3)").arg(date, time, id);
    if (leaveResult) {
        std::erase_if(sessions, [&](const auto& s) { return s->ID == id; });
    }
    return leaveResult;
}

bool FakeApi::Login(const QString& email, const QString& password) {
    calls << QStringLiteral("Login(%1,%2)").arg(email, password);
    if (!loginResult) {
        platform::Dialogs::message(QStringLiteral("Account not found or password incorrect."));
        return false;
    }
    host_.SetUsername(loginUserName);
    host_.SetUserID(QStringLiteral("member-uid"));
    host_.SetUserIdToken(QStringLiteral("member-token"));
    host_.SetUserRefreshToken(QStringLiteral("member-refresh"));
    return true;
}

bool FakeApi::RegisterClaimUser(const QString& userId, const QString& idToken, const QString& userName,
                                const QString& email, const QString& password) {
    calls << QStringLiteral("RegisterClaimUser(%1,%2,%3,%4,%5)")
                 .arg(userId, idToken, userName, email, password);
    LastErrorMessage = claimResult ? QString() : claimError;
    // A refusal is noted only when the claim fails with a text in claimError; a failure with an
    // empty text still notes Ok.
    noteStatus(claimResult || claimError.isEmpty() ? cloud::CallStatus::Ok : cloud::CallStatus::Refused);
    if (claimResult) host_.SetUsername(userName);
    return claimResult;
}

MainWindowHarness::MainWindowHarness(const QDateTime& now) : clock(now) {
    core::setEngineWindows(windows);
    core::App* app = core::App::_NewAppInstance();
    core::EngineParts parts;
    parts.makeApi = [this](cloud::CloudHost& host) {
        auto fake = std::make_unique<FakeApi>(host);
        // Kept without ownership, because the pointer moves on to the caller. It stays null until
        // Event_Open calls this factory.
        api_ = fake.get();
        return std::unique_ptr<cloud::Quorvane_API>(std::move(fake));
    };
    parts.makeAnalytics = [](analytics::AnalyticsHost&) {
        return std::unique_ptr<analytics::LogToAnalytics>();
    };
    parts.addEvent = [](const QString&, const QString&, const QString&, const QString&) {};
    parts.transformProcessType = [](int) { return 0; };
    // No update checks here: they would leave for the maker's site.
    parts.makeUpdateChecker = [](const QString&, const QString&) { return nullptr; };
    app->Event_Open(parts);
    // Drops what start-up itself requested, so a test sees only calls made after construction.
    api_->calls.clear();
}

MainWindowHarness::~MainWindowHarness() {
    // The window goes before the application object it was opened on. Without an open window this
    // only processes events, so a test may have closed it already.
    closeWindow();
    delete core::App::instance();
    core::setEngineWindows(nullptr);
}

core::Quorvane_Engine& MainWindowHarness::engine() { return *core::App::instance()->Engine; }

ui::vlQuorvane* MainWindowHarness::open() { return ui::vlQuorvane::instance(); }

void MainWindowHarness::closeWindow() {
    if (ui::vlQuorvane* window = ui::vlQuorvane::find()) {
        window->close();
        delete window;
    }
    QApplication::processEvents();
}

}  // namespace mainwindow_testing
