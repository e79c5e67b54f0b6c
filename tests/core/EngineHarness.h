/*
 * Lets tests run a real engine with no network, no windows on screen and a clock that stands
 * still. EngineHarness hands the engine a set of parts whose lambdas write into the harness, so a
 * test acts on the engine and then reads the recorded events, transforms and API calls, or the
 * files in a temporary data home. FakeApi answers from flags the test sets and writes accounts
 * back through its host, as a sign-up would. Preferences must be written before start(), and api
 * can be used only after it.
 */
#pragma once

#include <QDir>
#include <QFile>
#include <QMap>
#include <QStringList>
#include <memory>
#include <vector>

#include "FakeClock.h"
#include "TempDataHome.h"
#include "analytics/LogToAnalytics.h"
#include "cloud/Quorvane_API.h"
#include "core/EngineWindows.h"
#include "core/Quorvane_Engine.h"

namespace core_testing {

// The cloud client without a network: records calls, answers as told.
class FakeApi : public cloud::Quorvane_API {
public:
    // One recorded JoinSession call, its fields in the order of the arguments.
    struct Join {
        QString date, time, id;
        bool bots;
    };

    explicit FakeApi(cloud::CloudHost& host) : Quorvane_API(host), host_(host) {}

    bool RegisterNewUser(const QString&, const QString&, const QString&) override {
        ++registerCalls;
        // A refused sign-up is still counted, but returns before it touches the host, so the
        // stored account stays as it was.
        if (!registerSucceeds) return false;
        host_.SetUsername(QString());
        host_.SetUserID(QStringLiteral("guest-uid"));
        host_.SetUserIdToken(QStringLiteral("guest-id-token-123"));
        host_.SetUserRefreshToken(QStringLiteral("guest-refresh-token-456"));
        return true;
    }
    std::shared_ptr<cloud::RizovSessionDetails> GetBotDetails() override {
        ++botCalls;
        return botDetails;
    }
    bool JoinSession(const QString& date, const QString& time, const QString& id, bool bots) override {
        joins.push_back({date, time, id, bots});
        return true;
    }
    // Only counts and answers; the host's tokens stay unchanged even on success.
    bool LoginWithRefreshToken() override {
        ++refreshCalls;
        return refreshSucceeds;
    }

    int registerCalls = 0;
    bool registerSucceeds = true;
    int botCalls = 0;
    // Null until a test sets it. The same pointer is handed out on each call, so tests can compare
    // identity.
    std::shared_ptr<cloud::RizovSessionDetails> botDetails;
    std::vector<Join> joins;
    int refreshCalls = 0;
    bool refreshSucceeds = true;

private:
    cloud::CloudHost& host_;
};

// Records what the engine asks of the windows.
class FakeWindows : public core::EngineWindows {
public:
    void ShowLogWindow() override { calls << QStringLiteral("ShowLogWindow"); }
    void LogShowAndScrollToBottom() override { calls << QStringLiteral("LogShowAndScrollToBottom"); }
    void OpenMainWindow() override { calls << QStringLiteral("OpenMainWindow"); }
    void ShowMainWindow() override { calls << QStringLiteral("ShowMainWindow"); }
    // Questions are recorded like commands, so a test can see that visibility was asked before a
    // reload.
    bool MainWindowVisible() override {
        calls << QStringLiteral("MainWindowVisible");
        return mainVisible;
    }
    void MainWindowRefreshSessions() override { calls << QStringLiteral("MainWindowRefreshSessions"); }
    bool MainWindowEnableBots() override {
        calls << QStringLiteral("MainWindowEnableBots");
        return botsChecked;
    }

    // One list for the whole class, so it shows the order of calls across methods. Tests clear it
    // between steps.
    QStringList calls;
    bool mainVisible = false;
    bool botsChecked = true;
};

// Installs fake windows for its lifetime.
class ScopedFakeWindows {
public:
    ScopedFakeWindows() : windows_(std::make_shared<FakeWindows>()) { core::setEngineWindows(windows_); }
    // Puts back null, not what was installed before, so these scopes do not nest.
    ~ScopedFakeWindows() { core::setEngineWindows(nullptr); }
    FakeWindows* operator->() const { return windows_.get(); }
    FakeWindows& operator*() const { return *windows_; }

private:
    std::shared_ptr<FakeWindows> windows_;
};

// The four arguments of addEvent, kept in the order the engine passes them.
struct Event {
    QString action, category, value, label;
};

// An engine in a fresh data home, with a fake cloud client, events
// recorded instead of posted, and a fixed clock.
class EngineHarness {
public:
    // Log stamps are compared as text with this moment, so changing it breaks the expected lines
    // in the tests.
    EngineHarness() : clock(QDateTime(QDate(2026, 5, 4), QTime(9, 30, 0))) {}

    // The lambdas hold a pointer to this harness, so it must stay in place and outlive an engine
    // built from them. Tests may swap single parts before using the result.
    core::EngineParts parts() {
        core::EngineParts p;
        p.makeApi = [this](cloud::CloudHost& host) {
            auto fake = std::make_unique<FakeApi>(host);
            // The plain pointer is taken before ownership moves to the engine. It dangles once
            // that engine is gone, until the next one is built.
            api = fake.get();
            return std::unique_ptr<cloud::Quorvane_API>(std::move(fake));
        };
        // Without a sender the engine's events go to addEvent below, where the harness records
        // them.
        p.makeAnalytics = [](AnalyticsHost&) { return std::unique_ptr<LogToAnalytics>(); };
        p.addEvent = [this](const QString& a, const QString& c, const QString& v, const QString& l) {
            events.push_back({a, c, v, l});
        };
        p.transformProcessType = [this](int mode) {
            transforms.push_back(mode);
            return transformResult;
        };
        // No update checks here: they would leave for the maker's site.
        p.makeUpdateChecker = [](const QString&, const QString&) { return nullptr; };
        return p;
    }

    core::Quorvane_Engine& start() {
        // The old engine must be gone before the new one is built, since both use the same files;
        // assigning alone would build the second while the first still runs. References from an
        // earlier start() end here. The data home stays, so a second call is a restart.
        engine.reset();
        // Cleared after the old engine has gone, so the list holds the new start's events only.
        // The transforms are not cleared.
        events.clear();
        engine = std::make_unique<core::Quorvane_Engine>(parts());
        return *engine;
    }

    QString dataFolder() const { return home.programFolder(); }
    QString prefsPath() const { return dataFolder() + QStringLiteral("/vlQuorvane.preferences"); }
    QString logPath() const { return dataFolder() + QStringLiteral("/vlQuorvane.log"); }

    // The preferences file as key -> value (split at the first TAB).
    QMap<QString, QString> prefsOnDisk() const {
        QMap<QString, QString> entries;
        QFile file(prefsPath());
        if (!file.open(QIODevice::ReadOnly)) return entries;
        const QString text = QString::fromUtf8(file.readAll());
        for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const qsizetype tab = line.indexOf(QLatin1Char('\t'));
            // Lines without a TAB or with an empty key are skipped. "a", TAB, "b", TAB, "c" gives
            // key "a" and a value that keeps the second TAB; a repeated key keeps its last value.
            if (tab > 0) entries.insert(line.left(tab), line.mid(tab + 1).remove(QLatin1Char('\r')));
        }
        return entries;
    }

    QStringList logFileLines() const {
        QFile file(logPath());
        if (!file.open(QIODevice::ReadOnly)) return {};
        QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
        // The closing line feed leaves one empty piece at the end. Only that one is dropped, so
        // blank lines inside the log still count.
        if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
        return lines;
    }

    void writePrefs(const QString& content) const {
        // The data folder does not exist before the first start, so it is made here.
        QDir().mkpath(dataFolder());
        QFile file(prefsPath());
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(content.toUtf8());
    }

    testing_support::TempDataHome home;
    testing_support::FakeClock clock;
    std::vector<Event> events;
    std::vector<int> transforms;
    // Zero reports success; a test sets -1 to see the failure logged.
    int transformResult = 0;
    FakeApi* api = nullptr;
    // Declared last so that it is destroyed first, while the home, the clock and the lists its
    // lambdas write to still exist.
    std::unique_ptr<core::Quorvane_Engine> engine;
};

}  // namespace core_testing
