/*
 * Builds the update window and presents the updates it offers. instance() makes the window, and
 * ChooseUpdate() then fills the pop-up and selects its first row. From there a change of row
 * drives the display: the old update is disconnected, texts, background and notes are renewed, and
 * the new update is connected so that a picture or notes arriving later renew them again.
 * rowUpdates_ runs parallel to the pop-up's rows and must change together with them. The notes
 * viewers load nothing by themselves; their requests come back here to be allowed, refused or sent
 * to the browser.
 */
#include "updater/ui/TarnUpdateWindow.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryFile>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "core/widgets/MainMenuBar.h"
#include "kits/NetworkPolicy.h"
#include "platform/SingleWindows.h"
#include "updater/ModuleHelpers.h"
#include "updater/TarnLocale.h"
#include "updater/UpdateChecker.h"
#include "updater/UpdateInformation.h"
#include "updater/UpdateInitiater.h"
#include "updater/Versions.h"
#include "updater/ZipShell.h"
#include "updater/ui/TarnNotesView.h"

namespace {

// The control belongs to its parent, which deletes it, so the members that keep these pointers own
// nothing. Positions count from the parent's corner, here that of content_, not of the window.
template <typename Control>
Control* placed(QWidget* window, const char* name, int left, int top, int width, int height) {
    auto* control = new Control(window);
    control->setObjectName(QString::fromLatin1(name));
    control->setGeometry(left, top, width, height);
    return control;
}

QLabel* label(QWidget* window, const char* name, QRect geometry, const QString& text, bool bold, bool small,
              bool multiLine) {
    auto* control =
        placed<QLabel>(window, name, geometry.x(), geometry.y(), geometry.width(), geometry.height());
    control->setText(text);
    control->setWordWrap(multiLine);
    control->setAlignment(Qt::AlignLeft | (multiLine ? Qt::AlignTop : Qt::AlignVCenter));
    // An application name or version that contains markup is shown as it is written, not
    // interpreted.
    control->setTextFormat(Qt::PlainText);
    QFont font = control->font();
    font.setBold(bold);
    if (small) font.setPointSizeF(font.pointSizeF() * 0.85);
    control->setFont(font);
    QPalette palette = control->palette();
    palette.setColor(QPalette::WindowText, Qt::black);
    control->setPalette(palette);
    return control;
}

QPushButton* button(QWidget* window, const char* name, int left, const QString& caption) {
    auto* control = placed<QPushButton>(window, name, left, 555, 150, 20);
    control->setText(caption);
    return control;
}

}  // namespace

TarnUpdateWindow* TarnUpdateWindow::instance() {
    return platform::SingleWindows::get<TarnUpdateWindow>([](TarnUpdateWindow& window) {
        window.show();
        window.Event_Open();
    });
}

TarnUpdateWindow* TarnUpdateWindow::openInstance() {
    return platform::SingleWindows::find<TarnUpdateWindow>();
}

TarnUpdateWindow::TarnUpdateWindow() : QWidget(nullptr) {
    setAttribute(Qt::WA_DeleteOnClose);
    // Layout() comes first because it makes content_, the parent of the controls.
    Layout();
    CreateControls();
    // A program that quits does not close its windows first.
    connect(qApp, &QCoreApplication::aboutToQuit, this, &TarnUpdateWindow::removeWhatIsNotUsed);
}

TarnUpdateWindow::~TarnUpdateWindow() {
    // Releasing a readied installer would install: the window only drops it.
    if (Initiater) Initiater->Cancel();
    // After an ordinary close this returns at once, since cleanedUp_ is set; it does the work for
    // a window deleted without having been closed.
    removeWhatIsNotUsed();
}

void TarnUpdateWindow::Layout() {
    setObjectName(QStringLiteral("TarnUpdateWindow"));
    setWindowTitle(TarnLocale::kWindowTitle());
    // An ordinary window without close, minimise and maximise buttons.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    // The menu bar stands above the 800 x 600 of content the controls are
    // placed in.
    auto* frame = new QVBoxLayout(this);
    frame->setContentsMargins(0, 0, 0, 0);
    frame->setSpacing(0);
    menuBar_ = new QMenuBar(this);
    menuBar_->setObjectName(QStringLiteral("menuBar"));
    // A native menu bar would leave the window for the top of the screen on macOS, while the
    // height set below counts on it standing inside.
    menuBar_->setNativeMenuBar(false);
    menuBar_->addMenu(core::MainMenuBar::instance()->fileMenu());
    menuBar_->addMenu(core::MainMenuBar::instance()->editMenu());
    frame->setMenuBar(menuBar_);
    content_ = new QWidget(this);
    content_->setObjectName(QStringLiteral("content"));
    frame->addWidget(content_);
    setFixedSize(800, 600 + menuBar_->sizeHint().height());
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // Centring uses the window's own size, so it has to follow setFixedSize().
        move(screen->availableGeometry().center() - rect().center());
    }
}

void TarnUpdateWindow::CreateControls() {
    hvNotes = placed<Tarn::TarnNotesView>(content_, "hvNotes", 149, 84, 631, 445);
    btnOK = button(content_, "btnOK", 630, TarnLocale::kInstallButton());
    btnOK->setDefault(true);
    btnCancel = button(content_, "btnCancel", 468, TarnLocale::kRemindMeLaterButton());
    btnSkipVersion = button(content_, "btnSkipVersion", 149, TarnLocale::kSkipVersionButton());
    lblMain = label(content_, "lblMain", {149, 14, 631, 20}, QStringLiteral("Untitled"), true, false, false);
    lblSecondary =
        label(content_, "lblSecondary", {149, 39, 631, 25}, QStringLiteral("Untitled"), false, false, true);
    Label1 =
        label(content_, "Label1", {149, 64, 631, 20}, TarnLocale::kReleaseNotesLabel(), true, true, false);
    lblInstallMessage = label(content_, "lblInstallMessage", {149, 555, 294, 30},
                              TarnLocale::kDownloadingMessage(), false, false, true);
    lblInstallMessage->hide();
    pbProgress = placed<QProgressBar>(content_, "pbProgress", 20, 555, 117, 20);
    pbProgress->setRange(0, 100);
    pbProgress->setValue(0);
    pbProgress->setTextVisible(false);
    pbProgress->hide();
    shZipper = new Tarn::ZipShell(1, this);
    shZipper->setObjectName(QStringLiteral("shZipper"));
    // The unpacked tree's ".DS_Store" files go with the unpacking, off the
    // main thread: a tree of many folders takes a while to walk, and the
    // window must go on answering (and Cancel stop the walk) meanwhile.
    shZipper->SetAfterUnpacking(
        [](const QString& folder, const platform::BackgroundWork::CancelFlag& cancelled) {
            Tarn::DeleteDSStoreRecursive(folder, &cancelled);
        });
    // From -345 and 300 wide, it ends at -45, left of the visible content. It never shows a page:
    // it is there to receive links meant for a new window, which its cancelLoad passes on to the
    // browser.
    hvNewWindow = placed<Tarn::TarnNotesView>(content_, "hvNewWindow", -345, 119, 300, 200);
    hvNewWindow->hide();
    lblVersions =
        label(content_, "lblVersions", {20, 64, 117, 20}, TarnLocale::kVersionsLabel(), true, true, false);
    pumUpdates = placed<QComboBox>(content_, "pumUpdates", 36, 87, 101, 20);
    tmrTimeout = new QTimer(this);
    tmrTimeout->setObjectName(QStringLiteral("tmrTimeout"));
    // Five seconds without progress, not for the whole download: hsSocket_ReceiveProgress() starts
    // the timer anew each time.
    tmrTimeout->setInterval(5000);
    tmrTimeout->setSingleShot(true);
    hsSocket = new Tarn::HTTPSocketAsync(this);
    hsSocket->setObjectName(QStringLiteral("hsSocket"));
    hsSocket->SetLargestReplyBytes(kits::NetworkPolicy::kLargestDownloadBytes);

    // The notes viewer takes Return for a link while it holds a selection:
    // the window sees the key first, so Return always presses btnOK.
    hvNotes->installEventFilter(this);
    hvNotes->setCancelLoad([this](const QUrl& url) { return hvNotes_CancelLoad(url); });
    hvNotes->setNewWindow([this] { return hvNotes_NewWindow(); });
    hvNewWindow->setCancelLoad([this](const QUrl& url) { return hvNewWindow_CancelLoad(url); });
    connect(btnOK, &QPushButton::clicked, this, &TarnUpdateWindow::btnOK_Action);
    connect(btnCancel, &QPushButton::clicked, this, &TarnUpdateWindow::btnCancel_Action);
    connect(btnSkipVersion, &QPushButton::clicked, this, &TarnUpdateWindow::btnSkipVersion_Action);
    connect(shZipper, &Tarn::ZipShell::DecompressCompleted, this,
            &TarnUpdateWindow::shZipper_DecompressCompleted);
    connect(shZipper, &Tarn::ZipShell::Error, this, &TarnUpdateWindow::shZipper_Error);
    connect(shZipper, &Tarn::ZipShell::DecompressProgress, this,
            &TarnUpdateWindow::shZipper_DecompressProgress);
    connect(pumUpdates, &QComboBox::currentIndexChanged, this, &TarnUpdateWindow::pumUpdates_Change);
    connect(tmrTimeout, &QTimer::timeout, this, &TarnUpdateWindow::tmrTimeout_Action);
    connect(hsSocket, &Tarn::HTTPSocketAsync::ReceiveProgress, this,
            &TarnUpdateWindow::hsSocket_ReceiveProgress);
    connect(hsSocket, &Tarn::HTTPSocketAsync::Error, this, &TarnUpdateWindow::hsSocket_Error);
    connect(hsSocket, &Tarn::HTTPSocketAsync::FileReceived, this, &TarnUpdateWindow::hsSocket_FileReceived);
}

// Meant to run once for a window: a second run would swap the two buttons back and make the
// controls and the window taller again.
void TarnUpdateWindow::Event_Open() {
    QTemporaryFile notesBase(QDir::temp().filePath(QStringLiteral("tarn-notes-XXXXXX.html")));
    // The file must outlive this function's QTemporaryFile, as its name serves as the notes' base.
    // It has to be the first entry of DeleteOnClose, because DisplayVersionInfo() takes the entry
    // at 0; removeWhatIsNotUsed() deletes it.
    notesBase.setAutoRemove(false);
    if (notesBase.open()) DeleteOnClose << notesBase.fileName();
    // The install button stands left of the cancel button.
    const int okLeft = btnOK->x();
    // The two exchange places: btnOK goes from 630 to 468, and btnCancel takes the 630 kept in
    // okLeft.
    btnOK->move(btnCancel->x(), btnOK->y());
    btnCancel->move(okLeft, btnCancel->y());
    for (QWidget* control : std::initializer_list<QWidget*>{btnCancel, btnOK, btnSkipVersion, pumUpdates})
        control->resize(control->width(), control->height() + 10);
    // The controls grew downwards, the buttons from 20 to 30 high, and the window grows by the
    // same 10 to keep the space beneath them.
    setFixedSize(width(), height() + 10);
}

QString TarnUpdateWindow::AppName() {
    // The fallback is stored, but an update that brings an empty name clears it through
    // SetAppName(), and it is then fetched again.
    if (mAppName.isEmpty()) mAppName = TarnLocale::kThisApplication();
    return mAppName;
}

void TarnUpdateWindow::ChooseUpdate(std::shared_ptr<Tarn::UpdateChecker> checker,
                                    std::vector<std::shared_ptr<Tarn::UpdateInformation>> updates) {
    Checker = std::move(checker);
    mCurrentStage = ChoosingUpdate;
    // The greater version comes first, so row 0 is the newest; versions that compare equal keep
    // the order they came in.
    std::stable_sort(updates.begin(), updates.end(), [](const auto& a, const auto& b) {
        return Tarn::CompareVersions(a->Version, b->Version) > 0;
    });
    {
        // A combo box selects its first item by itself when one is added, which would run
        // pumUpdates_Change() while rows are still missing. The signals stay blocked until the
        // rows and rowUpdates_ agree, and the index is put back to -1 so that the selection below
        // counts as a change.
        const QSignalBlocker quiet(pumUpdates);
        pumUpdates->clear();
        rowUpdates_ = updates;
        for (const auto& update : updates) pumUpdates->addItem(update->Version);
        pumUpdates->setCurrentIndex(-1);
    }
    // The step from -1 to 0 calls pumUpdates_Change() once, which displays the newest update. With
    // an empty list the index stays at -1 and nothing is displayed.
    pumUpdates->setCurrentIndex(0);
    const bool several = updates.size() > 1;
    lblVersions->setVisible(several);
    pumUpdates->setVisible(several);
}

std::shared_ptr<Tarn::UpdateInformation> TarnUpdateWindow::selectedRowUpdate() const {
    const int row = pumUpdates->currentIndex();
    // No selection gives -1, which must not reach the vector as an index; callers take nullptr as
    // nothing chosen.
    if (row < 0 || row >= int(rowUpdates_.size())) return nullptr;
    return rowUpdates_[size_t(row)];
}

void TarnUpdateWindow::pumUpdates_Change() {
    // The old update is let go before the new one is displayed, and the new one is connected only
    // afterwards, so a signal sent while its picture and notes are being asked for does not start
    // the display over again.
    SetCurrentUpdate(nullptr);
    const auto update = selectedRowUpdate();
    if (!update) {
        // Selecting row 0 calls this method again, and that inner call does the displaying; the
        // outer one must return without touching the update it set.
        if (pumUpdates->count() > 0) pumUpdates->setCurrentIndex(0);
        return;
    }
    DisplayVersionInfo(update);
    SetCurrentUpdate(update);
}

void TarnUpdateWindow::DisplayVersionInfo(const std::shared_ptr<Tarn::UpdateInformation>& update) {
    // Lets the one load that showNotes() asks for below pass hvNotes_CancelLoad(), which clears
    // the flag again.
    Loading = true;
    SetAppName(update->AppName);
    QString secondary;
    // The rows are counted at each display, so once skipping versions has left a single row, the
    // text changes to the one that names the version.
    if (pumUpdates->count() == 1) {
        secondary =
            TarnLocale::kSecondaryNoticeOne().replace(QLatin1String("<<NewVersion>>"), update->Version);
    } else {
        secondary = TarnLocale::kSecondaryNoticeMultiple();
    }
    lblMain->setText(TarnLocale::kMainNotice().replace(QLatin1String("<<AppName>>"), AppName()));
    lblSecondary->setText(secondary.replace(QLatin1String("<<ThisVersion>>"), Tarn::AppVersionString()));
    ChangeBackgroudImage(update);
    // The placeholder for the notes' own address is notesSite(): it decides both what relative
    // references count from and whose pictures load.
    hvNotes->showNotes(update->DisplayReleaseNotes(), DeleteOnClose.value(0), notesSite(*update));
}

// Where the notes' pictures may come from: the site the notes were fetched
// from, or for notes in the update description, the description's site.
QUrl TarnUpdateWindow::notesSite(const Tarn::UpdateInformation& update) const {
    if (!update.ReleaseNotesFromURL().isEmpty()) return QUrl(update.ReleaseNotesAddress());
    // Path and query are dropped, so scheme, host and port remain. Without a checker the address
    // is empty, and the notes then count from the local base file.
    return Checker ? QUrl(Checker->UpdateURL).adjusted(QUrl::RemovePath | QUrl::RemoveQuery) : QUrl();
}

// Each permission serves for one load. When showNotes() asks, Loading is true, so the answer is
// false (go on) and the flag falls; a link clicked afterwards finds it false and is refused.
bool TarnUpdateWindow::hvNotes_CancelLoad(const QUrl&) {
    const bool refused = !Loading;
    Loading = false;
    return refused;
}

bool TarnUpdateWindow::hvNewWindow_CancelLoad(const QUrl& url) {
    // A link for a new window travels from hvNotes through hvNotes_NewWindow() to requestLoad() of
    // the hidden viewer, and so to this method. The answer is true in every case, as the page
    // belongs in the browser.
    Tarn::TarnNotesView::OpenInBrowser(url);
    return true;
}

void TarnUpdateWindow::keyPressEvent(QKeyEvent* event) {
    if (pressButtonForKey(*event)) return;
    QWidget::keyPressEvent(event);
}

bool TarnUpdateWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == hvNotes && event->type() == QEvent::KeyPress &&
        pressButtonForKey(*static_cast<QKeyEvent*>(event)))
        return true;
    return QWidget::eventFilter(watched, event);
}

// A plain window has no default and cancel buttons of its own: Return
// presses btnOK and Escape btnCancel while they can be pressed.
bool TarnUpdateWindow::pressButtonForKey(const QKeyEvent& event) {
    // Enter on the numeric keypad carries KeypadModifier and must count as plain; Shift+Return,
    // for example, is left to the ordinary handling.
    if (event.modifiers() != Qt::NoModifier && event.modifiers() != Qt::KeypadModifier) return false;
    QPushButton* pressed = nullptr;
    if (event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter) pressed = btnOK;
    if (event.key() == Qt::Key_Escape) pressed = btnCancel;
    // During a download btnOK is disabled, so Return is not taken here and goes on to the widget
    // it was meant for.
    if (pressed == nullptr || !pressed->isVisible() || !pressed->isEnabled()) return false;
    pressed->click();
    return true;
}

void TarnUpdateWindow::ChangeBackgroudImage(const std::shared_ptr<Tarn::UpdateInformation>& update) {
    bool halfOpacity = update->UseTransparency;
    QImage picture = update->Image();
    // Picture and transparency are replaced together: the default picture must not be drawn with
    // the setting of an update that has no picture.
    if (picture.isNull() && Checker) {
        picture = Checker->DefaultImage;
        halfOpacity = Checker->DefaultUseTransparency;
    }
    if (!picture.isNull() && halfOpacity) {
        // The picture is drawn at half opacity onto an empty canvas, so an opaque pixel's alpha
        // goes from 255 to about 128. The canvas needs an alpha channel even where the picture has
        // none.
        QImage faded(picture.size(), QImage::Format_ARGB32_Premultiplied);
        faded.fill(Qt::transparent);
        QPainter painter(&faded);
        painter.setOpacity(0.5);
        painter.drawImage(0, 0, picture);
        painter.end();
        picture = faded;
    }
    // With no picture from either source a null image is set, which removes the previous update's
    // background.
    SetBackgroundImage(picture);
}

void TarnUpdateWindow::SetBackgroundImage(const QImage& image) {
    mBackgroundImage = image;
    update();
}

void TarnUpdateWindow::SetCurrentUpdate(std::shared_ptr<Tarn::UpdateInformation> update) {
    // Disconnected while the pointer still names the old update, so that its late picture or notes
    // no longer reach the window. Passing nullptr does just this much.
    if (mCurrentUpdate) disconnect(mCurrentUpdate.get(), nullptr, this, nullptr);
    mCurrentUpdate = std::move(update);
    if (!mCurrentUpdate) return;
    connect(mCurrentUpdate.get(), &Tarn::UpdateInformation::ImageReceived, this,
            &TarnUpdateWindow::CurrentUpdate_ImageReceived);
    connect(mCurrentUpdate.get(), &Tarn::UpdateInformation::ReleaseNotesReceived, this,
            &TarnUpdateWindow::CurrentUpdate_ReleaseNotesReceived);
}

void TarnUpdateWindow::CurrentUpdate_ImageReceived(Tarn::UpdateInformation* sender) {
    if (mCurrentUpdate && sender == mCurrentUpdate.get()) ChangeBackgroudImage(mCurrentUpdate);
}

void TarnUpdateWindow::CurrentUpdate_ReleaseNotesReceived(Tarn::UpdateInformation* sender) {
    // Late notes take the whole display path because it sets Loading; calling showNotes() directly
    // would be refused by hvNotes_CancelLoad().
    if (mCurrentUpdate && sender == mCurrentUpdate.get()) DisplayVersionInfo(mCurrentUpdate);
}

void TarnUpdateWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Stretched to the content area whatever the picture's proportions, leaving the menu bar free.
    // It is painted on the window itself and shows through content_, a plain widget that does not
    // fill its background.
    if (!mBackgroundImage.isNull()) painter.drawImage(content_->geometry(), mBackgroundImage);
    painter.setPen(QPen(Qt::black, 1));
    // hvNotes is placed within content_, while the painter counts from the window's corner, so the
    // menu bar's height has to be added.
    const QRect notes = hvNotes->geometry().translated(content_->pos());
    // The frame runs just outside the viewer, which would cover it otherwise. Notes from 149 and
    // 631 wide fill columns 149 to 779; the rectangle starts at 148 with width 632, and its
    // one-pixel lines fall on 148 and 780.
    painter.drawRect(notes.left() - 1, notes.top() - 1, notes.width() + 1, notes.height() + 1);
}
