#pragma once

#include <QStringList>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "FakeClock.h"
#include "ScopedVariable.h"
#include "ScriptedResponder.h"
#include "TempDataHome.h"
#include "cloud/Quorvane_API.h"
#include "core/EngineWindows.h"
#include "core/Quorvane_Engine.h"

namespace ui {
class vlQuorvane;
}

namespace mainwindow_testing {

// The cloud client without a network: answers as told, records the calls.
class FakeApi : public cloud::Quorvane_API {
public:
    explicit FakeApi(cloud::CloudHost& host) : Quorvane_API(host), host_(host) {}

    bool RegisterNewUser(const QString&, const QString&, const QString&) override;
    std::shared_ptr<cloud::RizovSessionDetails> GetBotDetails() override {
        return std::make_shared<cloud::RizovSessionDetails>();
    }
    cloud::SessionListPtr GetSessions() override;
    std::optional<cloud::HourDictionary> GetPublicSessions(const QString& date) override;
    bool ConfirmSession(const QString& date, const QString& time, const QString& task) override;
    bool JoinSession(const QString& date, const QString& time, const QString& id, bool bots) override;
    bool LeaveSession(const QString& date, const QString& time, const QString& id) override;
    bool Login(const QString& email, const QString& password) override;
    bool RegisterClaimUser(const QString& userId, const QString& idToken, const QString& userName,
                           const QString& email, const QString& password) override;
    bool LoginWithRefreshToken() override { return true; }

    // Adds a session the next GetSessions returns.
    void addSession(const QString& date, const QString& time, const QString& task);

    QStringList calls;  // one line per call: "Name(args)"
    std::vector<std::shared_ptr<cloud::RizovSession>> sessions;
    cloud::HourDictionary publicHours;
    bool sessionsFail = false;  // GetSessions shows a box and fails
    bool publicFails = false;
    bool confirmResult = true;
    bool removeOnNextLoad = false;  // the next GetSessions met a past session
    bool leaveResult = true;
    bool loginResult = false;
    QString loginUserName;
    bool claimResult = false;
    QString claimError;
    std::function<void()> onGetSessions;

private:
    cloud::CloudHost& host_;
};

// Records what the engine and the main window ask of the other windows.
class RecordingWindows : public core::EngineWindows {
public:
    void ShowLogWindow() override { calls << QStringLiteral("ShowLogWindow"); }
    void ShowTimerWindow() override { calls << QStringLiteral("ShowTimerWindow"); }
    void SetTimerSession(std::shared_ptr<cloud::RizovSession> session, bool bots) override {
        calls << QStringLiteral("SetTimerSession");
        timerSession = std::move(session);
        timerBots = bots;
    }
    void CloseTimerWindow() override { calls << QStringLiteral("CloseTimerWindow"); }
    void OpenWebAddress(const QString& url) override { openedUrls << url; }

    QStringList calls;
    QStringList openedUrls;
    std::shared_ptr<cloud::RizovSession> timerSession;
    bool timerBots = false;
};

// A started application object with an engine on a fake cloud client, in a
// fresh data home, with a fixed clock and scripted boxes.
class MainWindowHarness {
public:
    explicit MainWindowHarness(const QDateTime& now = QDateTime(QDate(2026, 5, 4), QTime(9, 30, 0)));
    ~MainWindowHarness();

    // Stores a guest account (ID token, no user name) unless told otherwise.
    core::Quorvane_Engine& engine();
    FakeApi& api() { return *api_; }
    // Opens the main window (its open steps run).
    ui::vlQuorvane* open();
    void closeWindow();

    testing_support::TempDataHome home;
    testing_support::FakeClock clock;
    testing_support::ScopedScriptedResponder boxes;
    std::shared_ptr<RecordingWindows> windows = std::make_shared<RecordingWindows>();

private:
    // The help panel fetches its page as the window opens: from a loopback
    // port where nothing listens, never from the production site. Set before
    // the engine starts, restored once it is gone.
    testing_support::ScopedVariable site_{"QUORVANE_SITE_URL", "https://127.0.0.1:9"};
    FakeApi* api_ = nullptr;
};

}  // namespace mainwindow_testing
