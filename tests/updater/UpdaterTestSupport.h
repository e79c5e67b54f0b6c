/*
 * Puts recorders in place of the updater's process-wide hooks, so a test can drive an
 * UpdateChecker without a real window, real tools or the system log and then read back what it
 * did. CheckerEnvironment installs the hooks when built and takes them out when destroyed, so two
 * of them must not overlap. UpdateCheckerProbe calls single steps of a checker directly, with data
 * the test supplies.
 */
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "platform/AppLog.h"
#include "updater/UpdateChecker.h"
#include "updater/UpdateInformation.h"
#include "updater/UpdateWindowHost.h"

namespace Tarn {

// Reaches the checker's packet check and selection without a fetch.
struct UpdateCheckerProbe {
    static bool ProcessRaw(UpdateChecker& checker, const QByteArray& raw) { return checker.ProcessRaw(raw); }
    static bool ProcessUpdateData(UpdateChecker& checker, const QByteArray& json) {
        return checker.ProcessUpdateData(json);
    }
    // Plays a failed transfer by calling the checker's own error handler, so no connection is
    // needed.
    static void TransferError(UpdateChecker& checker, const SocketError& error) {
        checker.AsyncHTTP_Error(error);
    }
};

}  // namespace Tarn

namespace updater_testing {

// The update window as the checker sees it: records what it is handed.
class RecordingWindowHost : public Tarn::UpdateWindowHost {
public:
    bool open = false;
    // Shares ownership, so a checker and its updates stay alive as long as the record of the
    // choice does.
    struct Choice {
        std::shared_ptr<Tarn::UpdateChecker> checker;
        std::vector<std::shared_ptr<Tarn::UpdateInformation>> updates;
    };
    std::vector<Choice> choices;

    bool UpdateWindowIsOpen() override { return open; }
    void ChooseUpdate(std::shared_ptr<Tarn::UpdateChecker> checker,
                      std::vector<std::shared_ptr<Tarn::UpdateInformation>> updates) override {
        choices.push_back({std::move(checker), std::move(updates)});
    }
    // at() throws when fewer choices were made, so asking for a missing one fails the test instead
    // of reading past the end.
    QStringList versionsOffered(size_t choice = 0) const {
        QStringList versions;
        for (const auto& update : choices.at(choice).updates) versions << update->Version;
        return versions;
    }
};

// Installs a recording window host, a probe whose tools all answer, and a
// log that keeps its lines, for the lifetime of the object.
class CheckerEnvironment {
public:
    CheckerEnvironment() : window(std::make_shared<RecordingWindowHost>()) {
        Tarn::setUpdateWindowHost(window);
        // The exit code and output are read at each call, so a test may change them between two
        // checks.
        Tarn::UpdateChecker::SetToolRunner([this](const QString& program, const QStringList&, int) {
            probed << program;
            return Tarn::UpdateChecker::ToolRun{toolExitCode, toolOutput};
        });
        Tarn::UpdateChecker::SetSystemLogWriter([this](int level, const QString& text) {
            systemLog << QString::number(level) + QLatin1Char(' ') + text;
        });
        platform::AppLog::setWriter([this](const QString&, const QString& message, bool) { log << message; });
    }
    // The hooks capture this object and must be gone before it is. Emptying the shared list keeps
    // a checker left by one test from reaching the next.
    ~CheckerEnvironment() {
        Tarn::setUpdateWindowHost(nullptr);
        Tarn::UpdateChecker::SetToolRunner(nullptr);
        Tarn::UpdateChecker::SetSystemLogWriter(nullptr);
        platform::AppLog::setWriter({});
        Tarn::UpdateChecker::AsyncCheckers().clear();
    }
    // A copy's destructor would remove the hooks while the first object still relies on them.
    CheckerEnvironment(const CheckerEnvironment&) = delete;
    CheckerEnvironment& operator=(const CheckerEnvironment&) = delete;

    int linesStartingWith(const QString& prefix) const {
        int count = 0;
        for (const QString& line : log) count += line.startsWith(prefix) ? 1 : 0;
        return count;
    }

    std::shared_ptr<RecordingWindowHost> window;
    QStringList log;
    QStringList probed;
    QStringList systemLog;
    int toolExitCode = 0;
    QString toolOutput;
};

}  // namespace updater_testing
