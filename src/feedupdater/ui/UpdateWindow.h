#pragma once

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include "feedupdater/CurlTransfer.h"
#include "feedupdater/ProxySetting.h"

namespace platform {
class SingleWindows;
}

namespace ui {
class HelpBrowser;
}

namespace feedupdater {

class InstallerDraft;

// The feed updater's offer window: the offered release with its notes and
// three choices; Install Update turns it into a progress display that
// downloads, checks, writes and starts the installer, then ends the program.
// One instance at a time, made hidden by instance() and shown by Init().
class UpdateWindow : public QWidget {
    Q_OBJECT

public:
    // The open window, or a new hidden one.
    static UpdateWindow* instance();
    // The open window, or nullptr.
    static UpdateWindow* find();

    void Init(const QString& version, const QString& notesAddress, const QString& downloadAddress,
              qint64 length, const QString& checksum, const QString& appname);

    // Texts ("UpdateWindow.k...").
    static QString kUpdateWindowTitle();
    static QString kNewUpdateAvailable();
    static QString kXIsAvailable();
    static QString kReleaseNotesLabel();
    static QString kInstallUpdate();
    static QString kRemindMeLater();
    static QString kSkipThisVersion();
    static QString kCancel();

    QString DownloadURL;
    qint64 DownloadLength = 0;
    QString DownloadCheckSum;
    TransferPtr CURLForDownload;

    // Controls, for tests and the screenshot.
    QLabel* Info1 = nullptr;
    QLabel* Info2 = nullptr;
    QLabel* ReleaseNotesLabel = nullptr;
    ui::HelpBrowser* web = nullptr;
    QPushButton* InstallButton = nullptr;
    QPushButton* LaterButton = nullptr;
    QPushButton* SkipButton = nullptr;
    QPushButton* CancelButton = nullptr;
    QProgressBar* bar = nullptr;
    QTimer EnableCancelButtonTimer;
    UpdateHTTPSocket sock;

    void InstallButton_Action();
    void LaterButton_Action();
    void SkipButton_Action();
    void CancelButton_Action();

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    friend class platform::SingleWindows;
    UpdateWindow();
    void layOut();

    void CURLStartDownload();
    static bool CURLProgress(UpdateWindow* window, qint64 dlTotal, qint64 dlNow);
    static void CURLDownloadFinished(UpdateWindow* window, CurlTransfer& transfer, int result,
                                     InstallerDraft& installer);
    void SockPageReceived(InstallerDraft& installer);
    void failBeforeTransfer(const QString& message);
};

// Points the feed updater at the offer window.
void installFeedUpdaterWindows();

}  // namespace feedupdater
