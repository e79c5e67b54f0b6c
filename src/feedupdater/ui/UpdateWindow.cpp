/*
 * Shows an offered release and, once the user accepts, downloads, checks and starts its installer.
 * installFeedUpdaterWindows gives the engine a callback that fills the single window through Init.
 * Install swaps the choices for the progress row and starts a CurlTransfer whose bytes stream into
 * an InstallerDraft. The transfer's callbacks can outlive the window, so they carry a guarded
 * pointer and test stillOpen before using it. Only a status 200 reply that matches the announced
 * length and checksum is placed on disc and launched, after which the program quits.
 */
#include "feedupdater/ui/UpdateWindow.h"

#include <curl/curl.h>

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QScreen>
#include <QUrl>
#include <cmath>

#include "feedupdater/DownloadMessages.h"
#include "feedupdater/Installer.h"
#include "feedupdater/UpdaterEngine.h"
#include "kits/NetworkPolicy.h"
#include "platform/Dialogs.h"
#include "platform/LocalText.h"
#include "platform/SingleWindows.h"
#include "ui/widgets/HelpBrowser.h"

namespace feedupdater {
namespace {

// Looks a text up under its prefixed name, so "kCancel" is found as "UpdateWindow.kCancel";
// defaultText must be UTF-8.
QString text(const char* name, const char* defaultText) {
    return platform::LocalText::get(QStringLiteral("UpdateWindow.") + QLatin1String(name),
                                    QString::fromUtf8(defaultText));
}

// Replaces the first occurrence of placeholder only.
QString fillFirst(QString text, const QString& placeholder, const QString& value) {
    const qsizetype at = text.indexOf(placeholder);
    // A text that lacks the placeholder is returned unchanged.
    if (at >= 0) text.replace(at, placeholder.size(), value);
    return text;
}

QPushButton* makeButton(const QString& caption, QWidget* parent) {
    auto* button = new QPushButton(caption, parent);
    button->setAutoDefault(false);
    return button;
}

// A window counts as closed from its close event on (it is forgotten there),
// though the transfer's events can reach it until its deletion.
bool stillOpen(const UpdateWindow* window) {
    // Comparing with the registered window, not just with null, also rules out a closing window
    // whose successor is already open.
    return window != nullptr && platform::SingleWindows::find<UpdateWindow>() == window;
}

}  // namespace

QString UpdateWindow::kUpdateWindowTitle() { return text("kUpdateWindowTitle", "Software Update"); }
QString UpdateWindow::kNewUpdateAvailable() {
    return text("kNewUpdateAvailable", "A new version of % is available!");
}
QString UpdateWindow::kXIsAvailable() {
    return text("kXIsAvailable",
                "%1 %2 is now available\u2014you have %3. Would you like to download it now?");
}
QString UpdateWindow::kReleaseNotesLabel() { return text("kReleaseNotesLabel", "Release notes:"); }
QString UpdateWindow::kInstallUpdate() { return text("kInstallUpdate", "Install Update"); }
QString UpdateWindow::kRemindMeLater() { return text("kRemindMeLater", "Remind Me Later"); }
QString UpdateWindow::kSkipThisVersion() { return text("kSkipThisVersion", "Skip This Version"); }
QString UpdateWindow::kCancel() { return text("kCancel", "Cancel"); }

UpdateWindow* UpdateWindow::instance() {
    // Made hidden: Init fills it in and shows it.
    return platform::SingleWindows::get<UpdateWindow>([](UpdateWindow&) {});
}

UpdateWindow* UpdateWindow::find() { return platform::SingleWindows::find<UpdateWindow>(); }

UpdateWindow::UpdateWindow() {
    // Closing deletes the window, so a pointer from instance() must not be kept past that; the
    // transfer's callbacks hold a QPointer for this reason.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(kUpdateWindowTitle());
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setMinimumSize(64, 64);
    setMaximumSize(32000, 32000);
    // The window is still hidden, so Qt holds the resize event back until show() and layOut is not
    // reached while the controls are null.
    resize(600, 400);

    QFont small = font();
    small.setPointSizeF(small.pointSizeF() * 0.9);
    QFont bold = font();
    bold.setBold(true);

    // The raw placeholders stand here only until Init fills them in.
    Info2 = new QLabel(kXIsAvailable(), this);
    Info2->setFont(small);
    Info2->setTextFormat(Qt::PlainText);  // it names the feed's version
    Info2->setWordWrap(true);
    Info2->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    web = new ui::HelpBrowser(this);
    // Has to be set before Init loads the notes address into the view.
    web->setCaFile(kits::NetworkPolicy::standard().caFile);
    InstallButton = makeButton(kInstallUpdate(), this);
    // A plain QWidget does not route Return to its default button as a QDialog does; keyPressEvent
    // takes care of that.
    InstallButton->setDefault(true);
    bar = new QProgressBar(this);
    // CURLProgress delivers whole percents, which fit this range.
    bar->setRange(0, 100);
    bar->setValue(0);
    bar->hide();
    LaterButton = makeButton(kRemindMeLater(), this);
    SkipButton = makeButton(kSkipThisVersion(), this);
    CancelButton = makeButton(kCancel(), this);
    CancelButton->hide();
    ReleaseNotesLabel = new QLabel(kReleaseNotesLabel(), this);
    ReleaseNotesLabel->setFont(small);
    Info1 = new QLabel(kNewUpdateAvailable(), this);
    Info1->setFont(bold);
    Info1->setTextFormat(Qt::PlainText);
    // Cancel stays disabled for the first two seconds of a download; one shot is enough, as
    // InstallButton_Action starts the timer again.
    EnableCancelButtonTimer.setInterval(2000);
    EnableCancelButtonTimer.setSingleShot(true);

    setTabOrder(web, InstallButton);
    setTabOrder(InstallButton, LaterButton);
    setTabOrder(LaterButton, SkipButton);
    setTabOrder(SkipButton, CancelButton);

    connect(InstallButton, &QPushButton::clicked, this, &UpdateWindow::InstallButton_Action);
    connect(LaterButton, &QPushButton::clicked, this, &UpdateWindow::LaterButton_Action);
    connect(SkipButton, &QPushButton::clicked, this, &UpdateWindow::SkipButton_Action);
    connect(CancelButton, &QPushButton::clicked, this, &UpdateWindow::CancelButton_Action);
    connect(&EnableCancelButtonTimer, &QTimer::timeout, this, [this] { CancelButton->setEnabled(true); });

    layOut();
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void UpdateWindow::layOut() {
    // Positions of the 600 x 400 layout, kept to the edges each control is anchored to.
    const int w = width();
    const int h = height();
    // How far the window has grown past the base size. At 800 x 500 these are 200 and 100, so
    // Install starts at x 602, y 460 and ends at 780, still 20 short of the right edge.
    const int right = w - 600;
    const int bottom = h - 400;
    Info1->setGeometry(20, 14, 560 + right, 20);
    Info2->setGeometry(20, 46, 560 + right, 30);
    ReleaseNotesLabel->setGeometry(20, 82, 263 + right, 16);
    web->setGeometry(20, 110, 560 + right, 238 + bottom);
    InstallButton->setGeometry(402 + right, 360 + bottom, 178, 20);
    LaterButton->setGeometry(240 + right, 360 + bottom, 150, 20);
    SkipButton->setGeometry(26 + right, 360 + bottom, 202, 20);
    // The bar and Cancel sit on the button row.
    bar->setGeometry(20, SkipButton->y(), 398 + right, 20);
    // In base coordinates the bar ends at 418 and Cancel starts at 430. Both overlap the three
    // choice buttons, so the two groups must not be visible together.
    CancelButton->setGeometry(430 + right, SkipButton->y(), 150, 20);
}

void UpdateWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layOut();
}

void UpdateWindow::keyPressEvent(QKeyEvent* event) {
    // Return presses the default button, Escape the cancel button of the state shown.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Once the download has begun Install is hidden, and Return is swallowed without effect.
        if (InstallButton->isVisible() && InstallButton->isEnabled()) InstallButton->click();
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        // Escape means Later while the choices are shown, so it also clears the remembered
        // version. During a download it means Cancel, and does nothing until the timer has enabled
        // that button.
        if (LaterButton->isVisible())
            LaterButton->click();
        else if (CancelButton->isVisible() && CancelButton->isEnabled())
            CancelButton->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void UpdateWindow::Init(const QString& version, const QString& notesAddress, const QString& downloadAddress,
                        qint64 length, const QString& checksum, const QString& appname) {
    // instance() may return a window that is already open, so the texts and download fields are
    // set anew and earlier notes are replaced or cleared.
    setWindowTitle(kUpdateWindowTitle());
    DownloadURL = downloadAddress;
    DownloadLength = length;
    DownloadCheckSum = checksum;
    Info1->setText(fillFirst(kNewUpdateAvailable(), QStringLiteral("%"), appname));
    // Filled from the back of the default sentence to the front: an inserted version that happens
    // to contain "%1" then lies behind the real placeholder, and fillFirst still hits the right
    // one.
    QString sentence = fillFirst(kXIsAvailable(), QStringLiteral("%3"), UpdaterEngine::runningVersion());
    sentence = fillFirst(sentence, QStringLiteral("%2"), version);
    Info2->setText(fillFirst(sentence, QStringLiteral("%1"), appname));
    // A release without notes leaves the view empty.
    if (notesAddress.isEmpty())
        web->clear();
    else
        web->LoadURL(QUrl(notesAddress));
    show();
    raise();
    activateWindow();
}

void UpdateWindow::InstallButton_Action() {
    // The choices go before anything can fail, so a message from CURLStartDownload leaves the
    // window in its progress state, with Cancel as the button to close it.
    InstallButton->setEnabled(false);
    InstallButton->hide();
    LaterButton->hide();
    SkipButton->hide();
    bar->show();
    CancelButton->setEnabled(false);
    CancelButton->show();
    EnableCancelButtonTimer.start();
    // Must come before CURLStartDownload, which reads the proxy option from sock.
    UpdaterEngine::SetSocketProxy(sock);
    CURLStartDownload();
}

void UpdateWindow::LaterButton_Action() {
    // Clearing the remembered version is all that separates Later from Skip. Closing by the title
    // bar leaves it alone, as Skip does.
    UpdaterEngine::setLastUpdateVersion(QString());
    close();
}

void UpdateWindow::SkipButton_Action() { close(); }
void UpdateWindow::CancelButton_Action() { close(); }

void UpdateWindow::closeEvent(QCloseEvent* event) {
    platform::SingleWindows::forget(this);  // an offer from now on makes a new window
    // The transfer may still be running and is only flagged here; its later callbacks find the
    // window no longer open.
    if (CURLForDownload) CURLForDownload->Cancel = true;
    QWidget::closeEvent(event);
}

// --- Download ------------------------------------------------------------

void UpdateWindow::failBeforeTransfer(const QString& message) { platform::Dialogs::message(message); }

void UpdateWindow::CURLStartDownload() {
    // An installer is only ever started after its length and checksum
    // matched, so a release that names neither is not fetched at all.
    if (!announcedLengthValid(DownloadLength)) return failBeforeTransfer(kFailedToDownloadFile());
    if (DownloadCheckSum.isEmpty()) return failBeforeTransfer(kFailedToDownloadFile2());

    // The installer goes straight into an unnamed file of the private folder.
    auto installer = std::make_shared<InstallerDraft>(installerFolder());
    if (!installer->usable()) {
        UpdaterEngine::setLastUpdateVersion(QString());
        return failBeforeTransfer(kFailedToWriteUpdater());
    }

    auto transfer = std::make_shared<CurlTransfer>();
    transfer->OptionURL = DownloadURL;
    // Gives writeTranscript its text if the transfer fails.
    transfer->CollectDebugData = true;
    // The callbacks share ownership of the draft, so it lives as long as the transfer can still
    // deliver bytes or finish.
    transfer->BodySink = [installer](const char* data, qint64 bytes) {
        return installer->append(data, bytes);
    };
    // The download stops the moment it outgrows the announced length; it
    // has no overall deadline, only the stall limit.
    transfer->largestBody = DownloadLength;
    transfer->deadlineMs = 0;
    // Becomes null when the window is deleted, which is why the handlers are static and take the
    // window as a pointer that may be null.
    QPointer<UpdateWindow> self(this);
    transfer->Finished = [self, installer](CurlTransfer& done, int result) {
        CURLDownloadFinished(self.data(), done, result, *installer);
    };
    transfer->Progress = [self](CurlTransfer&, qint64 dlTotal, qint64 dlNow) {
        return CURLProgress(self.data(), dlTotal, dlNow);
    };
    transfer->OptionProxy = proxyOption(sock);
    UpdaterEngine::CURLConfigure(*transfer);
    UpdaterEngine::CURLRun(transfer);
    CURLForDownload = transfer;
}

bool UpdateWindow::CURLProgress(UpdateWindow* window, qint64 dlTotal, qint64 dlNow) {
    // A closed window answers true, an open one false whatever the numbers are.
    if (!stillOpen(window)) return true;
    // The announced length stands in while the server has not named one.
    const qint64 total = dlTotal > 0 ? dlTotal : window->DownloadLength;
    // Without a positive total there is nothing to divide by, and the bar stays where it is.
    if (total <= 0) return false;
    const double percent =
        std::clamp(100.0 * static_cast<double>(dlNow) / static_cast<double>(total), 0.0, 100.0);
    // Cut, not rounded, so 99.9 shows as 99 and the bar fills only when the count reaches the
    // total. With no server total, 500000 of an announced 2000000 bytes gives 25.
    window->bar->setValue(static_cast<int>(std::trunc(percent)));
    return false;
}

void UpdateWindow::CURLDownloadFinished(UpdateWindow* window, CurlTransfer& transfer, int result,
                                        InstallerDraft& installer) {
    const bool open = stillOpen(window);
    // The transfer is over, so a later close has nothing left to cancel.
    if (open) window->CURLForDownload.reset();
    const long status = transfer.GetInfoResponseCode();
    // Only an installer's bytes are judged by their count: an error page
    // (any status but 200) is told as the network failure it is.
    const bool installerReply = status == 200;
    // A long 404 page can also outgrow a small announced length; the status test sends it on to
    // the network failure text below.
    if (installerReply && transfer.bodyTooLarge() && open) {
        // More bytes than announced: the length test's answer, without holding them.
        platform::Dialogs::message(kFailedToDownloadFile());
        return;
    }
    if (installerReply && transfer.bodySinkFailed() && open) {
        // The disc refused the bytes: the creation failure's answer.
        UpdaterEngine::setLastUpdateVersion(QString());
        platform::Dialogs::message(kFailedToWriteUpdater());
        return;
    }
    if (result == CURLE_OK && status == 200) {
        // If the window was closed just before the end, a complete download is neither checked nor
        // started.
        if (open) window->SockPageReceived(installer);
        return;
    }
    // Written for a closed window too; the messages below are only for an open one.
    UpdaterEngine::writeTranscript(transfer);
    if (!open) return;
    UpdaterEngine::setLastUpdateVersion(QString());
    const QString message = downloadFailureText(result, status);
    // An empty text means this failure is passed over without a dialog.
    if (!message.isEmpty()) platform::Dialogs::message(message);
}

void UpdateWindow::SockPageReceived(InstallerDraft& installer) {
    // The checks run while the file is still unnamed, so an installer that fails them never gets a
    // path that could be started.
    switch (checkInstaller(installer.size(), installer.md5Hex(), DownloadLength, DownloadCheckSum)) {
        case InstallerVerdict::WrongLength:
            return platform::Dialogs::message(kFailedToDownloadFile());
        case InstallerVerdict::WrongChecksum:
            return platform::Dialogs::message(kFailedToDownloadFile2());
        case InstallerVerdict::Ok:
            break;
    }
    const QString path = installer.place();
    if (path.isEmpty()) {
        UpdaterEngine::setLastUpdateVersion(QString());
        return platform::Dialogs::message(kFailedToWriteUpdater());
    }
    // Zero means started. Any other value is shown in the message and the program keeps running,
    // so quit() is reached only with the installer under way.
    const int error = InstallerLauncher::current().start(path);
    if (error != 0)
        return platform::Dialogs::message(fillFirst(kFailedToLaunchUpdater(), "%", QString::number(error)));
    InstallerLauncher::current().quit();
}

void installFeedUpdaterWindows() {
    // Has to run before the engine makes an offer; the window itself is created, or reused, when
    // one arrives.
    UpdaterEngine::setOfferWindow([](const Offer& offer) {
        UpdateWindow::instance()->Init(offer.version, offer.notesAddress, offer.downloadAddress, offer.length,
                                       offer.checksum, offer.appname);
    });
}

}  // namespace feedupdater
