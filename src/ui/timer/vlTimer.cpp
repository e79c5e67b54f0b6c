/*
 * Runs the active session's window: a display counting up, the list of members present and nine
 * message buttons. SetSession() supplies the session; from then on one timer updates the display
 * and plays the end sound, while another reloads the members at growing intervals. PlayedSound
 * doubles as the mark that the session has ended, and steers the sound, the reload period and the
 * bot's message. Calls to the service may let other events run, so the code after them checks that
 * the window still exists. Position and size are saved on moves and resizes once opening is
 * complete.
 */
#include "ui/timer/vlTimer.h"

#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <array>
#include <exception>

#include "cloud/Quorvane_API.h"
#include "cloud/RizovSession.h"
#include "core/Quorvane_Engine.h"
#include "core/Resources.h"
#include "core/widgets/App.h"
#include "core/widgets/MainMenuBar.h"
#include "helpers/WindowHelpers.h"
#include "platform/Clock.h"
#include "platform/EdgeLocks.h"
#include "platform/SingleWindows.h"
#include "ui/timer/BotCompanion.h"
#include "ui/timer/EndSound.h"
#include "ui/timer/TimerRules.h"
#include "ui/timer/vlTimerControl.h"

namespace ui {

namespace {

constexpr QSize kDesignSize(600, 387);
constexpr QSize kMinimumSize(300, 140);
// Room between the pin and the first digit of the time.
constexpr int kPinClearance = 6;
constexpr const char* kWindowName = "timer";
constexpr const char* kTickError = "NilObjectException in tTimer.Action";
constexpr const char* kSoundFailure = "The end sound could not be played: ";
constexpr const char* kIndexProperty = "index";

// Position and width in pixels at the design size; the height is 20 for every button.
struct ButtonPlace {
    int left, top, width;
};
// Entry order is message order: message 1 uses entry 0. Gaps within a row are 12 pixels (20 + 112
// + 12 = 144), and both rows end at 580, level with the member list's right edge.
constexpr std::array<ButtonPlace, vlTimer::kMessageCount> kButtonPlaces = {{
    {20, 313, 112},
    {144, 313, 171},
    {327, 313, 69},
    {408, 313, 88},
    {508, 313, 72},
    {20, 349, 123},
    {155, 349, 101},
    {268, 349, 169},
    {449, 349, 131},
}};

// Relative column widths of the member list: 2*, 1*, 4*, 2*.
constexpr std::array<int, 4> kColumnShares = {2, 1, 4, 2};

// Holds the replacement factory for all timer windows. While it is empty, playEndSound() creates a
// MediaEndSound.
vlTimer::EndSoundFactory& endSoundFactory() {
    static vlTimer::EndSoundFactory factory;
    return factory;
}

QLabel* makeLabel(QWidget* parent, const char* name, const QString& text, const QRect& rect) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(rect);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->setStyleSheet(QStringLiteral("color: black;"));
    return label;
}

// The timer is already running on return, so the caller must connect it before control goes back
// to the event loop or ticks could be lost.
QTimer* makeTimer(QObject* parent, const char* name, int periodMs) {
    auto* timer = new QTimer(parent);
    timer->setObjectName(QString::fromLatin1(name));
    timer->setInterval(periodMs);
    timer->start();
    return timer;
}

}  // namespace

vlTimer* vlTimer::instance() { return platform::SingleWindows::get<vlTimer>(); }

vlTimer* vlTimer::find() { return platform::SingleWindows::find<vlTimer>(); }

// Affects windows that have not yet created their sound; one that has keeps it.
void vlTimer::setEndSoundFactory(EndSoundFactory factory) { endSoundFactory() = std::move(factory); }

vlTimer::vlTimer(QWidget* parent) : QMainWindow(parent, Qt::Window) {
    setObjectName(QStringLiteral("vlTimer"));
    setWindowTitle(QStringLiteral("Active Session Timer"));
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    setWindowFlag(Qt::WindowMinimizeButtonHint);
    // The program's menu bar: with the timer in front, File and Edit work.
    core::MainMenuBar::instance()->attachTo(this);
    // A native menu bar sits outside the window and takes no height from it. Otherwise its height
    // is added to every size set and taken off every size read, so this must be known before
    // setContentSize() runs.
    chromeHeight_ = menuBar()->isNativeMenuBar() ? 0 : menuBar()->sizeHint().height();
    content_ = new QWidget(this);
    content_->setObjectName(QStringLiteral("content"));
    content_->setMinimumSize(kMinimumSize);
    setCentralWidget(content_);
    locks_ = new platform::EdgeLocks(this);
    setMaximumSize(32000, 32000);
    setContentSize(kDesignSize);
    // The controls are placed against the design size of the content area.
    content_->resize(kDesignSize);
    createControls();
    Event_Open();
}

QSize vlTimer::contentSize() const { return QSize(width(), height() - chromeHeight_); }

void vlTimer::setContentSize(const QSize& size) { resize(size.width(), size.height() + chromeHeight_); }

vlTimer::~vlTimer() = default;

void vlTimer::createControls() {
    QWidget* w = content_;
    lstMembersHere_ = new QTreeWidget(w);
    lstMembersHere_->setObjectName(QStringLiteral("lstMembersHere"));
    lstMembersHere_->setGeometry(20, 169, 560, 102);
    lstMembersHere_->setColumnCount(4);
    lstMembersHere_->setHeaderLabels({QStringLiteral("Member"), QStringLiteral("Status"),
                                      QStringLiteral("Task"), QStringLiteral("Message")});
    lstMembersHere_->setRootIsDecorated(false);
    lstMembersHere_->setSelectionMode(QAbstractItemView::SingleSelection);
    lstMembersHere_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    lstMembersHere_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Users cannot drag the columns; applyColumnWidths() sets their widths at each resize.
    lstMembersHere_->header()->setSectionResizeMode(QHeaderView::Fixed);
    lstMembersHere_->header()->setStretchLastSection(false);
    locks_->lock(lstMembersHere_, platform::LockAllEdges);

    for (int index = 1; index <= kMessageCount; ++index) {
        const ButtonPlace& place = kButtonPlaces[static_cast<size_t>(index - 1)];
        auto* button = new QPushButton(messageCaption(index), w);
        button->setObjectName(QStringLiteral("btnMessages"));
        // btnMessages_Action() reads the message number back from this property, since all nine
        // buttons share one object name.
        button->setProperty(kIndexProperty, index);
        button->setGeometry(place.left, place.top, place.width, 20);
        connect(button, &QPushButton::clicked, this, [this, button] { btnMessages_Action(button); });
        btnMessages_[index - 1] = button;
        locks_->lock(button, platform::LockLeft | platform::LockBottom);
        if (index == 1) {
            Label1_ = makeLabel(w, "Label1", QStringLiteral("Send a message to the other members:"),
                                QRect(20, 283, 282, 20));
            locks_->lock(Label1_, platform::LockLeft | platform::LockBottom);
        }
    }

    tTimer_ = makeTimer(this, "tTimer", kTickMs);
    connect(tTimer_, &QTimer::timeout, this, &vlTimer::tTimer_Action);

    lblMembersHere_ =
        makeLabel(w, "lblMembersHere", QStringLiteral("Members here:"), QRect(20, 137, 282, 20));
    locks_->lock(lblMembersHere_, platform::LockLeft | platform::LockTop);

    tMemberDetails_ = makeTimer(this, "tMemberDetails", kFirstReloadMs);
    connect(tMemberDetails_, &QTimer::timeout, this, [this] { tMemberDetails_Action(tMemberDetails_); });

    vlTimerControl1_ = new vlTimerControl(w);
    vlTimerControl1_->setObjectName(QStringLiteral("vlTimerControl1"));
    vlTimerControl1_->setGeometry(20, 20, 560, 105);
    // The tooltip carries the design tag, which the loop at the end of this method reads. Tag 1
    // exempts a control from hiding in ShowHideControls().
    vlTimerControl1_->setToolTip(QStringLiteral("1"));
    locks_->lock(vlTimerControl1_, platform::LockLeft | platform::LockTop | platform::LockRight);

    btnOnTop_ = new QToolButton(w);
    btnOnTop_->setObjectName(QStringLiteral("btnOnTop"));
    btnOnTop_->setGeometry(25, 25, 22, 20);
    btnOnTop_->setCheckable(true);
    btnOnTop_->setChecked(false);
    btnOnTop_->setFocusPolicy(Qt::NoFocus);
    btnOnTop_->setToolTip(QStringLiteral("1"));
    if (const auto picture = core::pin()) btnOnTop_->setIcon(QIcon(QPixmap::fromImage(*picture)));
    connect(btnOnTop_, &QToolButton::clicked, this, &vlTimer::btnOnTop_Action);
    locks_->lock(btnOnTop_, platform::LockLeft | platform::LockTop);

    // The pin sits on the display's top left corner: the time starts to the
    // right of it, so the pin never covers the first digit.
    const int pinRight = btnOnTop_->geometry().right() + 1;
    // At the design position the pin ends at 25 + 22 = 47 and the display starts at 20, so the
    // indent is 47 - 20 + 6 = 33 pixels.
    vlTimerControl1_->lblTimer()->setIndent(pinRight - vlTimerControl1_->x() + kPinClearance);
    btnOnTop_->raise();

    // Read the design tags once, so the numbers never show as tooltips.
    for (QWidget* control : w->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) modShared::Tag(control);

    setTabOrder(lstMembersHere_, btnMessages_[0]);
    for (int i = 1; i < kMessageCount; ++i) setTabOrder(btnMessages_[i - 1], btnMessages_[i]);
}

QPushButton* vlTimer::btnMessages(int index) const {
    // Message numbers start at 1 while the array starts at 0; anything outside 1 to 9 gives
    // nullptr.
    if (index < 1 || index > kMessageCount) return nullptr;
    return btnMessages_[index - 1];
}

void vlTimer::Event_Open() {
    vlTimerControl1_->lblTimer()->setFont(QFont(QStringLiteral("Courier"), 80));
    tTimer_->start();
    modShared::FixupButtons(this);
    locks_->relockAll();
    PlayedSound = false;

    core::Quorvane_Engine* theEngine = core::App::engine();
    const bool onTop = theEngine && theEngine->GetTimerWindowOnTop();
    btnOnTop_->setChecked(onTop);
    modShared::SetWindowOnTop(this, onTop);

    qint64 left = 0, top = 0, width = 0, height = 0, fifth = 0;
    if (theEngine) theEngine->GetWindowPos(QString::fromLatin1(kWindowName), left, top, width, height, fifth);
    // A zero in any of the four values, as when there is no engine, leaves the design size and
    // default position in place.
    if (left != 0 && top != 0 && width != 0 && height != 0) {
        move(static_cast<int>(left), static_cast<int>(top));
        setContentSize(QSize(static_cast<int>(width), static_cast<int>(height)));
        // The locks are applied before ShowHideControls() below, which decides by the controls'
        // current positions.
        locks_->apply(content_);
    }
    ShowHideControls();
    // Set last: until now the move and resize handlers neither save the position nor hide
    // controls, so restoring a position does not write it back half done.
    opened_ = true;
}

void vlTimer::Show() {
    show();
    raise();
    activateWindow();
}

void vlTimer::SetSession(std::shared_ptr<cloud::RizovSession> session, bool botsEnabled) {
    // A null session is ignored and the current one goes on unchanged.
    if (!session) return;
    PlayedSound = false;
    ActiveSession = std::move(session);
    if (core::Quorvane_Engine* theEngine = core::App::engine())
        theEngine->SetNotifiedSession(ActiveSession->Date, ActiveSession->Time, 2);
    // Without a valid start the end stays invalid too, and evaluateTick() reports Failed instead
    // of counting from nothing.
    EndDateTime = ActiveSession->DateTime.isValid() ? sessionEnd(ActiveSession->DateTime) : QDateTime();
    BotsEnabled = botsEnabled;
    // A new session counts every second and backs off its reloads from the
    // start again, even in a window that has already finished one.
    tTimer_->setInterval(kTickMs);
    tMemberDetails_->setInterval(kFirstReloadMs);
    endSoundFailureLogged_ = false;
    // Reads the members right away; the timer's first reload is ten seconds off.
    RefreshDetails();
}

void vlTimer::tTimer_Action() {
    const QDateTime start = ActiveSession ? ActiveSession->DateTime : QDateTime();
    const TickOutcome outcome =
        evaluateTick(ActiveSession != nullptr, start, EndDateTime, platform::Clock::now());
    switch (outcome.kind) {
        case TickOutcome::Kind::Idle:
            return;
        case TickOutcome::Kind::Failed:
            if (core::Quorvane_Engine* theEngine = core::App::engine())
                theEngine->Log(QStringLiteral("APP"), QString::fromLatin1(kTickError), false);
            return;
        case TickOutcome::Kind::Counting:
            vlTimerControl1_->lblTimer()->setText(outcome.text);
            // As long as the session counts, the sound stays armed for the end, and the other
            // users of the flag see a running session.
            PlayedSound = false;
            return;
        case TickOutcome::Kind::Ended:
            vlTimerControl1_->lblTimer()->setText(outcome.text);
            // Later ticks after the end rewrite the text and stop here, so the sound starts once
            // per session.
            if (PlayedSound) return;
            // Marked before playing: a sound that fails must not be retried every second.
            PlayedSound = true;
            // Nothing is left to count, so ticks drop from one a second to one every ten seconds.
            tTimer_->setInterval(kTickAfterEndMs);
            playEndSound();
            return;
    }
}

void vlTimer::playEndSound() {
    // A sound that cannot play is no error of the session: it is logged once
    // in plain words, and nothing escapes the tick.
    try {
        // Created at the first session end and kept for later sessions in this window, so the
        // failure signal is connected just once.
        if (!endSound_) {
            endSound_ = endSoundFactory() ? endSoundFactory()() : std::make_unique<MediaEndSound>();
            if (!endSound_) return endSoundFailed(QStringLiteral("no sound player"));
            connect(endSound_.get(), &EndSound::failed, this,
                    [this](const QString& reason) { endSoundFailed(reason); });
        }
        if (!endSound_->play()) endSoundFailed(endSound_->problem());
    } catch (const std::exception& error) {
        endSoundFailed(QString::fromUtf8(error.what()));
    } catch (...) {
        endSoundFailed(QStringLiteral("an unknown error"));
    }
}

void vlTimer::endSoundFailed(const QString& reason) {
    // One log line per session: play() may fail at once or report through the signal later, and
    // the first report is the one kept. SetSession() clears the flag.
    if (endSoundFailureLogged_) return;
    endSoundFailureLogged_ = true;
    if (core::Quorvane_Engine* theEngine = core::App::engine())
        theEngine->Log(QStringLiteral("APP"), QString::fromLatin1(kSoundFailure) + reason, false);
}

void vlTimer::tMemberDetails_Action(QTimer* timer) {
    if (timer) {
        // The first reload comes after 10 s and sets the next to 20 s, then 30 s, up to 60 s. Once
        // the session has ended, the period stays as it is.
        const int period = nextReloadPeriod(timer->interval(), PlayedSound);
        if (period != timer->interval()) timer->setInterval(period);
    }
    RefreshDetails();
}

void vlTimer::RefreshDetails() {
    core::Quorvane_Engine* theEngine = core::App::engine();
    // refreshing_ turns away a reload that a timer starts while an earlier fetch is still waiting;
    // without it the fetches would nest.
    if (!ActiveSession || !theEngine || !theEngine->API || refreshing_) return;
    // Signed out: the service would refuse the read with a box at every reload.
    if (theEngine->GetUserIdToken().isEmpty()) return;
    // The fetch blocks and may show a box, during which the timers keep
    // firing and the member may close the window.
    refreshing_ = true;
    // Becomes null if the window is destroyed during the fetch.
    QPointer<vlTimer> self(this);
    // A copy of the shared pointer keeps this session alive even if SetSession() replaces
    // ActiveSession during the call.
    const std::shared_ptr<cloud::RizovSession> session = ActiveSession;
    auto details = theEngine->API->GetSessionDetails(session->Date, session->Time);
    // Must come before any member is touched, refreshing_ included, because the object may be
    // gone.
    if (!self) return;
    refreshing_ = false;
    // A null result replaces the old details too; memberRows() gives no rows for it, so the list
    // goes empty.
    SessionDetails = std::move(details);
    RenderDetails();
}

void vlTimer::RenderDetails() {
    ZoHelper::Clear(lstMembersHere_);
    core::Quorvane_Engine* theEngine = core::App::engine();
    const cloud::RizovSessionDetails* botDetails = theEngine ? theEngine->BotDetails.get() : nullptr;
    static const RandomDraw draw = systemRandomDraw();
    // The bot is shared by the whole run, so clearing and refilling the list here does not change
    // who it is.
    const std::vector<MemberRow> rows = memberRows(SessionDetails.get(), ActiveSession.get(), BotsEnabled,
                                                   botDetails, PlayedSound, BotCompanion::shared(), draw);
    // Each item is created with the list as its parent, which then owns and deletes it.
    for (const MemberRow& row : rows)
        new QTreeWidgetItem(lstMembersHere_, {row.Member, row.Status, row.Task, row.Message});
}

void vlTimer::btnMessages_Action(QPushButton* button) {
    // A null button or a missing property gives 0, which the range check below rejects.
    const int index = button ? button->property(kIndexProperty).toInt() : 0;
    core::Quorvane_Engine* theEngine = core::App::engine();
    if (!ActiveSession || index < 1 || index > kMessageCount || !theEngine || !theEngine->API) return;

    QPointer<vlTimer> self(this);
    const std::shared_ptr<cloud::RizovSession> session = ActiveSession;
    const bool sent = theEngine->API->SendMessage(session->Date, session->Time, index);
    // The window may have been destroyed during the send, as in RefreshDetails().
    if (!self) return;
    // Only a message the service accepted shows as sent.
    if (sent && SessionDetails) markSentMessage(*SessionDetails, theEngine->GetUserName(), index);
    RenderDetails();
}

void vlTimer::btnOnTop_Action() {
    // A checkable button has already changed its state when clicked fires, so this is the new
    // choice; it is stored for the next opening and applied to this window.
    const bool onTop = btnOnTop_->isChecked();
    if (core::Quorvane_Engine* theEngine = core::App::engine()) theEngine->SetTimerWindowOnTop(onTop);
    modShared::SetWindowOnTop(this, onTop);
}

void vlTimer::ShowHideControls() {
    const int displayBottom = vlTimerControl1_->y() + vlTimerControl1_->height();
    for (QWidget* control : content_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // The display and the pin carry tag 1 and keep their visibility at any size.
        if (modShared::Tag(control).toInt() == 1) continue;
        // Hides whatever would overlap the display in a low window. At the design layout the limit
        // is 20 + 105 = 125: a control at 125 shows, one at 124 does not.
        control->setVisible(control->y() >= displayBottom);
    }
    // Comes after the loop to override its choice for this label, which has no use above a list
    // without height.
    lblMembersHere_->setVisible(lstMembersHere_->height() > 0);
}

void vlTimer::applyColumnWidths() {
    // The frame takes its width on both sides; max() keeps a very narrow list from giving negative
    // widths.
    const int total = std::max(0, lstMembersHere_->width() - 2 * lstMembersHere_->frameWidth());
    int shares = 0;
    for (int share : kColumnShares) shares += share;
    // The shares add up to 9. With 558 pixels to divide, the columns get 124, 62, 248 and 124;
    // division rounds down, so together they do not exceed the total.
    for (int column = 0; column < static_cast<int>(kColumnShares.size()); ++column)
        lstMembersHere_->setColumnWidth(column, total * kColumnShares[static_cast<size_t>(column)] / shares);
}

void vlTimer::closeEvent(QCloseEvent* event) {
    // Nothing more is read for a window on its way out.
    tTimer_->stop();
    tMemberDetails_->stop();
    QMainWindow::closeEvent(event);
}

void vlTimer::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    Event_Moved();
}

void vlTimer::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    applyColumnWidths();
    // Controls are shown or hidden before the new size is saved.
    Event_Resizing();
    Event_Resized();
}

void vlTimer::Event_Moved() {
    // Skips the moves made while opening and those of a hidden window, so the stored position is
    // one the user has seen.
    if (!opened_ || !isVisible()) return;
    // Saves the content size without the menu bar, matching setContentSize() in Event_Open();
    // saving the full height would make the window grow by the bar at each opening.
    if (core::Quorvane_Engine* theEngine = core::App::engine())
        theEngine->SetWindowPos(QString::fromLatin1(kWindowName), x(), y(), contentSize().width(),
                                contentSize().height(), 0);
}

void vlTimer::Event_Resized() { Event_Moved(); }

void vlTimer::Event_Resizing() {
    if (opened_) ShowHideControls();
}

}  // namespace ui
