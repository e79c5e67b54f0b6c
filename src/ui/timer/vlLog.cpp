/*
 * Shows the engine's log in a read-only text box and lets the user type lines into it. A timer,
 * window activation and the Return key lead to RenderLog(), which asks LogViewSync what changed
 * and then rebuilds the text, appends to it or leaves it alone. Opening and closing tell the
 * engine whether the window counts as foreground, and closed_ keeps the closing notice to one per
 * window. The support banner has a flag shared by the whole run, separate from any window.
 */
#include "ui/timer/vlLog.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>
#include <climits>

#include "analytics/LogToAnalytics.h"
#include "core/AppSettings.h"
#include "core/Quorvane_Engine.h"
#include "core/widgets/App.h"
#include "platform/EdgeLocks.h"
#include "platform/SingleWindows.h"
#include "ui/timer/LogBanner.h"
#include "ui/timer/LogTextFill.h"

namespace ui {

namespace {

constexpr QSize kDesignSize(504, 644);
constexpr int kRefreshMs = 10000;
constexpr const char* kWindowName = "vlLog";

// The flag lives in a function-local static, so it outlasts each window: a second log window in
// the same run does not write the banner again.
bool& bannerFlag() {
    static bool written = false;
    return written;
}

}  // namespace

vlLog* vlLog::instance() { return platform::SingleWindows::get<vlLog>(); }

vlLog* vlLog::find() { return platform::SingleWindows::find<vlLog>(); }

bool vlLog::bannerWritten() { return bannerFlag(); }

void vlLog::resetBannerForTesting() { bannerFlag() = false; }

vlLog::vlLog(QWidget* parent) : QWidget(parent, Qt::Window), locks_(new platform::EdgeLocks(this)) {
    setObjectName(QStringLiteral("vlLog"));
    setWindowTitle(QStringLiteral("Quorvane - Log"));
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    setWindowFlag(Qt::WindowMinimizeButtonHint);
    resize(kDesignSize);
    setMinimumSize(64, 64);
    setMaximumSize(32000, 32000);
    createControls();
    Event_Open();
}

// Covers a window destroyed without an accepted close event. After a normal close, closed_ is
// already set and the call does nothing.
vlLog::~vlLog() { Event_Close(); }

void vlLog::createControls() {
    txtLog_ = new QPlainTextEdit(this);
    txtLog_->setObjectName(QStringLiteral("txtLog"));
    txtLog_->setGeometry(0, 0, 504, 624);
    txtLog_->setReadOnly(true);
    txtLog_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    txtLog_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Long lines wrap at the box's width, which is why the horizontal scroll bar can stay off.
    txtLog_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    txtLog_->setStyleSheet(QStringLiteral("QPlainTextEdit { color: black; background: white; }"));
    locks_->lock(txtLog_, platform::LockAllEdges);

    tRefresh_ = new QTimer(this);
    tRefresh_->setObjectName(QStringLiteral("tRefresh"));
    tRefresh_->setInterval(kRefreshMs);
    connect(tRefresh_, &QTimer::timeout, this, &vlLog::tRefresh_Action);
    tRefresh_->start();

    chkAutoScroll_ = new QCheckBox(QStringLiteral("Auto scroll"), this);
    chkAutoScroll_->setObjectName(QStringLiteral("chkAutoScroll"));
    chkAutoScroll_->setGeometry(336, 624, 100, 20);
    chkAutoScroll_->setChecked(true);
    locks_->lock(chkAutoScroll_, platform::LockRight | platform::LockBottom);

    btnBottom_ = new QPushButton(QStringLiteral("Bottom"), this);
    btnBottom_->setObjectName(QStringLiteral("btnBottom"));
    btnBottom_->setGeometry(424, 624, 80, 20);
    btnBottom_->setAutoDefault(false);
    btnBottom_->setDefault(false);
    connect(btnBottom_, &QPushButton::clicked, this, &vlLog::btnBottom_Action);
    locks_->lock(btnBottom_, platform::LockRight | platform::LockBottom);

    txtCommand_ = new QLineEdit(this);
    txtCommand_->setObjectName(QStringLiteral("txtCommand"));
    txtCommand_->setGeometry(20, 624, 313, 21);
    txtCommand_->setFont(QFont(QStringLiteral("Courier")));
    // Key presses in the field pass through eventFilter() first, which is how Return reaches
    // txtCommand_KeyDown().
    txtCommand_->installEventFilter(this);
    locks_->lock(txtCommand_, platform::LockLeft | platform::LockRight | platform::LockBottom);

    lblPrompt_ = new QLabel(QStringLiteral("."), this);
    lblPrompt_->setObjectName(QStringLiteral("lblPrompt"));
    lblPrompt_->setGeometry(6, 624, 14, 20);
    lblPrompt_->setTextInteractionFlags(Qt::NoTextInteraction);
    lblPrompt_->setFont(QFont(QStringLiteral("Courier"), 14));
    locks_->lock(lblPrompt_, platform::LockLeft | platform::LockTop);

    setTabOrder(txtLog_, chkAutoScroll_);
    setTabOrder(chkAutoScroll_, btnBottom_);
    setTabOrder(btnBottom_, txtCommand_);
}

void vlLog::Event_Open() {
    core::Quorvane_Engine* theEngine = core::App::engine();
    if (!theEngine) return;
    // GA is tested on its own, so an engine without it still gets the foreground notice below.
    if (theEngine->GA) theEngine->GA->AddPageView(QStringLiteral("Log"));
    theEngine->MakeForeground(true, QString::fromLatin1(kWindowName));
}

void vlLog::Event_Activate() { RenderLog(); }

void vlLog::Event_Close() {
    // closeEvent() and the destructor both come here; the first call wins, so MakeForeground(true)
    // from opening is answered by a single MakeForeground(false).
    if (closed_) return;
    closed_ = true;
    if (core::Quorvane_Engine* theEngine = core::App::engine())
        theEngine->MakeForeground(false, QString::fromLatin1(kWindowName));
}

void vlLog::Show() {
    show();
    raise();
    activateWindow();
}

void vlLog::ShowAndScrollToBottom() {
    Show();
    if (!bannerFlag()) {
        // Set first: writing the banner must never come back here.
        bannerFlag() = true;
        if (core::Quorvane_Engine* theEngine = core::App::engine()) {
            for (const QString& line : supportBannerLines(core::supportEmail()))
                theEngine->Log(QStringLiteral("APP"), line, false);
        }
    }
    ScrollToBottom();
}

void vlLog::RenderLog() {
    core::Quorvane_Engine* theEngine = core::App::engine();
    // Without an engine the log counts as empty: a box that showed lines gets a Rebuild step and
    // is cleared.
    const QStringList lines = theEngine ? theEngine->AppLog() : QStringList();
    // update() records the lines as shown before the box has them, so each step it returns must be
    // carried out below; a skipped Append would leave a gap that later refreshes do not fill.
    LogViewSync::Step step = sync_.update(lines);
    switch (step.kind) {
        case LogViewSync::Step::Kind::Unchanged:
            return;  // text, selection and reading position stay untouched
        case LogViewSync::Step::Kind::Rebuild:
            replaceLogText(txtLog_, lines);
            break;
        case LogViewSync::Step::Kind::Append:
            appendLogText(txtLog_, lines, step.firstLine);
            break;
    }
    // Reached after a change of text only, so a quiet refresh does not pull a reader who has
    // scrolled up back to the end.
    if (chkAutoScroll_->isChecked()) setScrollPosition(bottomPosition());
}

void vlLog::ScrollToBottom() { setScrollPosition(bottomPosition()); }

// Lines of the shown text times the window's height: always at or past the
// last line, which the text area clamps to its end.
qint64 vlLog::bottomPosition() const {
    // Widened before multiplying: 100,000 blocks in a window 32,000 pixels high give
    // 3,200,000,000, more than an int holds.
    return static_cast<qint64>(txtLog_->document()->blockCount()) * std::max(1, height());
}

void vlLog::setScrollPosition(qint64 position) {
    QScrollBar* bar = txtLog_->verticalScrollBar();
    // Cut to INT_MAX before the cast, since a larger value could turn negative and scroll to the
    // top. The scroll bar then limits the value to its own range.
    bar->setValue(static_cast<int>(std::min<qint64>(position, INT_MAX)));
}

void vlLog::tRefresh_Action() { RenderLog(); }

void vlLog::btnBottom_Action() { ScrollToBottom(); }

bool vlLog::_FileClose_Action() {
    close();
    return true;
}

bool vlLog::txtCommand_KeyDown(const QString& key) {
    if (key == QStringLiteral("\r")) {
        // The text is read before clear() empties the field below. An empty field still logs a
        // line holding the ". " prefix.
        if (core::Quorvane_Engine* theEngine = core::App::engine())
            theEngine->Log(QStringLiteral("APP"), QStringLiteral(". ") + txtCommand_->text(), false);
        // Shows the echoed line at once instead of up to ten seconds later at the next refresh.
        RenderLog();
        txtCommand_->clear();
    }
    return false;
}

bool vlLog::event(QEvent* event) {
    // Brings the text up to date whenever the window becomes active, then lets the base class
    // handle the event as usual.
    if (event->type() == QEvent::WindowActivate) Event_Activate();
    return QWidget::event(event);
}

void vlLog::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    // The base handler runs first because it settles whether the event is accepted; a refused
    // close must leave the window registered as foreground.
    if (event->isAccepted()) Event_Close();
}

bool vlLog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == txtCommand_ && event->type() == QEvent::KeyPress) {
        const auto* keyEvent = static_cast<QKeyEvent*>(event);
        // The main Return key and the keypad's Enter have different key codes; both become "\r",
        // the one value txtCommand_KeyDown() acts on.
        const bool isReturn = keyEvent->key() == Qt::Key_Return || keyEvent->key() == Qt::Key_Enter;
        return txtCommand_KeyDown(isReturn ? QStringLiteral("\r") : keyEvent->text());
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace ui
