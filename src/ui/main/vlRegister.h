#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTextEdit;

namespace platform {
class SingleWindows;
}

namespace ui {

// The registration sheet: turns the account held (as a rule the guest
// account) into a named one after the member agrees to the community
// guidelines. Shown modal within the main window; closing discards it.
class vlRegister : public QDialog {
    Q_OBJECT

public:
    static vlRegister* instance();
    static vlRegister* find();

    void ShowModalWithin(QWidget* parent);

    QLabel* Label1() const { return Label1_; }
    QLineEdit* txtUsername() const { return txtUsername_; }
    QLineEdit* txtPassword() const { return txtPassword_; }
    QPushButton* btnRegister() const { return btnRegister_; }
    QLineEdit* txtPasswordConfirm() const { return txtPasswordConfirm_; }
    QLabel* Label2() const { return Label2_; }
    QLabel* Label3() const { return Label3_; }
    QLabel* Label4() const { return Label4_; }
    QLineEdit* txtEmail() const { return txtEmail_; }
    QTextEdit* TextArea1() const { return TextArea1_; }
    QCheckBox* chkAgree() const { return chkAgree_; }
    QPushButton* btnCancel() const { return btnCancel_; }
    QLabel* Label5() const { return Label5_; }

    void btnRegister_Action();
    void btnCancel_Action();
    void Event_Open();

    // The community guidelines shown in the text area.
    static QString guidelines();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    friend class platform::SingleWindows;
    vlRegister();
    void CreateControls();

    QLabel* Label1_ = nullptr;
    QLineEdit* txtUsername_ = nullptr;
    QLineEdit* txtPassword_ = nullptr;
    QPushButton* btnRegister_ = nullptr;
    QLineEdit* txtPasswordConfirm_ = nullptr;
    QLabel* Label2_ = nullptr;
    QLabel* Label3_ = nullptr;
    QLabel* Label4_ = nullptr;
    QLineEdit* txtEmail_ = nullptr;
    QTextEdit* TextArea1_ = nullptr;
    QCheckBox* chkAgree_ = nullptr;
    QPushButton* btnCancel_ = nullptr;
    QLabel* Label5_ = nullptr;
};

}  // namespace ui
