/*
 * Shows the modal form in which a member describes a crash, a bug or a wish, then uploads the
 * report or saves it as a text file. The entry points build a form on the stack, fill in reason,
 * details and classification, check connectivity and run exec(). A press of the send button, by
 * hand or by the automatic timer, leads to DoSave() or DoSend() as saveWanted() decides, and a
 * failed or refused upload goes on to DoSave(). Exceptions from other threads are kept under a
 * mutex and replayed on the main thread, where widgets have to live.
 */
#include "bugreport/ui/BugReporter.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QSysInfo>
#include <QTabWidget>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <mutex>
#include <optional>

#include "bugreport/CrashHooks.h"
#include "bugreport/ReachabilityVote.h"
#include "bugreport/ReportDetails.h"
#include "bugreport/ReportFile.h"
#include "bugreport/ReportSettings.h"
#include "bugreport/ReportText.h"
#include "bugreport/RuntimeException.h"
#include "bugreport/SharedSettings.h"
#include "core/AppSettings.h"
#include "core/Quorvane_Engine.h"
#include "core/widgets/App.h"
#include "platform/AppLog.h"
#include "platform/DebugLog.h"
#include "platform/Dialogs.h"
#include "platform/EdgeLocks.h"

namespace BugReporter {
namespace {

using platform::LockAllEdges;
using platform::LockBottom;
using platform::LockLeft;
using platform::LockRight;
using platform::LockTop;

// The window size for which the positions in CreateControls() are written; relayout() measures
// growth against it, so the two must change together.
constexpr int kDesignWidth = 600;
constexpr int kDesignHeight = 500;
// Room kept around the form for the window manager's frame, which is not
// known before the form is first shown: a title bar and thin borders.
constexpr QMargins kFrameRoom(8, 40, 8, 8);
// Most of a refused reply that goes to the log.
constexpr qsizetype kLoggedReplyBytes = 4096;

const char* const kUploadFailedTail =
    "Please click OK to save the report to a local file then send it to us manually.";

// The log source, the save chooser and the Alt state are each empty until their setter is called.
// Callers test for that and fall back to engineLog(), chooseSaveFile() or altKeyDown(), since
// calling an empty std::function throws.
std::function<QStringList()>& logSource() {
    static std::function<QStringList()> source;
    return source;
}

std::function<QString(QWidget*, const QString&)>& saveChooser() {
    static std::function<QString(QWidget*, const QString&)> chooser;
    return chooser;
}

std::function<bool()>& altKeyState() {
    static std::function<bool()> state;
    return state;
}

// A QPointer turns null when its form is destroyed, so current() does not return a dangling
// pointer after an entry point has returned.
QPointer<BugReporter>& currentForm() {
    static QPointer<BugReporter> form;
    return form;
}

// An exception raised on another thread, kept until delayedTimer replays
// it on the main thread. Both are guarded by delayedLock.
std::mutex delayedLock;
std::optional<RuntimeException> DelayedException;
QTimer* delayedTimer = nullptr;

bool onMainThread() {
    const QCoreApplication* application = QCoreApplication::instance();
    return application != nullptr && QThread::currentThread() == application->thread();
}

// Without an app or an engine the log is empty, so a report can still be made when the engine does
// not exist yet.
QStringList engineLog() {
    core::App* app = core::App::instance();
    return app != nullptr && app->Engine ? app->Engine->AppLog() : QStringList();
}

// Kept above its parent's window when that stays on top (the form does).
QString chooseSaveFile(QWidget* parent, const QString& proposedName) {
    QFileDialog dialog(parent, QString(), proposedName, QStringLiteral("Text (*.txt)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setWindowFlag(Qt::WindowStaysOnTopHint,
                         parent->window()->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    // Cancelling gives an empty path, which DoSave() takes as the sign to stop. value(0) also
    // gives an empty string should the list be empty.
    if (dialog.exec() != QDialog::Accepted) return {};
    return dialog.selectedFiles().value(0);
}

bool altKeyDown() { return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::AltModifier); }

QPlainTextEdit* textArea(QWidget* parent) {
    auto* area = new QPlainTextEdit(parent);
    // The Tab key moves on to the next control instead of typing a tab character, so the order set
    // in CreateControls() also works from inside a text area.
    area->setTabChangesFocus(true);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    return area;
}

// Labels show texts from outside (a crash message) too: never as rich text.
QLabel* label(QWidget* parent, const QString& text) {
    auto* shown = new QLabel(text, parent);
    shown->setTextFormat(Qt::PlainText);
    return shown;
}

// Counts a box or dialog of the form as open for as long as it lives.
class DialogOpen {
public:
    // A count instead of a flag lets boxes nest, and the destructor lowers it on every way out, so
    // an early return cannot leave the automatic send blocked.
    explicit DialogOpen(int& open) : open_(open) { ++open_; }
    ~DialogOpen() { --open_; }
    DialogOpen(const DialogOpen&) = delete;
    DialogOpen& operator=(const DialogOpen&) = delete;

private:
    int& open_;
};

}  // namespace

// One control's place at the design size. The rectangle is in window coordinates even for a
// control on a tab page, so one anchor calculation serves them all and relayout() converts to page
// coordinates last. The pointers do not own the widgets; their Qt parents do.
struct BugReporter::Placement {
    QWidget* control;
    QWidget* page;  // nullptr: on the window itself
    QRect design;   // in window coordinates at the design size
    int anchors;
};

// ---- Seams

void BugReporter::setLogSource(std::function<QStringList()> source) { logSource() = std::move(source); }

void BugReporter::setSaveChooser(std::function<QString(QWidget*, const QString&)> chooser) {
    saveChooser() = std::move(chooser);
}

void BugReporter::setAltKeyState(std::function<bool()> altDown) { altKeyState() = std::move(altDown); }

BugReporter* BugReporter::current() { return currentForm().data(); }

// ---- Creation

BugReporter::BugReporter() {
    // The order matters: Layout() sets the window size that relayout() reads at the end of
    // CreateControls(), and OpenControls() fills the widgets made there.
    currentForm() = this;
    Layout();
    CreateControls();
    OpenControls();
}

BugReporter::~BugReporter() {
    // An upload still under way ends with the form.
    upload_ = {};
}

void BugReporter::Layout() {
    setWindowTitle(kBugReporterTitle());
    // On top: the form must not open under a window that stays on top (the
    // pinned session timer), of this run or of one that has just crashed.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowStaysOnTopHint);
    setMaximumSize(32000, 32000);
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect placed =
        screen ? formPlacement(screen->availableGeometry()) : QRect(0, 0, kDesignWidth, kDesignHeight);
    // The opening size is also the smallest one, so from here the window can only grow.
    setMinimumSize(placed.size());
    resize(placed.size());
    setSizeGripEnabled(true);
    // A window's position is its frame's: the title bar lands inside too.
    if (screen) move(placed.topLeft());
}

// Centres the form together with its frame room and returns the frame's corner with the size of
// the inside. For 1920 by 1080 at (0, 0) the size stays 600 by 500, the frame is 616 by 548 and
// the corner is (652, 266). For 640 by 480 the height is cut to 432, the frame is 616 by 480 and
// the corner is (12, 0).
QRect BugReporter::formPlacement(const QRect& available) {
    const QSize size = QSize(kDesignWidth, kDesignHeight)
                           .boundedTo(available.size().shrunkBy(kFrameRoom))
                           .expandedTo(QSize(1, 1));
    const QSize frame = size.grownBy(kFrameRoom);
    QPoint topLeft = available.topLeft() + QPoint((available.width() - frame.width()) / 2,
                                                  (available.height() - frame.height()) / 2);
    // Takes effect when even the smallest frame is larger than the available area: the centred
    // offset is then negative, and the outer max brings the corner back to the left and top edges,
    // so that any overflow is at the right and bottom.
    topLeft.setX(
        std::max(available.left(), std::min(topLeft.x(), available.x() + available.width() - frame.width())));
    topLeft.setY(std::max(available.top(),
                          std::min(topLeft.y(), available.y() + available.height() - frame.height())));
    return QRect(topLeft, size);
}

void BugReporter::place(QWidget* control, QWidget* page, int left, int top, int width, int height,
                        int anchors) {
    placements_.push_back({control, page, QRect(left, top, width, height), anchors});
}

void BugReporter::CreateControls() {
    Status_ = label(this, {});
    Status_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont small = Status_->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    Status_->setFont(small);
    place(Status_, nullptr, 20, 460, 346, 20, 0);

    SendButton_ = new QPushButton(kSend(), this);
    // Push buttons in a QDialog are auto-default, so Enter in a line edit would press one. With
    // this off on both buttons, Enter in a details field neither sends nor discards the report.
    SendButton_->setAutoDefault(false);
    SendButton_->setDefault(false);
    place(SendButton_, nullptr, 485, 460, 95, 20, LockRight | LockBottom);
    connect(SendButton_, &QPushButton::clicked, this, [this] { SendButton_Action(); });

    CancelButton_ = new QPushButton(kCancel(), this);
    CancelButton_->setAutoDefault(false);
    place(CancelButton_, nullptr, 378, 460, 95, 20, LockRight | LockBottom);
    connect(CancelButton_, &QPushButton::clicked, this, [this] { CancelButton_Action(); });

    // Polls twice a second so that the button's caption follows the Alt key and HaveInternet
    // without needing key events.
    Timer1_ = new QTimer(this);
    Timer1_->setInterval(500);
    connect(Timer1_, &QTimer::timeout, this, [this] { Timer1_Action(); });
    Timer1_->start();

    AutoSendTimer_ = new QTimer(this);
    // Only a starting value: OpenControls() replaces it with the configured interval before the
    // timer is started.
    AutoSendTimer_->setInterval(1000);
    connect(AutoSendTimer_, &QTimer::timeout, this, [this] { AutoSendTimer_Action(); });

    Tab_ = new QTabWidget(this);
    descriptionPage_ = new QWidget;
    detailsPage_ = new QWidget;
    Tab_->addTab(descriptionPage_, QStringLiteral("Description"));
    Tab_->addTab(detailsPage_, QStringLiteral("Your Details"));
    Tab_->setCurrentIndex(0);
    place(Tab_, nullptr, 20, 14, 560, 434, LockAllEdges);
    // Connected after the pages are added and the first one is chosen, so building the panel does
    // not count as the member changing tabs.
    connect(Tab_, &QTabWidget::currentChanged, this, [this] { Tab_Change(); });
    descriptionPage_->installEventFilter(this);
    detailsPage_->installEventFilter(this);

    QWidget* page = descriptionPage_;
    iDescription_ = textArea(page);
    place(iDescription_, page, 40, 134, 520, 136, LockAllEdges);
    connect(iDescription_, &QPlainTextEdit::textChanged, this, [this] { Tab_Change(); });
    StaticText4_ = label(page, kDescription());
    place(StaticText4_, page, 40, 102, 520, 20, LockLeft | LockTop | LockRight);
    StepLabel_ = label(page, kReproduce());
    place(StepLabel_, page, 40, 282, 520, 20, LockLeft | LockRight | LockBottom);
    iSteps_ = textArea(page);
    place(iSteps_, page, 40, 314, 520, 117, LockLeft | LockRight | LockBottom);
    connect(iSteps_, &QPlainTextEdit::textChanged, this, [this] { Tab_Change(); });
    Reason_ = label(page, QStringLiteral("Reason..."));
    Reason_->setWordWrap(true);
    Reason_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    place(Reason_, page, 40, 55, 520, 35, LockLeft | LockTop | LockRight);

    page = detailsPage_;
    // edit and caption are references to the member pointers, so each call creates a field with
    // its label and stores both in the form.
    auto field = [this, page](QLineEdit*& edit, QLabel*& caption, const QString& text, int fieldTop,
                              int labelTop) {
        edit = new QLineEdit(page);
        place(edit, page, 187, fieldTop, 373, 22, LockLeft | LockTop | LockRight);
        caption = label(page, text);
        place(caption, page, 40, labelTop, 135, 20, LockLeft | LockTop);
    };
    field(iName_, LabelName_, kNameLabel(), 55, 57);
    field(iCompany_, LabelCompany_, kCompanyLabel(), 89, 90);
    field(iEmail_, LabelEmail_, kEmailLabel(), 122, 123);
    field(iComputer_, LabelComputer_, kComputer(), 155, 156);
    field(iProduct_, LabelProduct_, kProduct(), 188, 189);
    iClassification_ = new QComboBox(page);
    place(iClassification_, page, 187, 221, 373, 20, LockLeft | LockTop | LockRight);
    LabelClassification_ = label(page, kClassification());
    place(LabelClassification_, page, 40, 222, 135, 20, LockLeft | LockTop);
    LabelComment_ = label(page, QStringLiteral("Comments:"));
    place(LabelComment_, page, 40, 255, 135, 20, LockLeft | LockTop);
    iComment_ = textArea(page);
    place(iComment_, page, 187, 254, 373, 177, LockAllEdges);

    // Focus moves through each page in the order of its controls.
    setTabOrder(iDescription_, iSteps_);
    QWidget* const details[] = {iName_,    iCompany_,        iEmail_,  iComputer_,
                                iProduct_, iClassification_, iComment_};
    for (size_t i = 1; i < std::size(details); ++i) setTabOrder(details[i - 1], details[i]);
    setTabOrder(CancelButton_, SendButton_);
    // Qt holds back the resize event of a hidden window until it is shown, so the first geometry
    // is set here.
    relayout();
}

// The open handlers of the fields, the tab panel and the window.
void BugReporter::OpenControls() {
    iName_->setText(systemUserName());
    iComputer_->setText(QSysInfo::machineHostName());
    if (core::App::instance() != nullptr) iProduct_->setText(core::App::instance()->LongVersion());
    const SharedSettings& shared = sharedSettings();
    iCompany_->setText(shared.CompanyName);
    iCompany_->setReadOnly(shared.CompanyNameReadOnly);
    iEmail_->setText(shared.EmailAddress);
    iEmail_->setReadOnly(shared.EmailAddressReadonly);
    Tab_->setTabText(0, kTabPanelDescription());
    Tab_->setTabText(1, kTabPanelYourDetails());
    // Started last and as a single shot: a form sends by itself at most once, and not at all if
    // Tab_Change() stops the timer first. The line edits filled above are not connected to
    // Tab_Change().
    AutoSendTimer_->setInterval(ReportSettings::autoSendMs());
    AutoSendTimer_->setSingleShot(true);
    AutoSendTimer_->start();
}

// ---- Layout on resize: each control keeps its distance to the edges it is
// anchored to; one anchored on both opposite edges grows with the window.

void BugReporter::relayout() {
    const QSize design(kDesignWidth, kDesignHeight);
    for (const Placement& p : placements_) {
        // In a window of 700 by 600 the Send button, locked right and bottom, moves from (485,
        // 460) to (585, 560) and keeps its size. The tab panel, locked on all edges, stays at (20,
        // 14) and grows from 560 by 434 to 660 by 534.
        QRect r = platform::lockedGeometry(p.design, p.anchors, design, size());
        // Turns window coordinates into the page's own. If the page's corner lies at (22, 45) in
        // the window, a control meant for (40, 134) gets (18, 89).
        if (p.page != nullptr) r.translate(-p.page->mapTo(this, QPoint(0, 0)));
        p.control->setGeometry(r);
    }
}

void BugReporter::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    relayout();
}

bool BugReporter::eventFilter(QObject* watched, QEvent* event) {
    // A page's place inside the tab panel is known only once the panel has
    // laid it out.
    if ((watched == descriptionPage_ || watched == detailsPage_) &&
        (event->type() == QEvent::Resize || event->type() == QEvent::Move || event->type() == QEvent::Show))
        relayout();
    return QDialog::eventFilter(watched, event);
}

// ---- Entry points

void BugReporter::ShowExceptionReporter(const QString& message, const QStringList& stackLines) {
    BugReporter form;
    releaseMemoryReserve();
    // Without the crash's own backtrace, an exception made here carries this
    // call stack into the details.
    std::optional<RuntimeException> dummy;
    if (stackLines.isEmpty()) dummy = RuntimeException(QStringLiteral("Dummy Exception to get stack trace."));
    // BackTraceLines and ReasonText have to be set before SetDetails(), which reads both while it
    // builds the details block.
    form.BackTraceLines = stackLines;
    form.SetClassificationBugReport();
    form.ReasonText = message;
    form.Reason()->setText(kReasonException() + message);
    form.SetDetails(dummy ? &*dummy : nullptr);
    form.CheckSending();
    form.exec();
}

void BugReporter::showBugReport() {
    BugReporter form;
    form.SetDetails(nullptr);
    form.Reason()->setText(kReasonBugReport());
    form.SetClassificationBugReport();
    form.CheckSending();
    form.exec();
}

void BugReporter::showFeatureRequest() {
    BugReporter form;
    // This text goes into the details and is also posted as the upload's reason field; the Reason
    // label set below is what appears in the report itself.
    form.ReasonText = QStringLiteral("Feature Request");
    form.StaticText4()->setText(kFeatureRequest());
    form.Reason()->setText(kReasonFeature());
    form.SetDetails(nullptr);
    form.SetClassificationFeatureRequest();
    form.DisableSteps();
    form.CheckSending();
    form.exec();
}

// Returns true once the exception is dealt with: on the main thread after the form has closed, on
// another thread as soon as a replay is pending. The other thread does not wait for the form, so
// the exception is copied and UnhandledExceptionTimerAction() later calls this method again with
// the copy.
bool BugReporter::UnhandledException(const RuntimeException& error) {
    // Without an application there is no main thread to show a form on.
    if (QCoreApplication::instance() == nullptr) return false;
    if (!onMainThread()) {
        const std::lock_guard lock(delayedLock);
        DelayedException = error;
        // One replay at a time; a pending one shows the latest exception.
        if (delayedTimer) return true;
        // The timer is made here and handed to the main thread, which runs
        // its single shot.
        auto* timer = new QTimer;
        timer->setSingleShot(true);
        timer->setInterval(0);
        // The timer is its own context object, so the lambda runs in the timer's thread, which
        // after the move is the main one.
        QObject::connect(timer, &QTimer::timeout, timer, [] { UnhandledExceptionTimerAction(); });
        timer->moveToThread(QCoreApplication::instance()->thread());
        delayedTimer = timer;
        // A QTimer may be started only from its own thread, so the start is queued to the main
        // thread's event loop and the form appears when that loop next runs.
        QMetaObject::invokeMethod(timer, qOverload<>(&QTimer::start), Qt::QueuedConnection);
        return true;
    }
    BugReporter form;
    form.SetClassificationBugReport();
    form.Reason()->setText(kReasonException() + GetExceptionName(error) + QStringLiteral(": ") +
                           error.Message);
    form.SetDetails(&error);
    form.CheckSending();
    form.exec();
    return true;
}

// The lock covers only the taking of the exception. UnhandledException() does not return until its
// form closes, and holding the lock that long would block every other thread that has an exception
// to hand over.
void BugReporter::UnhandledExceptionTimerAction() {
    std::optional<RuntimeException> kept;
    {
        const std::lock_guard lock(delayedLock);
        // This runs inside the timer's own timeout signal, so the timer may not be deleted on the
        // spot. Clearing the pointer lets the next exception make a new timer.
        if (delayedTimer) delayedTimer->deleteLater();
        delayedTimer = nullptr;
        // Taken now: an exception raised while its form is open gets a
        // replay of its own.
        kept.swap(DelayedException);
    }
    if (kept) UnhandledException(*kept);
}

// The template looks at the object and not at the pointer's type, and std::runtime_error is
// polymorphic, so a derived exception passed in directly shows its own class name.
QString BugReporter::GetExceptionName(const RuntimeException& error) { return GetObjectClassName(&error); }

// ---- Filling the form

void BugReporter::SetDetails(const RuntimeException* exception) {
    // The details are gathered once, before the form opens, and kept in iDetails. Setting
    // ReasonText or BackTraceLines afterwards does not change them.
    SystemProbe probe;
    const DetailsInput input = gatherDetails(probe, ReasonText, exception, BackTraceLines);
    iDetails = joinDetails(detailsLines(input, [](const QString& line) { platform::debugLog(line); }));
}

void BugReporter::SetClassificationBugReport() {
    // addItems() appends, so an entry point calls just one of the two classification methods, and
    // once per form. The blank first row stays selected until the member picks another, which
    // leaves the classification empty in the report.
    iClassification_->addItems({QString(), kClassificationNotSet(), kClassificationCrash(),
                                kClassificationApplicationFreezed(), kClassificationDataLoss(),
                                kClassificationSecurityProblem(), kClassificationPerformance(),
                                kClassificationUserInterface(), kClassificationUsability(),
                                kClassificationBug(), kClassificationImportantBug()});
    iClassification_->setCurrentIndex(0);
}

void BugReporter::SetClassificationFeatureRequest() {
    // No index is set here because a combo box selects row 0 by itself when it gets its first
    // items; that is again the blank row.
    iClassification_->addItems(
        {QString(), kClassificationWish(), kClassificationFeatureRequest(), kClassificationFeatureOrder()});
}

// Hides the steps and gives their room to the description. The hidden area still counts for
// MakeReport(), so the report shows "n/a" as its steps.
void BugReporter::DisableSteps() {
    StepLabel_->hide();
    iSteps_->hide();
    {
        // Not the member's edit: the automatic send stays armed.
        const QSignalBlocker quiet(iSteps_);
        iSteps_->setPlainText(QStringLiteral("n/a"));
    }
    for (Placement& p : placements_) {
        // The description now ends at 134 + 269 = 403 in the design instead of 134 + 136 = 270.
        // Changing the design rectangle and not the widget keeps the new height through later
        // resizes.
        if (p.control == iDescription_) p.design.setHeight(269);
    }
    relayout();
}

QStringList BugReporter::MakeReport() const {
    // The widgets are read anew on each call, so the report holds whatever was typed up to that
    // moment; only the details date from the form's opening.
    ReportFields fields;
    fields.reason = Reason_->text();
    fields.name = iName_->text();
    fields.company = iCompany_->text();
    fields.email = iEmail_->text();
    fields.computer = iComputer_->text();
    fields.product = iProduct_->text();
    fields.classification =
        iClassification_->currentIndex() >= 0 ? iClassification_->currentText() : QString();
    fields.description = iDescription_->toPlainText();
    fields.steps = iSteps_->toPlainText();
    fields.comment = iComment_->toPlainText();
    fields.details = iDetails;
    // The leading :: makes BugReporter mean the namespace. Without it the name would mean this
    // class, and the call would find this member instead of the free function.
    return ::BugReporter::MakeReport(fields, logSource() ? logSource()() : engineLog());
}

// ---- Connectivity and the button

void BugReporter::CheckSending() {
    // Sets the caption at once, so it is right before Timer1_ ticks for the first time.
    if (connectivityVote(ReportSettings::probeHosts())) {
        HaveInternet = true;
        SendButton_->setText(kSend());
    } else {
        SendButton_->setText(kSave());
    }
}

bool BugReporter::saveWanted() const {
    const bool alt = altKeyState() ? altKeyState()() : altKeyDown();
    // Sending needs both a connection and a released Alt key; holding Alt lets the member save a
    // file although the upload would be possible.
    return alt || !HaveInternet;
}

void BugReporter::Timer1_Action() { SendButton_->setText(saveWanted() ? kSave() : kSend()); }

void BugReporter::SendButton_Action() {
    // A press while the report is on its way would send it twice.
    if (Uploading()) return;
    if (saveWanted()) {
        DoSave();
    } else {
        DoSend();
    }
}

void BugReporter::CancelButton_Action() { reject(); }

void BugReporter::AutoSendTimer_Action() {
    // Under a box or dialog of the form the member could not press Send:
    // they are there, answering it.
    if (SendButton_->isEnabled() && dialogsOpen_ == 0) SendButton_->click();
}

// Editing the description or the steps, or changing the tab, shows that the member is at work, so
// the form no longer sends by itself. The fields on the second page need no connection of their
// own, because reaching them changes the tab first.
void BugReporter::Tab_Change() { AutoSendTimer_->stop(); }

// ---- Upload

void BugReporter::DoSend() {
    // The whole body is made here on the main thread, because the upload runs on another one,
    // where the widgets must not be read.
    const QByteArray body = reportFormBody(joinedReport(MakeReport()), ReasonText);
    upload_ = ReportUpload::start(
        ReportSettings::uploadUrl(), body, this, [this] { sock_Connected(); },
        [this](const UploadOutcome& outcome) {
            // The handle is dropped before the outcome is handled, since the calls below may open
            // boxes or close the form and should not find a finished upload still held.
            upload_ = {};
            if (outcome.kind == UploadOutcome::Kind::Reply) {
                sock_PageReceived(outcome);
            } else {
                sock_Error(outcome);
            }
        });
}

void BugReporter::sock_Connected() { Status_->setText(QStringLiteral("Connected")); }

void BugReporter::sock_PageReceived(const UploadOutcome& outcome) {
    Status_->setText(QStringLiteral("Page Received: ") + QString::number(outcome.status));
    // The body decides, not the status: "OK" closes the form under any status, while a 200 with
    // some other text leads to the box and the save dialog.
    if (outcome.accepted()) {
        accept();
        return;
    }
    platform::AppLog::app(QStringLiteral("Bad response from bug reporting system"));
    platform::AppLog::app(QString::fromUtf8(outcome.body.left(kLoggedReplyBytes)));
    tell(QStringLiteral("Automated reporting system returned an error.\n\n") +
         QLatin1String(kUploadFailedTail));
    DoSave();
}

void BugReporter::sock_Error(const UploadOutcome& outcome) {
    if (outcome.kind == UploadOutcome::Kind::HostNotFound) {
        // From now on saveWanted() is true, so the caption changes at the next tick of Timer1_ and
        // later presses go straight to saving.
        HaveInternet = false;
        tell(kInternetTrouble());
    } else {
        Status_->setText(QStringLiteral("Error: ") + QString::number(outcome.errorCode));
        tell(QStringLiteral("An error was encountered connecting to the automated reporting system.\n\n") +
             QLatin1String(kUploadFailedTail));
    }
    DoSave();
}

// ---- Boxes

void BugReporter::tell(const QString& text) {
    const DialogOpen open(dialogsOpen_);
    platform::Dialogs::message(text, this);
}

// ---- Saving

void BugReporter::DoSave() {
    const QString proposed = QStringLiteral("Report.txt");
    QString path;
    {
        const DialogOpen open(dialogsOpen_);
        path = saveChooser() ? saveChooser()(this, proposed) : chooseSaveFile(this, proposed);
    }
    // The form stays open after a cancelled dialog, and also after a failed write, so what was
    // typed is kept and the member can try again. Only a written file closes it.
    if (path.isEmpty()) return;
    if (!writeReportFile(path, MakeReport())) {
        tell(kFailedToCreateTextFile());
        return;
    }
    QString notice = kFileSaved();
    // Every "%" in the text is replaced by the support address, so the text cannot contain a
    // percent sign of its own.
    notice.replace(QLatin1Char('%'), core::supportEmail());
    tell(notice);
    accept();
}

}  // namespace BugReporter
