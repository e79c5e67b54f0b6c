#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace platform {
class SingleWindows;
}

namespace ui {

// The sign-in sheet: an e-mail address and a password, shown modal within
// the main window. One instance at a time; closing discards it.
class vlLogin : public QDialog {
    Q_OBJECT

public:
    // The open sign-in window, or a new one (its open step run).
    static vlLogin* instance();
    // The open sign-in window, or nullptr.
    static vlLogin* find();

    // Shows the window modal within parent; returns when it has closed.
    void ShowModalWithin(QWidget* parent);

    QLabel* Label1() const { return Label1_; }
    QLineEdit* txtUsername() const { return txtUsername_; }
    QLineEdit* txtPassword() const { return txtPassword_; }
    QPushButton* btnLogin() const { return btnLogin_; }
    QPushButton* btnCancel() const { return btnCancel_; }
    QLabel* Label2() const { return Label2_; }
    QLabel* Label3() const { return Label3_; }

    void btnLogin_Action();
    void btnCancel_Action();
    void Event_Open();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    friend class platform::SingleWindows;
    vlLogin();
    void CreateControls();

    QLabel* Label1_ = nullptr;
    QLineEdit* txtUsername_ = nullptr;
    QLineEdit* txtPassword_ = nullptr;
    QPushButton* btnLogin_ = nullptr;
    QPushButton* btnCancel_ = nullptr;
    QLabel* Label2_ = nullptr;
    QLabel* Label3_ = nullptr;
};

}  // namespace ui
