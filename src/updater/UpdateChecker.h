#pragma once

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "updater/HTTPSocketAsync.h"

namespace Tarn {

// Checks the maker's signed update description: preliminary tests, an
// asynchronous fetch, the packet's signature, the selection of the updates
// newer than the running program, and one completion event per started
// fetch. Made and kept by the engine; the update window keeps it too.
class UpdateChecker : public QObject, public std::enable_shared_from_this<UpdateChecker> {
    Q_OBJECT

public:
    enum ResultType : qint64 {
        NotYetChecked = -9999,
        UpdateAlreadyInProgress = -100,
        UnsupportedOS = -70,
        NoWritePermission = -50,
        ErrorOccurred = -1,
        NoUpdateAvailable = 0,
        IgnoredUpdateAvailable = 1,
        UpdateAvailable = 2,
        RequiredUpdateAvailable = 3,
        FetchingUpdateInfo = 4,
        PageNotFound = 404,
    };
    static constexpr quint32 InteractionErrorDialog = 8;
    static constexpr quint32 InteractionUpdateWindow = 128;

    // Largest update description taken.
    static constexpr qint64 kLargestUpdateDataBytes = 1024 * 1024;
    // Largest ignored-versions file read.
    static constexpr qint64 kLargestPrefsBytes = 256 * 1024;

    // The checker's own preferences (the skipped versions) live in the file
    // fileName inside folder and are loaded here.
    UpdateChecker(const QString& folder, const QString& fileName);
    ~UpdateChecker() override;

    // ---- Settings
    bool Allow32bitTo64bitUpdates = true;
    quint32 AllowedInteraction = 0xFFFF;
    qint64 AllowedStage = 0;
    bool AllowRedirection = false;
    QImage DefaultImage;
    bool DefaultUseTransparency = true;
    bool HonorIgnored = true;
    std::optional<SocketError> LastError;
    bool QuitOnCancelIfRequired = true;
    QString ServerPublicRSAKey;
    QString UpdateURL;

    qint64 Result() const { return mResult; }
    bool UpdateWindowIsOpen() const;
    bool DryRun() const { return mDryRun; }

    // Runs the preliminary tests and starts the fetch; the outcome arrives
    // through ExecuteAsyncComplete. Raises TarnException for a blank
    // UpdateURL and for AllowRedirection False.
    void ExecuteAsync();
    // The same check run to its end before returning, without the event
    // and without the keep-alive list.
    void Execute();
    // Processes a description given as JSON text, as a dry run.
    void TestUpdate(const QString& json);

    // ---- Skipped versions (saved at once)
    void IgnoreVersion(const QString& version);
    void ResetIgnored();
    const QStringList& IgnoreVersionsPref() const { return mIgnoreVersionsPref; }

    // Checkers whose fetch is under way, kept alive until it ends.
    static std::vector<std::shared_ptr<UpdateChecker>>& AsyncCheckers();

    // ---- Seams for the system tool probe and the system log
    struct ToolRun {
        int exitCode = 0;
        QString output;
    };
    using ToolRunner =
        std::function<ToolRun(const QString& program, const QStringList& arguments, int timeoutMs)>;
    using SystemLogWriter = std::function<void(int level, const QString& text)>;
    // Empty restores the real one.
    static void SetToolRunner(ToolRunner runner);
    static void SetSystemLogWriter(SystemLogWriter writer);
    // The tools the installer uses. The runner is asked about each with
    // "--version"; the real one looks it up on the search path, running nothing.
    static QStringList ProbedTools();

    // How long the fetch may wait for the server (tests shorten it).
    void SetTransferTimeouts(int connectTimeoutMs, int idleTimeoutMs);

signals:
    void ExecuteAsyncComplete(Tarn::UpdateChecker* sender);

private:
    friend struct UpdateCheckerProbe;  // tests reach the packet check, the selection and the error handler

    // Check run
    bool Precheck();
    static bool OSIsSupported();
    void FetchAsync();
    void FetchAndProcess();
    HTTPSocketAsync* GetAsyncHTTPSocket();
    void AsyncHTTP_PageReceived(const QString& url, int httpStatus, const QByteArray& content);
    void AsyncHTTP_Error(const SocketError& err);
    void joinAsyncCheckers();
    void leaveAsyncCheckers();
    void complete();

    // Errors and interaction
    bool HandleError(const QString& message);
    bool IsAllowed(qint64 flag) const;

    // Packet and selection
    bool ProcessRaw(const QByteArray& raw);
    bool ProcessUpdateData(const QByteArray& json);

    // Preferences file
    void LoadPrefs();
    void SavePrefs();
    void setPrefsAside(const QString& why);

    HTTPSocketAsync* AsyncHTTP = nullptr;
    QStringList mIgnoreVersionsPref;
    bool mDryRun = false;
    qint64 mResult = NotYetChecked;
    QString PrefFile;
    int connectTimeoutMs_ = kits::NetworkPolicy::kDefaultConnectTimeoutMs;
    int idleTimeoutMs_ = HTTPSocketAsync::kIdleTimeoutMs;
};

// What the log shows of a reply: the cut of every shown reply.
QString LoggedReply(const QByteArray& content);

}  // namespace Tarn
