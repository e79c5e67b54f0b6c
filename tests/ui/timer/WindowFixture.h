#pragma once

#include <QDateTime>
#include <QStringList>
#include <memory>
#include <stdexcept>

#include "FakeClock.h"
#include "ScriptedResponder.h"
#include "TempDataHome.h"
#include "cloud/Quorvane_API.h"
#include "core/EngineWindows.h"
#include "ui/timer/EndSound.h"

namespace core {
class App;
class Quorvane_Engine;
}  // namespace core

namespace testing_support {
class StandinProcess;
class ScopedStandinEnvironment;
}  // namespace testing_support

namespace timer_test {

// The end sound without audio: counts plays and can be told to fail.
class FakeEndSound final : public ui::EndSound {
public:
    struct Record {
        int plays = 0;
        bool succeeds = true;
        bool throws = false;
    };
    explicit FakeEndSound(std::shared_ptr<Record> record) : record_(std::move(record)) {}
    bool play() override {
        ++record_->plays;
        if (record_->throws) throw std::runtime_error("audio back end gone");
        problem_ = QStringLiteral("the sound file could not be read");
        return record_->succeeds;
    }
    void failLater(const QString& reason) { emit failed(reason); }

private:
    std::shared_ptr<Record> record_;
};

// The cloud client of the window tests that need no service: answers the
// member list as set and records the messages sent.
class ScriptedApi final : public cloud::Quorvane_API {
public:
    using Quorvane_API::Quorvane_API;

    std::shared_ptr<cloud::RizovSessionDetails> GetSessionDetails(const QString& date,
                                                                  const QString& time) override;
    bool SendMessage(const QString& date, const QString& time, std::int64_t messageId) override;

    // Handed out as a fresh copy on every read, as a reload would.
    std::shared_ptr<cloud::RizovSessionDetails> details;
    int detailReads = 0;
    // A failed read: shows the box a refused request shows, then gives nothing.
    bool failWithBox = false;
    bool sendSucceeds = true;
    std::vector<std::int64_t> sent;
};

// What the engine asks of the windows, answered by the real timer and log windows.
class WindowsUnderTest final : public core::EngineWindows {
public:
    void ShowLogWindow() override;
    void LogShowAndScrollToBottom() override;
    void ShowTimerWindow() override;
    void SetTimerSession(std::shared_ptr<cloud::RizovSession> session, bool botsEnabled) override;
};

// The application object with a real engine in a fresh data home, the
// windows above wired in, boxes scripted and the clock fixed. With a
// stand-in the engine runs its full start (guest sign-up, bot details).
class AppFixture {
public:
    explicit AppFixture(QDateTime now, bool withStandin);
    ~AppFixture();
    AppFixture(const AppFixture&) = delete;
    AppFixture& operator=(const AppFixture&) = delete;

    bool ready() const;
    QString failure() const { return failure_; }
    core::Quorvane_Engine& engine() const;
    // Lines of the in-memory log without their time stamps.
    QStringList logMessages() const;
    int countLogged(const QString& message) const;
    QString prefsText() const;

    testing_support::TempDataHome home;
    testing_support::FakeClock clock;
    testing_support::ScopedScriptedResponder boxes;
    std::shared_ptr<FakeEndSound::Record> sound = std::make_shared<FakeEndSound::Record>();
    FakeEndSound* lastSound = nullptr;
    ScriptedApi* api = nullptr;  // without a stand-in only

private:
    std::unique_ptr<testing_support::StandinProcess> standin_;
    std::unique_ptr<testing_support::ScopedStandinEnvironment> environment_;
    core::App* app_ = nullptr;
    QString failure_;
};

// Local date-time from "YYYY-MM-DD" and "HH:MM:SS".
QDateTime localTime(const QString& date, const QString& time);

}  // namespace timer_test
