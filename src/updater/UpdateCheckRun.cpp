/*
 * Runs an update check from the first tests to the handling of the reply. Execute and ExecuteAsync
 * both begin with Precheck; the first then fetches in a loop on the calling thread, the second
 * starts a request that ends in AsyncHTTP_PageReceived or AsyncHTTP_Error. In both ways a true
 * answer from ProcessRaw means that the fetch is to be made again. Outcomes are left in mResult,
 * and the two handlers emit ExecuteAsyncComplete when no further fetch follows. While a request
 * runs, a checker held by a shared pointer is kept alive by the AsyncCheckers list.
 */
#include <syslog.h>

#include <QFileInfo>
#include <QStandardPaths>
#include <exception>

#include "platform/AppLog.h"
#include "updater/HTTPSSocket.h"
#include "updater/ModuleHelpers.h"
#include "updater/TarnException.h"
#include "updater/UpdateChecker.h"

namespace Tarn {
namespace {

void log(const QString& text) { platform::AppLog::app(text); }

// Finds the tool on the search path as the shell would, without starting
// it: a process start on the main thread at every launch costs more than
// the whole first window. What the installer's script needs is exactly a
// tool it can run. A tool that is missing or cannot be run gets the shell's
// code for a command it cannot find.
UpdateChecker::ToolRun lookUpTool(const QString& program, const QStringList&, int) {
    constexpr int kCommandNotFound = 127;
    // Being found counts as exit code 0. The --version argument and the time limit that
    // OSIsSupported passes matter only to a runner that really starts the tool.
    if (!QStandardPaths::findExecutable(program).isEmpty()) return {0, {}};
    return {kCommandNotFound, program + QStringLiteral(": not found")};
}

// The level the probe's entries carry; a warning in the system's terms.
constexpr int kProbeLogLevel = 1002;

void writeSystemLog(int level, const QString& text) {
    // Level 1002 and above becomes a warning, 1001 and below a notice.
    const int priority = level >= kProbeLogLevel ? LOG_WARNING : LOG_NOTICE;
    // The text goes in as an argument, so a percent sign in a tool's output is not read as a
    // format.
    syslog(LOG_USER | priority, "%s", text.toUtf8().constData());
}

UpdateChecker::ToolRunner& toolRunner() {
    static UpdateChecker::ToolRunner runner = lookUpTool;
    return runner;
}

UpdateChecker::SystemLogWriter& systemLogWriter() {
    static UpdateChecker::SystemLogWriter writer = writeSystemLog;
    return writer;
}

// The synchronous check's limits: per request, and redirections followed.
constexpr int kSyncTimeoutSeconds = 5;
constexpr int kSyncRedirections = 5;

constexpr int kProbeTimeoutMs = 3000;
// Rounds over the whole tool list, not tries for each tool.
constexpr int kProbeTries = 2;

}  // namespace

void UpdateChecker::SetToolRunner(ToolRunner runner) {
    // An empty runner brings lookUpTool back, so a replacement can be undone.
    toolRunner() = runner ? std::move(runner) : lookUpTool;
}

void UpdateChecker::SetSystemLogWriter(SystemLogWriter writer) {
    systemLogWriter() = writer ? std::move(writer) : writeSystemLog;
}

QStringList UpdateChecker::ProbedTools() {
    return {QStringLiteral("cp"), QStringLiteral("mv"), QStringLiteral("rm")};
}

void UpdateChecker::ExecuteAsync() {
    log(QStringLiteral("UpdateChecker: ExecuteAsync"));
    // On this path ExecuteAsync returns without emitting ExecuteAsyncComplete; the reason is in
    // mResult.
    if (!Precheck()) {
        log(QStringLiteral("UpdateChecker: Precheck failed"));
        return;
    }
    FetchAsync();
}

void UpdateChecker::Execute() {
    log(QStringLiteral("UpdateChecker: Execute"));
    if (!Precheck()) {
        log(QStringLiteral("UpdateChecker: Precheck failed"));
        return;
    }
    FetchAndProcess();
}

void UpdateChecker::FetchAndProcess() {
    log(QStringLiteral("UpdateChecker: FetchAndProcess"));
    // Redirections are resolved once, before the loop, so a repeated fetch goes straight to the
    // address found.
    QString address = UpdateURL;
    if (AllowRedirection)
        address = HTTPSSocket().GetRedirectAddress(address, kSyncTimeoutSeconds, kSyncRedirections);
    for (;;) {
        HTTPSSocket socket;
        const QString body = socket.Get(address, kSyncTimeoutSeconds);
        // Only 404 is singled out; with any other status the body goes on to ProcessRaw.
        if (socket.HTTPStatusCode() == 404) {
            log(QStringLiteral("UpdateChecker: 404 error"));
            mResult = PageNotFound;
            return;
        }
        // The packet is text; answering True asks for the fetch again.
        if (!ProcessRaw(body.toUtf8())) {
            log(QStringLiteral("UpdateChecker: ProcessRaw failed"));
            return;
        }
    }
}

bool UpdateChecker::Precheck() {
    if (UpdateWindowIsOpen()) {
        mResult = UpdateAlreadyInProgress;
        log(QStringLiteral("Update already in progress"));
        return false;
    }
    // Comes after the window test, so a check refused because of an open window leaves the earlier
    // LastError in place.
    LastError.reset();
    if (!OSIsSupported()) {
        mResult = UnsupportedOS;
        log(QStringLiteral("UnsupportedOS"));
        return false;
    }
    // The whole folder around the executable is tested, so one read-only item anywhere in it ends
    // the check.
    const QString folder = QFileInfo(TrueExecutableFile()).absolutePath();
    if (!IsWriteableRecursive(folder)) {
        mResult = NoWritePermission;
        log(QStringLiteral("NoWritePermission 2"));
        return false;
    }
    // TestUpdate sets this flag, and a real check made later on the same object must not inherit
    // it.
    mDryRun = false;
    // A blank address is misuse by the caller, so it raises an exception where the tests above set
    // a result. It is reached only once they have passed.
    if (!UpdateURL.trimmed().isEmpty()) return true;
    log(QStringLiteral("kErrorMissingUpdateURL"));
    throw TarnException(TarnException::kErrorMissingUpdateURL(),
                        QStringLiteral("Tarn.UpdateChecker.Precheck"));
}

// A round stops at the first tool that fails. With mv missing and the default runner, cp passes,
// "code 127: mv: not found" is logged, rm is not asked for, and the second round does the same
// before the answer is false.
bool UpdateChecker::OSIsSupported() {
    for (int attempt = 0; attempt < kProbeTries; ++attempt) {
        bool allAnswered = true;
        for (const QString& tool : ProbedTools()) {
            const ToolRun run = toolRunner()(tool, {QStringLiteral("--version")}, kProbeTimeoutMs);
            if (run.exitCode == 0) continue;
            const QString output = run.output.trimmed();
            QString entry = QStringLiteral("Tarn.UpdateChecker.OSIsSupported: Tool not available, code ") +
                            QString::number(run.exitCode);
            if (!output.isEmpty()) entry += QStringLiteral(": ") + output;
            systemLogWriter()(kProbeLogLevel, entry);
            allAnswered = false;
            break;
        }
        if (allAnswered) return true;
    }
    return false;
}

void UpdateChecker::FetchAsync() {
    log(QStringLiteral("UpdateChecker: FetchAsync"));
    if (!AllowRedirection)
        throw TarnException(
            QStringLiteral("AllowRedirection must be set to True when using asynchrous operations"),
            QStringLiteral("Tarn.UpdateChecker.FetchAsync"));
    // The request is started first: if Get throws, neither the result nor the keep-alive list has
    // changed.
    GetAsyncHTTPSocket()->Get(UpdateURL);
    mResult = FetchingUpdateInfo;
    joinAsyncCheckers();
}

HTTPSocketAsync* UpdateChecker::GetAsyncHTTPSocket() {
    // Made on first use and kept for later fetches. The signals are connected once here, since
    // connecting at each fetch would run the handlers several times for one reply.
    if (AsyncHTTP == nullptr) {
        AsyncHTTP = new HTTPSocketAsync;
        AsyncHTTP->SetLargestReplyBytes(kLargestUpdateDataBytes);
        AsyncHTTP->SetConnectTimeoutMs(connectTimeoutMs_);
        AsyncHTTP->SetIdleTimeoutMs(idleTimeoutMs_);
        connect(AsyncHTTP, &HTTPSocketAsync::PageReceived, this, &UpdateChecker::AsyncHTTP_PageReceived);
        connect(AsyncHTTP, &HTTPSocketAsync::Error, this, &UpdateChecker::AsyncHTTP_Error);
    }
    return AsyncHTTP;
}

void UpdateChecker::joinAsyncCheckers() {
    auto self = weak_from_this().lock();
    if (!self) return;  // a checker not held by a shared pointer has an owner that keeps it
    auto& checkers = AsyncCheckers();
    // A repeated FetchAsync must not add a second entry.
    if (std::find(checkers.begin(), checkers.end(), self) == checkers.end()) checkers.push_back(self);
}

void UpdateChecker::leaveAsyncCheckers() {
    auto& checkers = AsyncCheckers();
    // Compares plain pointers, so it also works for a checker without a shared owner, which simply
    // matches nothing.
    std::erase_if(checkers,
                  [this](const std::shared_ptr<UpdateChecker>& checker) { return checker.get() == this; });
}

void UpdateChecker::complete() { emit ExecuteAsyncComplete(this); }

void UpdateChecker::AsyncHTTP_PageReceived(const QString&, int httpStatus, const QByteArray& content) {
    // Leaving the keep-alive list may drop the last owner: stay alive to the end.
    const auto self = weak_from_this().lock();
    try {
        log(QStringLiteral("UpdateChecker: AsyncHTTP_PageReceived: ") + LoggedReply(content));
        // Done before the reply is handled, so listeners to the completion signal find the checker
        // already off the list; a further FetchAsync puts it back.
        leaveAsyncCheckers();
        if (httpStatus == 404) {
            mResult = PageNotFound;
            complete();
            return;
        }
        // FetchAsync may throw as well; being inside the try, that also ends as ErrorOccurred.
        if (ProcessRaw(content)) {
            FetchAsync();
        } else {
            complete();
        }
    } catch (const std::exception& error) {
        // Nothing may leave an event handler: report it as a failed check.
        log(QStringLiteral("UpdateChecker: the reply could not be handled: ") +
            QString::fromUtf8(error.what()));
        mResult = ErrorOccurred;
        complete();
    }
}

void UpdateChecker::AsyncHTTP_Error(const SocketError& err) {
    // Holds the checker for the same reason as in AsyncHTTP_PageReceived.
    const auto self = weak_from_this().lock();
    try {
        log(QStringLiteral("UpdateChecker: AsyncHTTP_Error: ") + err.className + QLatin1Char(' ') +
            err.message);
        leaveAsyncCheckers();
        // HandleError gets the message as it came, even when empty; the substitute text below goes
        // only into LastError.
        const QString received = err.message;
        SocketError stored = err;
        if (stored.message.isEmpty())
            stored.message =
                QStringLiteral("An exception of type ") + err.className + QStringLiteral(" has occurred");
        LastError = stored;
        if (HandleError(received)) {
            FetchAsync();
        } else {
            complete();
        }
    } catch (const std::exception& error) {
        log(QStringLiteral("UpdateChecker: the error could not be handled: ") +
            QString::fromUtf8(error.what()));
        mResult = ErrorOccurred;
        complete();
    }
}

// Feeds given JSON straight to ProcessUpdateData. No fetch is made and Precheck is not run, so
// neither the tools, the folder nor UpdateURL matter here.
void UpdateChecker::TestUpdate(const QString& json) {
    log(QStringLiteral("TestUpdate"));
    if (UpdateWindowIsOpen()) {
        mResult = UpdateAlreadyInProgress;
        return;
    }
    mDryRun = true;
    // Converted once, outside the loop, because the same bytes are handed in again until
    // ProcessUpdateData answers true.
    const QByteArray body = json.toUtf8();
    while (!ProcessUpdateData(body)) {
    }
}

}  // namespace Tarn
