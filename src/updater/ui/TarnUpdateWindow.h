#pragma once

#include <QImage>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "platform/BackgroundWork.h"
#include "updater/HTTPSocketAsync.h"

class QComboBox;
class QKeyEvent;
class QLabel;
class QMenuBar;
class QProgressBar;
class QPushButton;
class QTimer;

namespace platform {
class SingleWindows;
}

namespace Tarn {
class BinaryInformation;
class UpdateChecker;
class UpdateInformation;
class UpdateInitiater;
class TarnNotesView;
class ZipShell;
}  // namespace Tarn

// The window that offers the updates a check found, shows their notes,
// downloads, verifies and unpacks the chosen one and hands it over for
// installation at quit. At most one exists; TarnUpdateWindow::instance()
// makes it (visible at once) or returns the open one.
class TarnUpdateWindow : public QWidget {
    Q_OBJECT

public:
    enum Stage { ChoosingUpdate = 0, Downloading = 1, ReadyToInstall = 2, ShowingError = 3, Cancelled = 4 };

    static TarnUpdateWindow* instance();
    static TarnUpdateWindow* openInstance();
    ~TarnUpdateWindow() override;

    void ChooseUpdate(std::shared_ptr<Tarn::UpdateChecker> checker,
                      std::vector<std::shared_ptr<Tarn::UpdateInformation>> updates);
    void Cancel();

    QString AppName();
    void SetAppName(const QString& name) { mAppName = name; }
    std::shared_ptr<Tarn::UpdateInformation> SelectedUpdate;

    Stage CurrentStage() const { return mCurrentStage; }
    QImage BackgroundImage() const { return mBackgroundImage; }

    // How the program is quit at "Quit & Install" and on a refused
    // required update; tests replace it.
    static void SetQuitter(std::function<void()> quit);

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    friend class platform::SingleWindows;
    TarnUpdateWindow();
    void Layout();
    void CreateControls();
    void Event_Open();
    void Event_Close();

    // Choosing and presenting
    void pumUpdates_Change();
    void DisplayVersionInfo(const std::shared_ptr<Tarn::UpdateInformation>& update);
    void ChangeBackgroudImage(const std::shared_ptr<Tarn::UpdateInformation>& update);
    void SetBackgroundImage(const QImage& image);
    void SetCurrentUpdate(std::shared_ptr<Tarn::UpdateInformation> update);
    void CurrentUpdate_ImageReceived(Tarn::UpdateInformation* sender);
    void CurrentUpdate_ReleaseNotesReceived(Tarn::UpdateInformation* sender);
    std::shared_ptr<Tarn::UpdateInformation> selectedRowUpdate() const;
    QUrl notesSite(const Tarn::UpdateInformation& update) const;

    // The notes viewers
    bool hvNotes_CancelLoad(const QUrl& url);
    Tarn::TarnNotesView* hvNotes_NewWindow() { return hvNewWindow; }
    bool hvNewWindow_CancelLoad(const QUrl& url);
    bool pressButtonForKey(const QKeyEvent& event);

    // Download, unpack and hand-over
    void btnOK_Action() { HandleOKButton(); }
    void btnCancel_Action() { Cancel(); }
    void btnSkipVersion_Action();
    void HandleOKButton();
    void startDownload();
    void quitAndInstall();
    std::shared_ptr<Tarn::BinaryInformation> UserSelectsBinary(
        const std::shared_ptr<Tarn::UpdateInformation>& update);
    bool UserConfirmsRequiredPayment(const std::shared_ptr<Tarn::UpdateInformation>& update);
    void hsSocket_ReceiveProgress(qint64 bytesReceived, qint64 totalBytes);
    void hsSocket_Error(const Tarn::SocketError& error);
    void hsSocket_FileReceived(const QString& url, int httpStatus, const QString& file);
    void downloadHashed(const QString& file, const QString& digest);
    void tmrTimeout_Action();
    void shZipper_DecompressCompleted(const QString& zipFile, const QString& folder);
    void shZipper_DecompressProgress(qint64 bytesWritten, qint64 totalBytes);
    void shZipper_Error();
    void removeWhatIsNotUsed();
    void ShowError(const QString& text);
    void quitProgram();

    QMenuBar* menuBar_ = nullptr;
    // Holds the controls, below the menu bar.
    QWidget* content_ = nullptr;
    // Controls, by the names the rest of the program and tests find them by.
    Tarn::TarnNotesView* hvNotes = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnSkipVersion = nullptr;
    QLabel* lblMain = nullptr;
    QLabel* lblSecondary = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* lblInstallMessage = nullptr;
    QProgressBar* pbProgress = nullptr;
    Tarn::ZipShell* shZipper = nullptr;
    Tarn::TarnNotesView* hvNewWindow = nullptr;
    QLabel* lblVersions = nullptr;
    QComboBox* pumUpdates = nullptr;
    QTimer* tmrTimeout = nullptr;
    Tarn::HTTPSocketAsync* hsSocket = nullptr;

    std::shared_ptr<Tarn::UpdateChecker> Checker;
    Stage mCurrentStage = ChoosingUpdate;
    std::shared_ptr<Tarn::UpdateInformation> mCurrentUpdate;
    std::vector<std::shared_ptr<Tarn::UpdateInformation>> rowUpdates_;  // the pop-up's row tags
    QStringList DeleteOnCancel;
    QStringList DeleteOnClose;
    QString DownloadFile;
    std::unique_ptr<Tarn::UpdateInitiater> Initiater;
    std::shared_ptr<Tarn::BinaryInformation> SelectedBinary;
    QString mAppName;
    QImage mBackgroundImage;
    // Set while the window itself puts notes into hvNotes: only that load
    // proceeds.
    bool Loading = false;
    bool closing_ = false;
    QString handedOverFolder_;  // after "Quit & Install", the unpack folder the installer takes
    bool cleanedUp_ = false;
    // The download's digest, computed in the background so the window keeps
    // answering (and Cancel stops it) while a large file is read.
    platform::BackgroundWork::Handle hashing_;
};
