/*
 * Shows the login sheet and passes what was typed to the engine's API. instance() runs Event_Open
 * on a new sheet, the caller then shows it with ShowModalWithin, and a successful login or Cancel
 * closes it. No result is handed back: whoever opened the sheet reads the account from the engine
 * afterwards.
 */
#include "ui/main/vlLogin.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "analytics/LogToAnalytics.h"
#include "cloud/Quorvane_API.h"
#include "core/Quorvane_Engine.h"
#include "core/widgets/App.h"
#include "helpers/WindowHelpers.h"
#include "platform/Dialogs.h"
#include "platform/SingleWindows.h"
#include "ui/main/SheetWindow.h"

namespace ui {
namespace {

using mainwindow::placeOnSheet;

}  // namespace

vlLogin* vlLogin::instance() {
    // The caller shows the sheet, modal within its window.
    return platform::SingleWindows::get<vlLogin>([](vlLogin& sheet) { sheet.Event_Open(); });
}

vlLogin* vlLogin::find() { return platform::SingleWindows::find<vlLogin>(); }

vlLogin::vlLogin() {
    setObjectName(QStringLiteral("vlLogin"));
    mainwindow::makeSheet(this, QStringLiteral("Login"), QSize(359, 175));
    CreateControls();
}

void vlLogin::CreateControls() {
    Label1_ = placeOnSheet(new QLabel(QStringLiteral("Log in"), this), "Label1", 20, 21, 126, 20);
    txtUsername_ = placeOnSheet(new QLineEdit(this), "txtUsername", 158, 53, 181, 22);
    txtPassword_ = placeOnSheet(new QLineEdit(this), "txtPassword", 158, 87, 181, 22);
    txtPassword_->setEchoMode(QLineEdit::Password);
    btnLogin_ = placeOnSheet(new QPushButton(QStringLiteral("Login"), this), "btnLogin", 186, 135, 80, 20);
    btnCancel_ = placeOnSheet(new QPushButton(QStringLiteral("Cancel"), this), "btnCancel", 94, 135, 80, 20);
    Label2_ = placeOnSheet(new QLabel(QStringLiteral("Email Address"), this), "Label2", 20, 53, 133, 20);
    Label3_ = placeOnSheet(new QLabel(QStringLiteral("Password"), this), "Label3", 20, 87, 133, 20);
    // Applied once both buttons exist, since it takes the two pointers.
    mainwindow::withoutDefaultButton({btnLogin_, btnCancel_});
    connect(btnLogin_, &QPushButton::clicked, this, &vlLogin::btnLogin_Action);
    connect(btnCancel_, &QPushButton::clicked, this, &vlLogin::btnCancel_Action);
    // Sets the keyboard path to e-mail, password, Login, Cancel, whatever the order in which the
    // controls were created.
    setTabOrder(txtUsername_, txtPassword_);
    setTabOrder(txtPassword_, btnLogin_);
    setTabOrder(btnLogin_, btnCancel_);
}

void vlLogin::Event_Open() {
    core::Quorvane_Engine* e = core::App::engine();
    // Both the engine and its GA may be null; the sheet opens all the same, without the page view.
    if (e && e->GA) e->GA->AddPageView(QStringLiteral("Login"));
    modShared::FixupButtons(this);
}

void vlLogin::ShowModalWithin(QWidget* parent) { mainwindow::showModalWithin(this, parent); }

void vlLogin::btnLogin_Action() {
    core::Quorvane_Engine* e = core::App::engine();
    // Only a login that returns true closes the sheet. With no engine, or after a refused login,
    // the message appears and both fields keep their text for another try.
    if (e && e->API->Login(txtUsername_->text(), txtPassword_->text())) {
        close();
        return;
    }
    platform::Dialogs::message(
        QStringLiteral("There was an error logging in. Please double check your credentials and try again."));
}

void vlLogin::btnCancel_Action() { close(); }

void vlLogin::keyPressEvent(QKeyEvent* event) {
    // A swallowed key must not reach QDialog, whose own handling closes the dialog on Escape and
    // presses a default button on Enter.
    if (mainwindow::swallowsKey(event)) return;
    QDialog::keyPressEvent(event);
}

}  // namespace ui
