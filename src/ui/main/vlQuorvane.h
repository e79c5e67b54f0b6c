#pragma once

#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <QTimer>
#include <memory>
#include <vector>

#include "ui/main/ReloadGuard.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace cloud {
struct RizovSession;
}
namespace platform {
class EdgeLocks;
class SingleWindows;
}  // namespace platform

namespace ui {
class HelpBrowser;
}

namespace mainwindow {
class KeyField;
class TabPanel;

// The window's timers: plain repeating timers that know their window.
class WindowTimer : public QTimer {
    Q_OBJECT

public:
    explicit WindowTimer(QWidget* owner) : QTimer(owner), ownerWindow(owner) {}
    // The owning window, or nullptr once it is gone.
    QWidget* Window() const { return ownerWindow.data(); }
    int Index = -1;

private:
    QPointer<QWidget> ownerWindow;
};
class _wrapper_tOfflineCheck : public WindowTimer {
    Q_OBJECT
    using WindowTimer::WindowTimer;
};
class _wrapper_tHelpUpdate : public WindowTimer {
    Q_OBJECT
    using WindowTimer::WindowTimer;
};

}  // namespace mainwindow

namespace ui {

// The program's main window: the account row, booking a slot, the public
// and own session lists with join and leave, the offline notice and the
// help panel. One instance, reached through instance().
class vlQuorvane : public QMainWindow {
    Q_OBJECT

public:
    // The open main window, or a new one (opened, with its open steps run).
    static vlQuorvane* instance();
    // The open main window, or nullptr; never opens one.
    static vlQuorvane* find();

    ~vlQuorvane() override;

    // True from the start of a public-list reload until its end.
    bool Loading = false;

    // ---- Content-area size ("the window's" width and height)
    QSize contentSize() const;
    void setContentSize(const QSize& size);
    QWidget* content() const { return content_; }

    // ---- Controls by name
    QLabel* lblLogin() const { return lblLogin_; }
    QPushButton* btnRegister() const { return btnRegister_; }
    QPushButton* btnLogin() const { return btnLogin_; }
    QGroupBox* grpNew() const { return grpNew_; }
    QComboBox* popDate() const { return popDate_; }
    QLabel* Label3() const { return Label3_; }
    QLabel* Label7() const { return Label7_; }
    QComboBox* popTime() const { return popTime_; }
    QComboBox* popAMPM() const { return popAMPM_; }
    QPushButton* btnConfirmSession() const { return btnConfirmSession_; }
    QLineEdit* txtTask() const { return txtTask_; }
    QLabel* Label4() const { return Label4_; }
    QGroupBox* grpList() const { return grpList_; }
    QLabel* Label6() const { return Label6_; }
    mainwindow::TabPanel* tabSessions() const { return tabSessions_; }
    QListWidget* lstSessions() const { return lstSessions_; }
    QListWidget* lstPublicSessions() const { return lstPublicSessions_; }
    QLabel* Label1() const { return Label1_; }
    QPushButton* btnCancelSession() const { return btnCancelSession_; }
    QPushButton* btnJoinSession() const { return btnJoinSession_; }
    QCheckBox* chkEnableBots() const { return chkEnableBots_; }
    ui::HelpBrowser* htmlTutorial() const { return htmlTutorial_; }
    QPushButton* btnLogout() const { return btnLogout_; }
    QLabel* lblVersion() const { return lblVersion_; }
    mainwindow::KeyField* txtKeys() const { return txtKeys_; }
    QGroupBox* grpSystemOffline() const { return grpSystemOffline_; }
    QPushButton* btnOfflineRetry() const { return btnOfflineRetry_; }
    QPushButton* btnVisitProductPage() const { return btnVisitProductPage_; }
    QPushButton* btnHelp() const { return btnHelp_; }
    QPushButton* btnHideHelp() const { return btnHideHelp_; }
    QPushButton* btnCheckUpdates() const { return btnCheckUpdates_; }
    mainwindow::_wrapper_tHelpUpdate* tHelpUpdate() const { return tHelpUpdate_; }
    mainwindow::_wrapper_tOfflineCheck* tOfflineCheck() const { return tOfflineCheck_; }
    const platform::EdgeLocks& locks() const { return *locks_; }

    // The session in the own list's selected row, or nullptr.
    std::shared_ptr<cloud::RizovSession> selectedSession() const;

    // ---- Handlers
    void btnRegister_Action();
    void btnLogin_Action();
    void popDate_Open();
    void popDate_Change();
    void popTime_Open();
    void btnConfirmSession_Action();
    void tabSessions_Change();
    void lstPublicSessions_Change();
    void btnCancelSession_Action();
    void btnJoinSession_Action();
    void htmlTutorial_Open();
    void btnLogout_Action();
    void btnLogout_Open();
    void lblVersion_Open();
    bool lblVersion_MouseDown();
    void btnOfflineRetry_Action();
    void tOfflineCheck_Action();
    void btnVisitProductPage_Action();
    void btnHelp_Action();
    void btnHideHelp_Action();
    void btnCheckUpdates_Action();
    void tHelpUpdate_Action();

    // ---- Window events
    void Event_Activate();
    void Event_Close();
    bool Event_MouseDown();
    void Event_Moved();
    void Event_Open();
    void Event_Resized() { Event_Moved(); }

    // ---- Lists
    void RefreshPublicSessions();
    void RefreshSessions();

    // The version line of the program's version data.
    static QString versionLine();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    friend class platform::SingleWindows;
    vlQuorvane();
    void Layout();
    void CreateControls();
    void _CreateControls0();
    void _CreateControls1();
    void setTabOrders();
    void runControlOpenHandlers();
    void RefreshLogin();
    // After a sign-in, claim or sign-out: the account row and both lists.
    void accountChanged();
    void UpdateDates();
    void showSessionEnded();
    void RefreshSessionsAsking(bool evenIfOffline);
    void showOnlineState();
    void saveWindowPos();
    void restoreWindowPos();
    void keepRescuedFrameOnScreen();
    void openHiddenKeyField();

    // Places a control by window coordinates inside its parent and locks it.
    template <class Control>
    Control* place(Control* control, const char* name, QWidget* parent, int left, int top, int width,
                   int height, int locks, int tabOrder);

    QWidget* content_ = nullptr;
    int chromeHeight_ = 0;
    bool opened_ = false;
    bool rescuedFramePending_ = false;  // restored from off screen, its frame not yet placed
    bool openingControls_ = false;
    bool firstActivation_ = true;
    platform::EdgeLocks* locks_ = nullptr;
    mainwindow::ReloadGuard reloads_;
    QHash<QWidget*, QPoint> origins_;  // window coordinates of each parent
    QHash<QWidget*, int> tabOrders_;
    std::vector<std::shared_ptr<cloud::RizovSession>> ownRows_;

    QLabel* lblLogin_ = nullptr;
    QPushButton* btnRegister_ = nullptr;
    QPushButton* btnLogin_ = nullptr;
    QGroupBox* grpNew_ = nullptr;
    QComboBox* popDate_ = nullptr;
    QLabel* Label3_ = nullptr;
    QLabel* Label7_ = nullptr;
    QComboBox* popTime_ = nullptr;
    QComboBox* popAMPM_ = nullptr;
    QPushButton* btnConfirmSession_ = nullptr;
    QLineEdit* txtTask_ = nullptr;
    QLabel* Label4_ = nullptr;
    QGroupBox* grpList_ = nullptr;
    QLabel* Label6_ = nullptr;
    mainwindow::TabPanel* tabSessions_ = nullptr;
    QListWidget* lstSessions_ = nullptr;
    QListWidget* lstPublicSessions_ = nullptr;
    QLabel* Label1_ = nullptr;
    QPushButton* btnCancelSession_ = nullptr;
    QPushButton* btnJoinSession_ = nullptr;
    QCheckBox* chkEnableBots_ = nullptr;
    ui::HelpBrowser* htmlTutorial_ = nullptr;
    QPushButton* btnLogout_ = nullptr;
    QLabel* lblVersion_ = nullptr;
    mainwindow::KeyField* txtKeys_ = nullptr;
    QGroupBox* grpSystemOffline_ = nullptr;
    QPushButton* btnOfflineRetry_ = nullptr;
    mainwindow::_wrapper_tOfflineCheck* tOfflineCheck_ = nullptr;
    QPushButton* btnVisitProductPage_ = nullptr;
    QPushButton* btnHelp_ = nullptr;
    QPushButton* btnHideHelp_ = nullptr;
    QPushButton* btnCheckUpdates_ = nullptr;
    mainwindow::_wrapper_tHelpUpdate* tHelpUpdate_ = nullptr;
};

}  // namespace ui
