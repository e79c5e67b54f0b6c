#pragma once

#include <QDateTime>
#include <QMainWindow>
#include <functional>
#include <memory>

class QLabel;
class QPushButton;
class QTimer;
class QToolButton;
class QTreeWidget;

namespace cloud {
struct RizovSession;
struct RizovSessionDetails;
}  // namespace cloud

namespace platform {
class EdgeLocks;
}

namespace ui {

class EndSound;
class vlTimerControl;

// The session timer window: counts the 50 minutes of a joined slot, lists
// the slot's members (with a bot companion when the member is alone), sends
// the nine predefined messages and plays the end sound once. At most one
// exists; reach it through instance().
class vlTimer : public QMainWindow {
    Q_OBJECT

public:
    static constexpr int kMessageCount = 9;

    // The open timer window; creates and opens one when none is open.
    static vlTimer* instance();
    // The open timer window, or nullptr.
    static vlTimer* find();

    // Makes the end sound of every window opened from now on (tests hand in
    // fakes); an empty factory restores the real sound.
    using EndSoundFactory = std::function<std::unique_ptr<EndSound>()>;
    static void setEndSoundFactory(EndSoundFactory factory);

    explicit vlTimer(QWidget* parent = nullptr);
    ~vlTimer() override;

    // Shows the window and brings it to the front.
    void Show();
    // The content area below the menu bar, where the controls sit: "the
    // window's" size in the design.
    QSize contentSize() const;
    void setContentSize(const QSize& size);
    QWidget* content() const { return content_; }
    // Makes the window show that session (kept by reference, not copied).
    void SetSession(std::shared_ptr<cloud::RizovSession> session, bool botsEnabled);
    // Hides the controls that the window's shrinking has pushed above the
    // bottom of the time display.
    void ShowHideControls();

    // ---- State
    std::shared_ptr<cloud::RizovSession> ActiveSession;
    bool BotsEnabled = false;
    QDateTime EndDateTime;
    bool PlayedSound = false;
    std::shared_ptr<cloud::RizovSessionDetails> SessionDetails;

    // ---- Controls
    QTreeWidget* lstMembersHere() const { return lstMembersHere_; }
    // Index 1 to 9; nullptr outside that range.
    QPushButton* btnMessages(int index) const;
    QLabel* Label1() const { return Label1_; }
    QTimer* tTimer() const { return tTimer_; }
    QLabel* lblMembersHere() const { return lblMembersHere_; }
    QTimer* tMemberDetails() const { return tMemberDetails_; }
    vlTimerControl* vlTimerControl1() const { return vlTimerControl1_; }
    QToolButton* btnOnTop() const { return btnOnTop_; }

    // ---- Handlers
    void btnMessages_Action(QPushButton* button);
    void tTimer_Action();
    void tMemberDetails_Action(QTimer* timer);
    void btnOnTop_Action();

protected:
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void createControls();
    void Event_Open();
    void Event_Moved();
    void Event_Resized();
    void Event_Resizing();
    void RefreshDetails();
    void RenderDetails();
    void applyColumnWidths();
    void playEndSound();
    void endSoundFailed(const QString& reason);

    QWidget* content_ = nullptr;
    int chromeHeight_ = 0;
    QTreeWidget* lstMembersHere_ = nullptr;
    QPushButton* btnMessages_[kMessageCount] = {};
    QLabel* Label1_ = nullptr;
    QTimer* tTimer_ = nullptr;
    QLabel* lblMembersHere_ = nullptr;
    QTimer* tMemberDetails_ = nullptr;
    vlTimerControl* vlTimerControl1_ = nullptr;
    QToolButton* btnOnTop_ = nullptr;

    platform::EdgeLocks* locks_ = nullptr;
    std::unique_ptr<EndSound> endSound_;
    bool endSoundFailureLogged_ = false;
    bool opened_ = false;
    bool refreshing_ = false;
};

}  // namespace ui
