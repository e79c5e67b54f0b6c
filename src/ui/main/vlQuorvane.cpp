/*
 * Runs the main window: the account row, the booking form, the public and own session lists, the
 * help panel and the offline notice. The constructor builds the controls; instance() then fills
 * them, runs Event_Open and shows the window. Handlers call the engine's API and afterwards reload
 * the lists from it, so the screen follows the engine's state. The shared reloads_ guard decides
 * whether a reload may run, and the action handlers open a Scope on it to cover their whole
 * action. Window sizes are stored without the menu bar, whose height is held in chromeHeight_.
 */
#include "ui/main/vlQuorvane.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <algorithm>
#include <optional>
#include <utility>

#include "analytics/LogToAnalytics.h"
#include "cloud/Quorvane_API.h"
#include "cloud/ReplyValues.h"
#include "core/AppSettings.h"
#include "core/EngineWindows.h"
#include "core/Quorvane_Engine.h"
#include "core/widgets/App.h"
#include "core/widgets/MainMenuBar.h"
#include "helpers/WindowHelpers.h"
#include "kits/ServiceSettings.h"
#include "platform/AppLog.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/EdgeLocks.h"
#include "platform/SingleWindows.h"
#include "ui/main/AccountRow.h"
#include "ui/main/BookingChoices.h"
#include "ui/main/HelpAddress.h"
#include "ui/main/KeyField.h"
#include "ui/main/OfflineOverlay.h"
#include "ui/main/SessionRows.h"
#include "ui/main/TabPanel.h"
#include "ui/main/WindowPlacement.h"
#include "ui/main/vlLogin.h"
#include "ui/main/vlRegister.h"
#include "ui/widgets/HelpBrowser.h"
#include "ui/widgets/PageAddress.h"

using namespace mainwindow;
using platform::EdgeLocks;
using platform::LockBottom;
using platform::LockLeft;
using platform::LockRight;
using platform::LockTop;

namespace ui {
namespace {

// These sizes are for the content area alone; chromeHeight_ is added wherever one of the heights
// is turned into a window height.
constexpr int kDesignWidth = 840;
constexpr int kDesignHeight = 532;
constexpr int kMinimumWidth = 485;
constexpr int kMinimumHeight = 450;
constexpr int kHelpShownWidth = 840;
constexpr int kHelpHiddenWidth = 480;
constexpr int kOfflineCheckMs = 5000;
constexpr int kHelpUpdateMs = 3600000;
const char* const kWindowName = "main";
const char* const kClassName = "vlQuorvane";

// Tells a failed read from one that merely found nothing. It looks at the status the API holds at
// this moment, so ask it directly after the call in question.
bool lastCallFailed(core::Quorvane_Engine& engine) {
    return engine.API->LastStatus() != cloud::CallStatus::Ok;
}

}  // namespace

// ---- Instance

vlQuorvane* vlQuorvane::instance() {
    // The order matters: the control handlers fill the date box that Event_Open needs for the
    // public list, and opened_ is set last so that Event_Moved saves nothing for moves that happen
    // while the window is still being opened.
    return platform::SingleWindows::get<vlQuorvane>([](vlQuorvane& window) {
        window.runControlOpenHandlers();
        window.Event_Open();
        window.show();
        window.opened_ = true;
    });
}

vlQuorvane* vlQuorvane::find() { return platform::SingleWindows::find<vlQuorvane>(); }

vlQuorvane::vlQuorvane() : QMainWindow(nullptr) {
    setObjectName(QString::fromLatin1(kClassName));
    // Must exist before CreateControls, because place() registers each control's locks with it;
    // Layout likewise goes first, as it creates the content area that the controls are put on.
    locks_ = new EdgeLocks(this);
    Layout();
    CreateControls();
}

vlQuorvane::~vlQuorvane() = default;

void vlQuorvane::Layout() {
    core::MainMenuBar::instance()->attachTo(this);
    setWindowTitle(QStringLiteral("Quorvane"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
    content_ = new QWidget(this);
    content_->setObjectName(QStringLiteral("content"));
    content_->setMinimumSize(kMinimumWidth, kMinimumHeight);
    setCentralWidget(content_);
    content_->installEventFilter(this);
    // A native menu bar lies outside the window and takes none of its height. Otherwise the bar
    // uses up part of the window, and contentSize and setContentSize convert between the two
    // heights.
    chromeHeight_ = menuBar()->isNativeMenuBar() ? 0 : menuBar()->sizeHint().height();
    setMaximumSize(32000, 32000);
    resize(kDesignWidth, kDesignHeight + chromeHeight_);
    // The controls are placed against the design size of the content area.
    content_->resize(kDesignWidth, kDesignHeight);
    // Design coordinates are measured from the content area's corner. Each container adds its own
    // origin here before its children are placed, since place() reads a missing entry as (0, 0).
    origins_.insert(content_, QPoint(0, 0));
}

QSize vlQuorvane::contentSize() const { return QSize(width(), height() - chromeHeight_); }

void vlQuorvane::setContentSize(const QSize& size) { resize(size.width(), size.height() + chromeHeight_); }

// Takes left and top in content-area coordinates, whatever the parent, and subtracts the parent's
// origin: popDate_ at (171, 84) in grpNew_ at (20, 52) lands at (151, 32) within the group. Zero
// for locks registers no lock, and a negative tabOrder leaves the control out of the tab chain.
template <class Control>
Control* vlQuorvane::place(Control* control, const char* name, QWidget* parent, int left, int top, int width,
                           int height, int locks, int tabOrder) {
    control->setObjectName(QLatin1String(name));
    const QPoint origin = origins_.value(parent);
    control->setGeometry(left - origin.x(), top - origin.y(), width, height);
    if (locks) locks_->lock(control, locks);
    if (tabOrder >= 0) tabOrders_.insert(control, tabOrder);
    return control;
}

void vlQuorvane::CreateControls() {
    _CreateControls0();
    _CreateControls1();
    setTabOrders();
}

void vlQuorvane::_CreateControls0() {
    QWidget* w = content_;
    const int LT = LockLeft | LockTop;

    lblLogin_ = place(new QLabel(QStringLiteral("Not logged in."), w), "lblLogin", w, 20, 20, 219, 20, LT, 2);
    btnRegister_ =
        place(new QPushButton(QStringLiteral("Register"), w), "btnRegister", w, 199, 20, 122, 20, LT, 3);
    connect(btnRegister_, &QPushButton::clicked, this, &vlQuorvane::btnRegister_Action);
    btnLogin_ = place(new QPushButton(QStringLiteral("Login"), w), "btnLogin", w, 333, 20, 80, 20, LT, 4);
    connect(btnLogin_, &QPushButton::clicked, this, &vlQuorvane::btnLogin_Action);

    grpNew_ = place(new QGroupBox(QStringLiteral("Add Session"), w), "grpNew", w, 20, 52, 445, 161, LT, 9);
    origins_.insert(grpNew_, QPoint(20, 52));
    popDate_ = place(new QComboBox(grpNew_), "popDate", grpNew_, 171, 84, 111, 20, LT, 1);
    connect(popDate_, &QComboBox::currentIndexChanged, this, [this] { popDate_Change(); });
    Label3_ = place(new QLabel(QStringLiteral("Join session starting"), grpNew_), "Label3", grpNew_, 33, 85,
                    126, 20, LT, 0);
    Label7_ = place(new QLabel(QStringLiteral("at"), grpNew_), "Label7", grpNew_, 294, 85, 17, 20, LT, 2);
    popTime_ = place(new QComboBox(grpNew_), "popTime", grpNew_, 314, 84, 76, 20, LT, 3);
    popAMPM_ = place(new QComboBox(grpNew_), "popAMPM", grpNew_, 401, 84, 54, 20, LT, 4);
    popAMPM_->addItems({QStringLiteral("AM"), QStringLiteral("PM")});
    popAMPM_->setCurrentIndex(0);
    btnConfirmSession_ = place(new QPushButton(QStringLiteral("Confirm Session"), grpNew_),
                               "btnConfirmSession", grpNew_, 313, 175, 132, 20, LT, 7);
    connect(btnConfirmSession_, &QPushButton::clicked, this, &vlQuorvane::btnConfirmSession_Action);
    txtTask_ = place(new QLineEdit(grpNew_), "txtTask", grpNew_, 33, 141, 422, 22, LT, 6);
    Label4_ = place(new QLabel(QStringLiteral("What are you going to work on? "), grpNew_), "Label4", grpNew_,
                    33, 116, 316, 17, LT, 5);
    Label4_->setWordWrap(true);

    grpList_ = place(new QGroupBox(w), "grpList", w, 20, 225, 445, 287, LT | LockBottom, 11);
    origins_.insert(grpList_, QPoint(20, 225));
    Label6_ = place(
        new QLabel(QStringLiteral("You will be reminded 5 minutes before your scheduled session starts. "
                                  "Select the session and click Join Session to confirm you are working "
                                  "on your task."),
                   grpList_),
        "Label6", grpList_, 29, 447, 428, 65, LockLeft | LockRight | LockBottom, 1);
    Label6_->setWordWrap(true);
    Label6_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    tabSessions_ =
        place(new TabPanel({QStringLiteral("Public Sessions"), QStringLiteral("Your Sessions")}, grpList_),
              "tabSessions", grpList_, 29, 235, 428, 200, LT | LockRight | LockBottom, 0);
    // The window is not shown yet, so the panel's resize event is still to come. Arranging it by
    // hand gives the pages their full 428 by 200 before controls are placed and locked on them.
    tabSessions_->arrange();
    connect(tabSessions_, &TabPanel::currentChanged, this, [this] { tabSessions_Change(); });
    QWidget* publicPage = tabSessions_->page(0);
    QWidget* ownPage = tabSessions_->page(1);
    // Both pages cover the whole panel and so share its origin. A list at y 273 therefore lands at
    // y 38 on its page, which leaves room for the tab bar.
    origins_.insert(publicPage, QPoint(29, 235));
    origins_.insert(ownPage, QPoint(29, 235));

    lstSessions_ =
        place(new QListWidget(ownPage), "lstSessions", ownPage, 38, 273, 410, 119, LT | LockBottom, 0);
    lstPublicSessions_ = place(new QListWidget(publicPage), "lstPublicSessions", publicPage, 38, 273, 410,
                               110, LT | LockBottom, 0);
    connect(lstPublicSessions_, &QListWidget::itemSelectionChanged, this,
            &vlQuorvane::lstPublicSessions_Change);
    for (QListWidget* list : {lstSessions_, lstPublicSessions_}) {
        list->setSelectionMode(QAbstractItemView::SingleSelection);
        list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    }
    Label1_ =
        place(new QLabel(QStringLiteral("Join one of these sessions to work along with other members, or "
                                        "start your own."),
                         publicPage),
              "Label1", publicPage, 38, 385, 410, 43, LockLeft | LockRight | LockBottom, 1);
    Label1_->setWordWrap(true);
    Label1_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    btnCancelSession_ = place(new QPushButton(QStringLiteral("Cancel Session"), ownPage), "btnCancelSession",
                              ownPage, 226, 400, 114, 20, LockRight | LockBottom, 2);
    // The public tab comes up first, and cancelling applies to the member's own sessions;
    // tabSessions_Change enables the button when the other tab is chosen.
    btnCancelSession_->setEnabled(false);
    connect(btnCancelSession_, &QPushButton::clicked, this, &vlQuorvane::btnCancelSession_Action);
    btnJoinSession_ = place(new QPushButton(QStringLiteral("Join Session"), ownPage), "btnJoinSession",
                            ownPage, 352, 400, 90, 20, LockRight | LockBottom, 3);
    connect(btnJoinSession_, &QPushButton::clicked, this, &vlQuorvane::btnJoinSession_Action);
    chkEnableBots_ = place(new QCheckBox(QStringLiteral("Enable bots"), ownPage), "chkEnableBots", ownPage,
                           38, 400, 180, 20, LockLeft | LockBottom, 1);
    chkEnableBots_->setChecked(true);
    chkEnableBots_->setToolTip(
        QStringLiteral("A friendly and encouraging bot will join your session if no one "
                       "else is online when you start."));

    htmlTutorial_ =
        place(new ui::HelpBrowser(w), "htmlTutorial", w, 477, 52, 343, 460, LT | LockRight | LockBottom, 10);
    btnLogout_ = place(new QPushButton(QStringLiteral("Logout"), w), "btnLogout", w, 333, 45, 80, 20, LT, 8);
    // Stays hidden until RefreshLogin has looked at the account and decided which of the account
    // buttons to show.
    btnLogout_->setVisible(false);
    connect(btnLogout_, &QPushButton::clicked, this, &vlQuorvane::btnLogout_Action);
    lblVersion_ = place(new QLabel(QStringLiteral("Version:"), w), "lblVersion", w, 6, 510, 429, 20,
                        LockLeft | LockBottom, 12);
    lblVersion_->installEventFilter(this);
    // Lies above the top edge of the content area, out of sight, but can still take the focus.
    // openHiddenKeyField gives it the focus after a mouse press, and its tilde action shows the
    // log window.
    txtKeys_ = place(new KeyField(w), "txtKeys", w, 565, -93, 80, 22, LT, 1);
    txtKeys_->setAttribute(Qt::WA_MacShowFocusRect, false);
    txtKeys_->setTildeAction([] { core::engineWindows().ShowLogWindow(); });

    // Waits hidden above the top edge of the content area; tOfflineCheck_Action gives it its real
    // geometry before the member sees it. Its origin is recorded all the same, so that the Retry
    // button is placed relative to it, at (78, 53).
    grpSystemOffline_ = place(new QGroupBox(QStringLiteral("System is Offline"), w), "grpSystemOffline", w,
                              229, -131, 218, 103, LT | LockRight | LockBottom, 0);
    grpSystemOffline_->setVisible(false);
    origins_.insert(grpSystemOffline_, QPoint(229, -131));
    btnOfflineRetry_ = place(new QPushButton(QStringLiteral("Retry"), grpSystemOffline_), "btnOfflineRetry",
                             grpSystemOffline_, 307, -78, 80, 20, LT, 0);
    connect(btnOfflineRetry_, &QPushButton::clicked, this, &vlQuorvane::btnOfflineRetry_Action);

    tOfflineCheck_ = new _wrapper_tOfflineCheck(this);
    tOfflineCheck_->setObjectName(QStringLiteral("tOfflineCheck"));
    tOfflineCheck_->setSingleShot(false);
    tOfflineCheck_->setInterval(kOfflineCheckMs);
    connect(tOfflineCheck_, &QTimer::timeout, this, &vlQuorvane::tOfflineCheck_Action);
    tOfflineCheck_->start();

    btnVisitProductPage_ = place(new QPushButton(QStringLiteral("Visit Product Page"), w),
                                 "btnVisitProductPage", w, 608, 20, 132, 20, LockTop | LockRight, 7);
    connect(btnVisitProductPage_, &QPushButton::clicked, this, &vlQuorvane::btnVisitProductPage_Action);
    // Takes turns with btnHideHelp_: this one shows while the help panel is hidden, the other
    // while it is open. saveWindowPos relies on that to know the panel's state.
    btnHelp_ = place(new QPushButton(QStringLiteral(">>"), w), "btnHelp", w, 425, 20, 40, 20, LT, 5);
    btnHelp_->setVisible(false);
    connect(btnHelp_, &QPushButton::clicked, this, &vlQuorvane::btnHelp_Action);
}

void vlQuorvane::_CreateControls1() {
    QWidget* w = content_;
    btnHideHelp_ = place(new QPushButton(QStringLiteral("<< HIde Help"), w), "btnHideHelp", w, 477, 20, 119,
                         20, LockLeft | LockTop, 6);
    connect(btnHideHelp_, &QPushButton::clicked, this, &vlQuorvane::btnHideHelp_Action);
    btnCheckUpdates_ = place(new QPushButton(QStringLiteral("Update"), w), "btnCheckUpdates", w, 752, 20, 68,
                             20, LockTop | LockRight, 13);
    connect(btnCheckUpdates_, &QPushButton::clicked, this, &vlQuorvane::btnCheckUpdates_Action);

    tHelpUpdate_ = new _wrapper_tHelpUpdate(this);
    tHelpUpdate_->setObjectName(QStringLiteral("tHelpUpdate"));
    tHelpUpdate_->setSingleShot(false);
    // 3600000 ms is one hour between two refreshes of the help page.
    tHelpUpdate_->setInterval(kHelpUpdateMs);
    connect(tHelpUpdate_, &QTimer::timeout, this, &vlQuorvane::tHelpUpdate_Action);
    tHelpUpdate_->start();
}

void vlQuorvane::setTabOrders() {
    // Each parent's controls in their own order, a container's controls
    // right after the container itself.
    std::function<void(QWidget*, QList<QWidget*>&)> collect = [&](QWidget* parent, QList<QWidget*>& chain) {
        QList<QWidget*> children;
        for (QObject* child : parent->children()) {
            auto* widget = qobject_cast<QWidget*>(child);
            if (widget && tabOrders_.contains(widget)) children.append(widget);
        }
        // Numbers count only among the children of one parent. In the content area the chain
        // starts with grpSystemOffline_ (0), then its btnOfflineRetry_, then txtKeys_ (1) and
        // lblLogin_ (2). Equal numbers would keep the order in which children() lists them.
        std::stable_sort(children.begin(), children.end(), [this](QWidget* a, QWidget* b) {
            return tabOrders_.value(a) < tabOrders_.value(b);
        });
        for (QWidget* child : children) {
            chain.append(child);
            // The pages have no tab number of their own, so the plain walk would pass over them
            // and everything on them. They are visited here by hand, in page order.
            if (child == tabSessions_) {
                for (int i = 0; i < tabSessions_->pageCount(); ++i) collect(tabSessions_->page(i), chain);
            } else {
                collect(child, chain);
            }
        }
    };
    QList<QWidget*> chain;
    collect(content_, chain);
    // Linked from front to back, because each call puts the second widget right after the first,
    // and the next pair builds on that.
    for (qsizetype i = 1; i < chain.size(); ++i) QWidget::setTabOrder(chain[i - 1], chain[i]);
}

void vlQuorvane::runControlOpenHandlers() {
    // While this is set, popDate_Change does not load the public list. It has to be cleared again
    // before the member can use the date box, or a new date would not reload anything.
    openingControls_ = true;
    popDate_Open();
    popTime_Open();
    htmlTutorial_Open();
    btnLogout_Open();
    lblVersion_Open();
    openingControls_ = false;
}

// ---- Window events

void vlQuorvane::Event_Open() {
    core::Quorvane_Engine* e = core::App::engine();
    // One scope spans the whole open step, so the guard sees the own-session read inside
    // RefreshLogin and the public read at the end as one action, and mayReload() can hold the
    // second back after the first has failed.
    ReloadGuard::Scope scope(reloads_);
    if (e && e->GA) e->GA->AddPageView(QStringLiteral("MainWindow"));
    if (e) e->MakeForeground(true, QString::fromLatin1(kClassName));
    RefreshLogin();
    modShared::FixupButtons(this);
    // Done while the window still has its design size and after the buttons have been fixed up and
    // Logout moved; restoreWindowPos resizes the window right after this.
    locks_->relockAll();
    restoreWindowPos();
    RefreshPublicSessions();
}

void vlQuorvane::restoreWindowPos() {
    core::Quorvane_Engine* e = core::App::engine();
    if (!e) return;
    qint64 left = 0, top = 0, width = 0, height = 0, helpHidden = 0;
    e->GetWindowPos(QString::fromLatin1(kWindowName), left, top, width, height, helpHidden);
    // A zero in any of the four counts as nothing stored, and the window then keeps its design
    // size and default place.
    if (left == 0 || top == 0 || width == 0 || height == 0) return;
    QList<QRect> screens;
    for (QScreen* screen : QGuiApplication::screens()) screens.append(screen->availableGeometry());
    // Bounds the stored 64-bit numbers before the cast, which could otherwise cut them to an
    // unrelated int, and keeps later sums far from overflow: 5000000000 becomes 100000.
    const auto clampInt = [](qint64 v) { return static_cast<int>(std::clamp<qint64>(v, -100000, 100000)); };
    // The stored height is that of the content, as saveWindowPos writes it, so the menu bar's
    // height goes back on before screens are compared and comes off again in setContentSize.
    const QRect wanted(clampInt(left), clampInt(top), clampInt(width), clampInt(height) + chromeHeight_);
    const QRect frame = reachableFrame(wanted, QSize(kMinimumWidth, kMinimumHeight + chromeHeight_), screens);
    move(frame.topLeft());
    setContentSize(QSize(frame.width(), frame.height() - chromeHeight_));
    // Clicking runs the same handler as the member would, which swaps the buttons and saves. Each
    // handler also asks for its own fixed width, so of the restored size it is the height that
    // carries over.
    if (helpHidden == 0) {
        btnHelp_->click();
    } else {
        btnHideHelp_->click();
    }
    // A changed top-left corner shows that reachableFrame had to move the frame; a change of size
    // alone does not count. This comes after the click above so that the correction works with the
    // width the help state asked for.
    rescuedFramePending_ = frame.topLeft() != wanted.topLeft();
    keepRescuedFrameOnScreen();
}

// A window brought back from off every screen lies wholly on one: at the
// width the help panel's state gave it, with its menu bar and its frame.
// A window manager frames the window only once it is shown, so the frame
// is known from then on; until the window is shown, the one known is used.
void vlQuorvane::keepRescuedFrameOnScreen() {
    if (!rescuedFramePending_) return;
    const QRect frame = frameGeometry();
    const QRect inner = geometry();
    // The thickness of the window manager's frame on each side, title bar included: outer
    // rectangle against inner one.
    const QMargins margins(inner.left() - frame.left(), inner.top() - frame.top(),
                           frame.right() - inner.right(), frame.bottom() - inner.bottom());
    if (isVisible()) {
        // Shown but not framed yet: the rescue stays pending, and the next move, resize or show
        // event tries again.
        if (margins.isNull()) return;
        // Cleared before the move and resize below, since their events call this method again.
        rescuedFramePending_ = false;
    }
    QList<QRect> screens;
    for (QScreen* screen : QGuiApplication::screens()) screens.append(screen->availableGeometry());
    // wholeFrameOnScreen works on the outer frame, so the minimum is grown by the margins too.
    // Afterwards move() takes the outer corner as it is, while resize() wants the size without the
    // frame: an outer width of 842 with one pixel on each side becomes 840.
    const QSize minimum = QSize(kMinimumWidth, kMinimumHeight + chromeHeight_).grownBy(margins);
    const QRect placed = wholeFrameOnScreen(frame, minimum, screens);
    if (placed == frame) return;
    move(placed.topLeft());
    resize(placed.size().shrunkBy(margins));
    saveWindowPos();
}

void vlQuorvane::Event_Close() {
    // Takes back the foreground claim that Event_Open made under the same class name.
    if (core::Quorvane_Engine* e = core::App::engine())
        e->MakeForeground(false, QString::fromLatin1(kClassName));
}

void vlQuorvane::Event_Activate() {
    if (!reloads_.activationReloads()) return;
    // The first activation follows the open step, which has just loaded
    // both lists and set the date.
    if (std::exchange(firstActivation_, false) && opened_) return;
    ReloadGuard::Scope scope(reloads_);
    // Rebuilds the dates, which puts the selection back on the first row, and ends in
    // popDate_Change, which reloads the public list. That leaves just the own list for the next
    // line.
    UpdateDates();
    RefreshSessions();
}

void vlQuorvane::Event_Moved() {
    if (opened_ && isVisible()) saveWindowPos();
}

bool vlQuorvane::Event_MouseDown() {
    openHiddenKeyField();
    return false;
}

void vlQuorvane::openHiddenKeyField() {
    // A disabled widget cannot take the focus, so enabling comes first.
    txtKeys_->setEnabled(true);
    txtKeys_->setFocus(Qt::MouseFocusReason);
}

void vlQuorvane::saveWindowPos() {
    core::Quorvane_Engine* e = core::App::engine();
    if (!e) return;
    const QSize size = contentSize();
    // x() and y() give the corner with the window frame, which is what move() expects on
    // restoring. isVisibleTo asks whether the button would show if the window did, so the help
    // state is also right while the window is hidden. The last value is 0 for help shown and 1 for
    // hidden, as restoreWindowPos reads it.
    e->SetWindowPos(QString::fromLatin1(kWindowName), x(), y(), size.width(), size.height(),
                    btnHideHelp_->isVisibleTo(this) ? 0 : 1);
}

bool vlQuorvane::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate) {
        Event_Activate();
    } else if (event->type() == QEvent::WindowDeactivate) {
        QWidget* now = QApplication::activeWindow();
        // Losing activation to one of the program's own dialogs differs from the member leaving
        // for another program. The guard is told which it was, and Event_Activate asks it on
        // return whether the lists should be reloaded.
        const bool toOwnModal = QApplication::activeModalWidget() != nullptr || qobject_cast<QDialog*>(now);
        reloads_.noteDeactivated(toOwnModal);
    }
    return QMainWindow::event(event);
}

bool vlQuorvane::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress) {
        if (watched == lblVersion_) lblVersion_MouseDown();
        if (watched == content_) Event_MouseDown();
    }
    // The presses are only observed: the base class gives the result, so the label and the content
    // area still receive them.
    return QMainWindow::eventFilter(watched, event);
}

void vlQuorvane::closeEvent(QCloseEvent* event) {
    Event_Close();
    QMainWindow::closeEvent(event);
}

void vlQuorvane::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    // Goes before Event_Moved, so that a corrected position is the one saved.
    keepRescuedFrameOnScreen();
    Event_Moved();
}

void vlQuorvane::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    keepRescuedFrameOnScreen();
    Event_Resized();
}

void vlQuorvane::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    keepRescuedFrameOnScreen();
}

// ---- Account row

void vlQuorvane::RefreshLogin() {
    core::Quorvane_Engine* e = core::App::engine();
    // Without an engine the row is worked out from an empty token and name. The method ends by
    // reloading the own sessions, so the list changes together with the account shown above it.
    const AccountRow row = e ? accountRow(e->GetUserIdToken(), e->GetUserName()) : accountRow({}, {});
    lblLogin_->setText(row.label);
    grpNew_->setEnabled(row.groupsEnabled);
    grpList_->setEnabled(row.groupsEnabled);
    btnLogout_->setVisible(row.logoutVisible);
    btnLogin_->setVisible(row.loginVisible);
    btnRegister_->setVisible(row.registerVisible);
    btnRegister_->setText(row.registerCaption);
    RefreshSessions();
}

void vlQuorvane::btnLogin_Action() {
    ReloadGuard::Scope scope(reloads_);
    // Returns once the sheet has closed, whether by a login or by Cancel. accountChanged runs in
    // both cases and takes the account from the engine, so no result is needed here.
    vlLogin::instance()->ShowModalWithin(this);
    accountChanged();
}

void vlQuorvane::btnRegister_Action() {
    ReloadGuard::Scope scope(reloads_);
    vlRegister::instance()->ShowModalWithin(this);
    accountChanged();
}

void vlQuorvane::btnLogout_Action() {
    ReloadGuard::Scope scope(reloads_);
    // The session window reloads its members with the account's token;
    // it goes with the account.
    core::engineWindows().CloseTimerWindow();
    if (core::Quorvane_Engine* e = core::App::engine()) {
        // All of these go before accountChanged, because the refreshes look at different ones: the
        // account row at the token and name, the own list at the user ID and the public list at
        // the token.
        e->SetUserID(QString());
        e->SetUsername(QString());
        e->SetUserIdToken(QString());
        e->SetUserRefreshToken(QString());
        e->SessionList()->clear();
    }
    accountChanged();
}

void vlQuorvane::accountChanged() {
    RefreshLogin();
    // The public list is read with the account's token too.
    RefreshPublicSessions();
}

// Lifts Logout from its design y of 45 to the row of Register at y 20. It has the same x as Login,
// 333, so it takes that button's place once the member is signed in.
void vlQuorvane::btnLogout_Open() { btnLogout_->move(btnLogout_->x(), btnRegister_->y()); }

// ---- Booking

void vlQuorvane::popDate_Open() { UpdateDates(); }

void vlQuorvane::UpdateDates() {
    {
        // Clearing, filling and selecting would each emit currentIndexChanged and could load the
        // public list several times over. The signals are blocked inside these braces, and a
        // single popDate_Change follows once they are let through again.
        const QSignalBlocker quiet(popDate_);
        popDate_->clear();
        for (const DateRow& row : dateRows(platform::Clock::now(), QLocale()))
            popDate_->addItem(row.text, row.tag);
        popDate_->setCurrentIndex(0);
    }
    popDate_Change();
}

void vlQuorvane::popDate_Change() {
    if (popDate_->currentIndex() < 0) return;
    // While the controls are being opened the window's own open step loads
    // the public list right after; asking twice would only cost a request.
    if (openingControls_) return;
    RefreshPublicSessions();
}

void vlQuorvane::popTime_Open() {
    const int hourNow = platform::Clock::now().time().hour();
    popTime_->clear();
    int current = -1;
    for (int h = 1; h <= 12; ++h) {
        popTime_->addItem(hourRowText(h), h);
        // Finds the row for the present hour on a 12-hour face: 15 matches h = 3 and gives row 2,
        // 0 matches h = 12 and gives row 11, and 12 gives row 11 as well. The AM or PM box below
        // tells the last two apart.
        if (hourNow == h || hourNow == h + 12 || (hourNow == 0 && h == 12)) current = h - 1;
    }
    popTime_->setCurrentIndex(current);
    popAMPM_->setCurrentIndex(hourNow >= 12 ? 1 : 0);
}

void vlQuorvane::btnConfirmSession_Action() {
    ReloadGuard::Scope scope(reloads_);
    // Each box reports -1 while nothing is chosen, and the values read further down need a real
    // row in all three.
    if (popDate_->currentIndex() < 0 || popTime_->currentIndex() < 0 || popAMPM_->currentIndex() < 0) {
        platform::Dialogs::message(QStringLiteral("Please select a date and time first!"));
        return;
    }
    if (txtTask_->text().trimmed().isEmpty()) {
        platform::Dialogs::message(QStringLiteral("Please enter what you'll be working on first!"));
        return;
    }
    core::Quorvane_Engine* e = core::App::engine();
    if (!e) return;
    const QString date = serviceDateText(popDate_->currentData().toDateTime());
    const int hour24 = toTwentyFourHour(popTime_->currentData().toInt(), popAMPM_->currentIndex() == 1);
    const QString time = serviceTimeText(hour24);
    // Booked, the slot would be taken out of the member's own record at once
    // while its public record kept the member: book nothing instead.
    if (cloud::sessionIsPast(cloud::sessionStart(date, time), platform::Clock::now())) {
        showSessionEnded();
        return;
    }
    const bool booked = e->API->ConfirmSession(date, time, txtTask_->text());
    if (!booked) {
        // Offline, the member has just seen the connection box; the refresh
        // asks all the same, but a second box would only repeat it.
        std::optional<platform::QuietBoxes> quiet;
        // The optional lets the silence start under a condition yet last to the end of the block,
        // so it still covers the refresh on the next line.
        if (e->SystemOffline()) quiet.emplace();
        RefreshPublicSessions();
        return;
    }
    // Counted before RefreshSessions, which empties the list. With 3 rows before and 4 after, the
    // booking has arrived; if the count is still 3 and JustRemovedSession is set, the member is
    // told that the session has ended.
    const int rowsBefore = lstSessions_->count();
    RefreshSessions();
    if (lstSessions_->count() == rowsBefore && e->API->JustRemovedSession) showSessionEnded();
    RefreshPublicSessions();
}

void vlQuorvane::showSessionEnded() {
    platform::Dialogs::message(
        QStringLiteral("Session has already ended!\n\n"
                       "Select a date and time in the future to schedule a session."));
}

// ---- Lists

void vlQuorvane::RefreshSessions() { RefreshSessionsAsking(false); }

void vlQuorvane::RefreshSessionsAsking(bool evenIfOffline) {
    ReloadGuard::Scope scope(reloads_);
    // Emptied even when the reload is held back: stale rows must not stay.
    ZoHelper::Clear(lstSessions_);
    ownRows_.clear();
    if (!reloads_.mayReload() && !evenIfOffline) {
        // A reload is running (we are inside one of its boxes) or has failed
        // in this action already.
        return;
    }
    core::Quorvane_Engine* e = core::App::engine();
    if (!e) return;
    // The plain refresh stops here while offline. The Retry button passes evenIfOffline to get
    // past this check and the guard's, since only a real call can show that the service is back.
    if (e->SystemOffline() && !evenIfOffline) return;
    if (e->GetUserID().isEmpty()) return;
    cloud::SessionListPtr sessions;
    {
        // Marks the reload as running for just as long as the call lasts. A message box shown
        // during the call lets window events through, and a refresh started by one of them then
        // finds mayReload() false.
        ReloadGuard::Running running(reloads_);
        sessions = e->API->GetSessions();
        if (lastCallFailed(*e)) reloads_.markFailed();
    }
    if (!sessions) return;
    sortByStart(*sessions);
    for (const auto& session : *sessions) {
        // A null entry is skipped for the list and for ownRows_ alike, so row n on screen stays
        // ownRows_[n].
        if (!session) continue;
        lstSessions_->addItem(ownRowText(*session));
        ownRows_.push_back(session);
    }
}

void vlQuorvane::RefreshPublicSessions() {
    ReloadGuard::Scope scope(reloads_);
    // Held back, this list keeps its rows, unlike the own list, which is emptied first.
    if (!reloads_.mayReload()) return;
    if (popDate_->currentIndex() < 0) return;
    core::Quorvane_Engine* e = core::App::engine();
    if (!e) return;
    if (e->GetUserIdToken().isEmpty()) {
        // Signed out: the service would refuse the read, so ask nothing.
        ZoHelper::Clear(lstPublicSessions_);
        return;
    }
    // Set across the call and the refill, so that selection changes caused by rebuilding the list
    // do not alter the hour chosen in the booking form.
    Loading = true;
    const QString date = serviceDateText(popDate_->currentData().toDateTime());
    std::optional<cloud::HourDictionary> hours;
    {
        ReloadGuard::Running running(reloads_);
        hours = e->API->GetPublicSessions(date);
        if (!hours) reloads_.markFailed();
    }
    // Emptied after a failed read as well, so rows for an earlier date do not stay on under the
    // new one.
    ZoHelper::Clear(lstPublicSessions_);
    if (hours) {
        for (const auto& [hour, booked] : *hours) {
            (void)booked;
            auto* item = new QListWidgetItem(publicRowText(date, hour));
            // The row's text is for reading only; the hour itself travels with the item, and
            // lstPublicSessions_Change turns it back into a number.
            item->setData(Qt::UserRole, QString::number(hour));
            lstPublicSessions_->addItem(item);
        }
    }
    Loading = false;
}

std::shared_ptr<cloud::RizovSession> vlQuorvane::selectedSession() const {
    const int row = lstSessions_->currentRow();
    // A list can have a current row that is not selected, so both are checked. The shared pointer
    // returned keeps the session alive even if a reload empties ownRows_ while the caller still
    // uses it.
    const bool selected = row >= 0 && lstSessions_->item(row) && lstSessions_->item(row)->isSelected();
    if (!selected || row >= static_cast<int>(ownRows_.size())) return nullptr;
    return ownRows_[static_cast<size_t>(row)];
}

void vlQuorvane::tabSessions_Change() {
    ReloadGuard::Scope scope(reloads_);
    if (tabSessions_->currentIndex() == 0) {
        // Cancelling works on the own list, so the button is off while the public tab is in front.
        // Either way the list that has just come into view is loaded afresh.
        btnCancelSession_->setEnabled(false);
        RefreshPublicSessions();
    } else {
        btnCancelSession_->setEnabled(true);
        RefreshSessions();
    }
}

void vlQuorvane::lstPublicSessions_Change() {
    if (Loading) return;
    const QList<QListWidgetItem*> picked = lstPublicSessions_->selectedItems();
    if (picked.isEmpty()) return;
    const int hour24 = picked.first()->data(Qt::UserRole).toString().toInt();
    // Copies the hour of the picked row into the booking form. An hour of 15 selects PM; popTime_
    // holds 1 to 12 as its data, so the value is brought to the 12-hour form before the lookup. If
    // no row matches, findData gives -1 and the box is left as it was.
    popAMPM_->setCurrentIndex(hour24 < 12 ? 0 : 1);
    const int row = popTime_->findData(toTwelveHour(hour24).hour);
    if (row >= 0) popTime_->setCurrentIndex(row);
}

void vlQuorvane::btnJoinSession_Action() {
    const auto session = selectedSession();
    // session may be null here. The use of it after the switch relies on judgeJoin answering Join
    // only when there is a session.
    switch (judgeJoin(session.get(), platform::Clock::now())) {
        case JoinVerdict::NoSelection:
            platform::Dialogs::message(QStringLiteral("Select a session to join first!"));
            return;
        case JoinVerdict::NotStarted:
            platform::Dialogs::message(QStringLiteral("You can't join a session that hasn't started yet!"));
            return;
        case JoinVerdict::Join:
            break;
    }
    if (core::Quorvane_Engine* e = core::App::engine())
        e->API->JoinSession(session->Date, session->Time, session->ID, chkEnableBots_->isChecked());
}

void vlQuorvane::btnCancelSession_Action() {
    ReloadGuard::Scope scope(reloads_);
    const auto session = selectedSession();
    if (!session) {
        platform::Dialogs::message(QStringLiteral("Select a session to leave first!"));
        return;
    }
    if (!platform::Dialogs::askYesNo(leaveQuestion(*session))) return;
    core::Quorvane_Engine* e = core::App::engine();
    // The list is reloaded only after the service has accepted the leave, so after a failure the
    // row stays and can be tried again.
    if (e && e->API->LeaveSession(session->Date, session->Time, session->ID)) RefreshSessions();
}

// ---- Offline notice

void vlQuorvane::tOfflineCheck_Action() {
    core::Quorvane_Engine* e = core::App::engine();
    if (!e) return;
    if (!e->SystemOffline()) {
        // Runs on every tick of the 5-second timer, and as long as no notice is up an online tick
        // changes nothing.
        if (grpSystemOffline_->isVisibleTo(this)) showOnlineState();
        return;
    }
    grpSystemOffline_->setVisible(true);
    const QSize window = contentSize();
    // Worked out anew on each offline tick, so the notice catches up with a window that has been
    // resized since the last one.
    const QRect overlay = offlineOverlayRect(window, btnRegister_->geometry());
    grpSystemOffline_->setGeometry(overlay);
    const QPoint retry = offlineRetryPosition(window, btnOfflineRetry_->size());
    // The position is measured in the content area, but the button is a child of the notice, so
    // the notice's corner is taken off: (400, 300) in a notice at (20, 52) becomes (380, 248).
    btnOfflineRetry_->move(retry - overlay.topLeft());
    locks_->relock(grpSystemOffline_);
    locks_->relock(btnOfflineRetry_);
    grpSystemOffline_->raise();
    // showOnlineState brings back these same four; a control added to one list has to be added to
    // the other, or it would stay hidden after the connection returns.
    for (QWidget* covered : {static_cast<QWidget*>(grpNew_), static_cast<QWidget*>(grpList_),
                             static_cast<QWidget*>(htmlTutorial_), static_cast<QWidget*>(lstSessions_)})
        covered->setVisible(false);
}

void vlQuorvane::showOnlineState() {
    grpSystemOffline_->setVisible(false);
    for (QWidget* covered : {static_cast<QWidget*>(grpNew_), static_cast<QWidget*>(grpList_),
                             static_cast<QWidget*>(htmlTutorial_), static_cast<QWidget*>(lstSessions_)})
        covered->setVisible(true);
}

void vlQuorvane::btnOfflineRetry_Action() {
    ReloadGuard::Scope scope(reloads_);
    core::Quorvane_Engine* e = core::App::engine();
    if (!e) return;
    // Ask the service even though the flag is set: an answer clears it.
    if (!e->GetUserID().isEmpty()) {
        // A plain RefreshSessions would stop at the offline flag, hence the asking form. Without a
        // user ID there are no own sessions to read, and the public read, which does not look at
        // the flag, is used instead.
        RefreshSessionsAsking(true);
    } else {
        ZoHelper::Clear(lstSessions_);
        ownRows_.clear();
        RefreshPublicSessions();
    }
    // The flag is read again after the call; if it is still set, the notice stays and the timer
    // goes on watching.
    if (!e->SystemOffline()) showOnlineState();
}

// ---- Help panel, version line, hidden keys

void vlQuorvane::htmlTutorial_Open() {
    const kits::ServiceSettings settings = kits::ServiceSettings::current();
    // The CA file, the site and the link handler are all in place before LoadURL starts the first
    // load.
    htmlTutorial_->setCaFile(settings.caFile());
    htmlTutorial_->setSite(helpPageUrl(settings.site()));
    // Links to other sites open in the desktop's browser.
    htmlTutorial_->setOpener([](const QUrl& url) { core::engineWindows().OpenWebAddress(url.toString()); });
    htmlTutorial_->LoadURL(helpPageUrl(settings.site()));
}

void vlQuorvane::tHelpUpdate_Action() {
    core::Quorvane_Engine* e = core::App::engine();
    // While offline the hourly refresh is left out, and the next tick asks again.
    if (e && !e->SystemOffline()) htmlTutorial_->Refresh();
}

void vlQuorvane::btnHelp_Action() {
    setContentSize(QSize(kHelpShownWidth, contentSize().height()));
    htmlTutorial_->setVisible(true);
    btnHelp_->setVisible(false);
    btnHideHelp_->setVisible(true);
    btnVisitProductPage_->setVisible(true);
    btnCheckUpdates_->setVisible(true);
    // Saved last, because saveWindowPos reads the help state from the visibility of btnHideHelp_,
    // which has only just changed.
    saveWindowPos();
}

void vlQuorvane::btnHideHelp_Action() {
    // Keeps the height and asks for a width that drops the help column: the group boxes end at x
    // 465 and the column begins at 477. The product page and update buttons stand above that
    // column, so they are hidden with it.
    setContentSize(QSize(kHelpHiddenWidth, contentSize().height()));
    htmlTutorial_->setVisible(false);
    btnHelp_->setVisible(true);
    btnHideHelp_->setVisible(false);
    btnVisitProductPage_->setVisible(false);
    btnCheckUpdates_->setVisible(false);
    saveWindowPos();
}

void vlQuorvane::btnVisitProductPage_Action() {
    const QUrl page = productPageUrl(kits::ServiceSettings::current().site());
    // The address is built from the configured site, so it is checked before it is passed on to be
    // opened; one that is not allowed is dropped without a message.
    if (ui::pageAddressAllowed(page)) core::engineWindows().OpenWebAddress(page.toString());
}

void vlQuorvane::btnCheckUpdates_Action() {
    if (core::Quorvane_Engine* e = core::App::engine()) e->StartUpdateCheck();
}

QString vlQuorvane::versionLine() {
    const core::AppVersion& v = core::appVersion();
    // With the values 2, 4, 1, b3 and 118 the line reads "Version: 2.4.1 b3 (build 118)".
    return QStringLiteral("Version: %1.%2.%3 %4 (build %5)")
        .arg(v.MajorVersion)
        .arg(v.MinorVersion)
        .arg(v.BugVersion)
        .arg(v.ShortVersion)
        .arg(v.NonReleaseVersion);
}

void vlQuorvane::lblVersion_Open() {
    QFont font = lblVersion_->font();
    font.setPointSize(10);
    lblVersion_->setFont(font);
    lblVersion_->setText(versionLine());
}

bool vlQuorvane::lblVersion_MouseDown() {
    // A press on the version line does the same as one on the bare content area: it puts the focus
    // in the hidden key field.
    openHiddenKeyField();
    return false;
}

}  // namespace ui
