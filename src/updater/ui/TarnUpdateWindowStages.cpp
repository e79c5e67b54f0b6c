// The update's course in the update window once the member acts: skip,
// postpone, or download, verify, unpack and hand over for installation.
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <algorithm>

#include "platform/BackgroundResult.h"
#include "platform/Dialogs.h"
#include "platform/SingleWindows.h"
#include "updater/DownloadProgress.h"
#include "updater/ModuleHelpers.h"
#include "updater/TarnLocale.h"
#include "updater/UpdateChecker.h"
#include "updater/UpdateHandOver.h"
#include "updater/UpdateInformation.h"
#include "updater/UpdateInitiater.h"
#include "updater/Versions.h"
#include "updater/ZipShell.h"
#include "updater/ui/TarnUpdateWindow.h"

namespace {

// One function shared by every window; SetQuitter() replaces it through this reference.
std::function<void()>& quitter() {
    static std::function<void()> quit = [] { QCoreApplication::quit(); };
    return quit;
}

// The first item of an unpacked update that is neither hidden nor "_" made.
QString applicationItemIn(const QString& folder) {
    // Sorting by name settles the choice when there are several: of ".a", "_b", "Notes" and "Tarn"
    // the result is "Notes". Nothing suitable gives an empty string, which the caller has to
    // check.
    for (const QString& name : QDir(folder).entryList(
             QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name)) {
        if (!name.startsWith('.') && !name.startsWith('_')) return QDir(folder).filePath(name);
    }
    return {};
}

}  // namespace

void TarnUpdateWindow::SetQuitter(std::function<void()> quit) { quitter() = std::move(quit); }

void TarnUpdateWindow::quitProgram() { quitter()(); }

void TarnUpdateWindow::HandleOKButton() {
    // The same button starts the download and later installs; mCurrentStage tells which. A press
    // while downloading, after an error or after cancelling does nothing.
    if (mCurrentStage == ReadyToInstall) {
        quitAndInstall();
        return;
    }
    if (mCurrentStage != ChoosingUpdate) return;
    SelectedUpdate = nullptr;
    SelectedBinary = nullptr;
    const auto update = selectedRowUpdate();
    if (!update) return;
    const auto binary = UserSelectsBinary(update);
    // Nothing in the window has changed yet, so a missing binary or a declined payment leaves the
    // choice open for another try.
    if (!binary || !UserConfirmsRequiredPayment(update)) return;
    SelectedUpdate = update;
    SelectedBinary = binary;
    btnOK->setEnabled(false);
    btnCancel->setText(TarnLocale::kStopButton());
    btnSkipVersion->hide();
    pbProgress->show();
    lblInstallMessage->show();
    pumUpdates->setEnabled(false);
    // Set before startDownload(), which may call ShowError() at once; set afterwards, it would
    // overwrite ShowingError.
    mCurrentStage = Downloading;
    // A dry run stops here with the stage at Downloading and no transfer under way; the window is
    // left through the stop button.
    if (Checker && Checker->DryRun()) {
        lblInstallMessage->setText(TarnLocale::kDryRunMessage());
        return;
    }
    lblInstallMessage->setText(TarnLocale::kDownloadingMessage());
    startDownload();
}

void TarnUpdateWindow::startDownload() {
    const QString folder = Tarn::GetTemporaryFolder();
    if (folder.isEmpty()) {
        ShowError(QString());
        return;
    }
    // Noted before the transfer starts, so that a close or quit at any later moment removes the
    // folder.
    DeleteOnCancel << folder;
    DownloadFile = QDir(folder).filePath(SelectedBinary->FileName());
    DeleteOnClose << DownloadFile;
    hsSocket->Get(SelectedBinary->URL, DownloadFile);
    // Started with the request, so that a server that never answers is timed out too.
    tmrTimeout->start();
}

// Every other window comes to the front, in its order, this one ends
// behind them, and the program quits; the installer runs as it goes.
void TarnUpdateWindow::quitAndInstall() {
    // Read first, because the move below leaves Initiater empty. The replacement is an item inside
    // the unpack folder, so absolutePath() gives that folder: "/p/X- decompressed/X" yields "/p/X-
    // decompressed", the form removeWhatIsNotUsed() compares with.
    if (Initiater) handedOverFolder_ = QFileInfo(Initiater->ReplacementAppFolder).absolutePath();
    // Ownership goes to the hand-over, so the destructor finds no Initiater left to cancel.
    Tarn::StartUpdate(std::move(Initiater));
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows) {
        if (window != this && window->isVisible()) window->raise();
    }
    lower();
    quitProgram();
}

std::shared_ptr<Tarn::BinaryInformation> TarnUpdateWindow::UserSelectsBinary(
    const std::shared_ptr<Tarn::UpdateInformation>& update) {
    // A 64-bit program offers only its own bitness.
    return update->PlatformBinarySameBitness();
}

bool TarnUpdateWindow::UserConfirmsRequiredPayment(const std::shared_ptr<Tarn::UpdateInformation>& update) {
    if (!update->RequiresPayment) return true;
    platform::ExplainedDialog question;
    question.message = TarnLocale::kPaymentRequiredMessage();
    question.actionCaption = TarnLocale::kProceedButton();
    return platform::Dialogs::askWithExplanation(question);
}

namespace {

void showProgress(QProgressBar* bar, qint64 done, qint64 total) {
    const Tarn::ProgressScale scale = Tarn::ScaleProgress(done, total);
    if (scale.maximum < 0) {
        bar->setRange(0, 0);  // no length known: the bar only shows that something happens
    } else {
        // The range goes before the value, since QProgressBar ignores a value outside its current
        // range. The clamp keeps the bar full when more arrives than was announced.
        bar->setRange(0, int(scale.maximum));
        bar->setValue(int(std::clamp<qint64>(scale.value, 0, scale.maximum)));
    }
}

}  // namespace

void TarnUpdateWindow::hsSocket_ReceiveProgress(qint64 bytesReceived, qint64 totalBytes) {
    if (mCurrentStage == Cancelled) return;
    showProgress(pbProgress, bytesReceived, totalBytes);
    // Each report of progress grants another full interval before the timeout.
    tmrTimeout->start();
}

void TarnUpdateWindow::shZipper_DecompressProgress(qint64 bytesWritten, qint64 totalBytes) {
    if (mCurrentStage == Cancelled) return;
    showProgress(pbProgress, bytesWritten, totalBytes);
}

void TarnUpdateWindow::tmrTimeout_Action() {
    hsSocket->Disconnect();
    ShowError(TarnLocale::kTimedOutMessage());
}

void TarnUpdateWindow::hsSocket_Error(const Tarn::SocketError& error) {
    tmrTimeout->stop();
    if (mCurrentStage == Cancelled) return;
    const QString message = error.message.isEmpty() ? TarnLocale::kGenericErrorMessage() : error.message;
    // The number follows in brackets: a message "Refused" with number 7 reads "Refused  (7)".
    ShowError(message + QStringLiteral("  (") + QString::number(error.number) + ')');
}

void TarnUpdateWindow::hsSocket_FileReceived(const QString&, int httpStatus, const QString& file) {
    if (mCurrentStage == Cancelled) return;
    pbProgress->setRange(0, 0);
    // The transfer is over and reports no more progress, so a running timer would turn a long
    // digest into a timeout.
    tmrTimeout->stop();
    // With another status the file may hold a server's error page, so it is not even hashed.
    if (httpStatus != 200) {
        ShowError(QString());
        return;
    }
    // The file name is captured by value because the digest is computed in the background; window
    // members are touched only in the second function, which receives the result. Clearing
    // hashing_ gives the work up.
    hashing_ = platform::startForReceiver(
        QStringLiteral("UpdateDigest"), this,
        [file](const platform::BackgroundWork::CancelFlag& cancelled) {
            return Tarn::HashOfFile(file, &cancelled);
        },
        [this, file](const QString& digest) { downloadHashed(file, digest); });
}

void TarnUpdateWindow::downloadHashed(const QString& file, const QString& digest) {
    hashing_ = {};
    // A digest that arrives after cancelling or an error must not start the unpacking.
    if (mCurrentStage != Downloading) return;
    // An empty or unreadable digest never matches.
    if (digest.isEmpty() || digest.compare(SelectedBinary->Hash.trimmed(), Qt::CaseInsensitive) != 0) {
        ShowError(TarnLocale::kBadDownloadMessage());
        return;
    }
    lblInstallMessage->setText(TarnLocale::kProcessingFileMessage());
    const QFileInfo executable(Tarn::TrueExecutableFile());
    const QString unpackFolder =
        executable.dir().filePath(SelectedUpdate->AppName + QStringLiteral("- decompressed"));
    // Remains of an earlier unpacking go first, or applicationItemIn() could pick an old item. The
    // folder lies beside the running executable and is noted for removal before anything is
    // written to it.
    Tarn::DeleteRecursive(unpackFolder);
    DeleteOnCancel << unpackFolder;
    shZipper->Decompress(file, unpackFolder);
}

void TarnUpdateWindow::shZipper_DecompressCompleted(const QString& zipFile, const QString& folder) {
    // The archive has served its purpose once unpacked, so it goes even when the update was
    // cancelled meanwhile.
    QFile::remove(zipFile);
    if (mCurrentStage == Cancelled) return;
    if (QDir(folder).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden) || !SelectedUpdate) {
        ShowError(QString());
        return;
    }
    // Its ".DS_Store" files went with the unpacking (see CreateControls).
    const QString application = applicationItemIn(folder);
    // The new version must bring the executable it names, as a plain file.
    const QFileInfo newExecutable(QDir(application).filePath(SelectedBinary->ExecutableName));
    // An empty application has to be refused by itself, since the path built from it would count
    // from the current directory. Comparing fileName() refuses a name with folders in it: for
    // "bin/X" it gives "X", which differs.
    if (application.isEmpty() || !newExecutable.isFile() || newExecutable.isSymLink() ||
        newExecutable.fileName() != SelectedBinary->ExecutableName) {
        ShowError(QString());
        return;
    }
    // Made only after the checks above, since an Initiater that is released without Cancel()
    // installs. From here on Cancel() and the destructor have to call it off.
    Initiater = std::make_unique<Tarn::UpdateInitiater>();
    Initiater->ReplacementAppFolder = application;
    Initiater->ReplacementExecutableName = SelectedBinary->ExecutableName;
    btnOK->setEnabled(true);
    btnOK->setText(TarnLocale::kQuitButton());
    btnCancel->show();
    btnCancel->setText(TarnLocale::kCancelButton());
    pbProgress->hide();
    lblInstallMessage->show();
    lblInstallMessage->setText(TarnLocale::kReadyMessage());
    // From now on btnOK leads to quitAndInstall().
    mCurrentStage = ReadyToInstall;
}

void TarnUpdateWindow::shZipper_Error() {
    if (mCurrentStage != Cancelled) ShowError(QString());
}

// Ends the course for this window: with btnOK disabled and the stage at ShowingError, only
// btnCancel goes on. Blank text stands for the general message. What was downloaded or unpacked
// stays until the window closes.
void TarnUpdateWindow::ShowError(const QString& text) {
    lblInstallMessage->setText(text.trimmed().isEmpty() ? TarnLocale::kGenericErrorMessage() : text);
    lblInstallMessage->show();
    pbProgress->hide();
    btnOK->setEnabled(false);
    btnCancel->setText(TarnLocale::kTryLaterButton());
    btnSkipVersion->hide();
    mCurrentStage = ShowingError;
}

void TarnUpdateWindow::btnSkipVersion_Action() {
    const auto update = selectedRowUpdate();
    if (!update) return;
    // A version that requires more than the running one cannot be skipped: with a minimum of 2.0,
    // a program at 1.5 gets the message and the list stays as it is. An empty minimum sets no
    // condition.
    if (!update->MinimumRequiredVersion.isEmpty() &&
        Tarn::CompareVersions(update->MinimumRequiredVersion, Tarn::AppVersionString()) > 0) {
        platform::Dialogs::message(TarnLocale::kCannotSkipVersionsMessage().replace(
            QLatin1String("<<Version>>"), update->MinimumRequiredVersion));
        return;
    }
    if (Checker) Checker->IgnoreVersion(update->Version);
    // Skipping the last offered version leaves nothing to choose, so the whole update is called
    // off.
    if (pumUpdates->count() == 1) {
        SelectedUpdate = nullptr;
        Tarn::CancelUpdate();
        close();
        return;
    }
    const int row = pumUpdates->currentIndex();
    // selectedRowUpdate() gave an update, so the row is within range. Vector and pop-up lose the
    // same row, and the signals stay blocked until both have; the step from -1 to 0 then displays
    // the newest update left.
    rowUpdates_.erase(rowUpdates_.begin() + row);
    {
        const QSignalBlocker quiet(pumUpdates);
        pumUpdates->removeItem(row);
        pumUpdates->setCurrentIndex(-1);
    }
    pumUpdates->setCurrentIndex(0);
}

void TarnUpdateWindow::Cancel() {
    // Set before anything is stopped, so that handlers called while the transfer or the unpacking
    // ends see Cancelled and leave the window alone.
    mCurrentStage = Cancelled;
    // A folder already handed over counts as unused again and is removed with the rest.
    handedOverFolder_.clear();
    SelectedUpdate = nullptr;
    if (Initiater) {
        // Cancel() has to precede reset(), since releasing a readied Initiater would install.
        Initiater->Cancel();
        Initiater.reset();
    }
    Tarn::CancelUpdate();
    hsSocket->Disconnect();
    hashing_ = {};
    if (shZipper->IsRunning()) shZipper->Close();
    tmrTimeout->stop();
    const bool required = Checker && Checker->QuitOnCancelIfRequired && !Checker->DryRun() &&
                          Checker->Result() == Tarn::UpdateChecker::RequiredUpdateAvailable;
    if (required) {
        // The window is not closed here; its files are removed when the program announces that it
        // is about to quit.
        quitProgram();
    } else {
        close();
    }
}

void TarnUpdateWindow::closeEvent(QCloseEvent* event) {
    // A second close event must not run the closing steps again.
    if (!closing_) {
        closing_ = true;
        Event_Close();
        platform::SingleWindows::forget(this);  // a check from now on makes a new window
    }
    QWidget::closeEvent(event);
}

void TarnUpdateWindow::Event_Close() {
    hsSocket->Disconnect();
    tmrTimeout->stop();
    removeWhatIsNotUsed();
    // An update may outlive the window in other hands; its later signals must not reach a closed
    // one.
    SetCurrentUpdate(nullptr);
}

// Whatever the window made goes with it, closed or quit in any stage, but
// for the unpacked update once it is handed over: the installer script
// copies it and removes it.
void TarnUpdateWindow::removeWhatIsNotUsed() {
    // Closing, quitting and the destructor all lead here, and the first to come does the work.
    if (cleanedUp_) return;
    cleanedUp_ = true;
    // Transfer, digest and unpacking are stopped before the deletions, so that they do not go on
    // using files that are being removed.
    hsSocket->Disconnect();
    hashing_ = {};
    shZipper->Close();
    for (const QString& item : DeleteOnCancel) {
        // Only the handed-over unpack folder is spared; the download's temporary folder is in the
        // same list and goes even then.
        if (handedOverFolder_.isEmpty() || QFileInfo(item).absoluteFilePath() != handedOverFolder_)
            Tarn::DeleteRecursive(item);
    }
    for (const QString& item : DeleteOnClose) Tarn::DeleteRecursive(item);
}
