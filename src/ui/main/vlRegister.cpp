/*
 * Shows a modal sheet for registering and submits what was typed as a claim on the account the
 * engine currently holds. The constructor lays out the controls and connects the buttons, while
 * the opening steps are handed to SingleWindows as a callback. Pressing Register passes two local
 * checks, agreement and matching passwords, before the API is called. A successful claim closes
 * the sheet; a failed check or claim shows a message and leaves the input in place.
 */
#include "ui/main/vlRegister.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>

#include "analytics/LogToAnalytics.h"
#include "cloud/Quorvane_API.h"
#include "core/AppSettings.h"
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

QString vlRegister::guidelines() {
    // Puts an empty line between paragraphs, since the text area takes plain text and has no
    // markup to separate them.
    const QString gap = QStringLiteral("\r\n\r\n");
    return QStringLiteral(
               "This is a professional community, and we expect all members to conduct themselves "
               "accordingly.") +
           gap +
           QStringLiteral(
               "Therefore, under no circumstances may any of the following content be posted: violent or "
               "threatening content, sexual content, vulgar content, political content, or anything else "
               "that would not be considered safe for work in a professional environment. We also do not "
               "allow the posting of contact information or URLs of any kind.") +
           gap + QStringLiteral("This is for the protection of ourselves as well as of our members.") + gap +
           QStringLiteral(
               "A single violation of these rules will result in a warning. A second violation will "
               "result in permanent banning from the community and tool. No refunds will be offered.") +
           gap +
           QStringLiteral(
               "Also note that this application sends anonymous usage statistics to our servers, and "
               "requires an internet connection to work correctly to allow you to join sessions with "
               "other users.");
}

vlRegister* vlRegister::instance() {
    // The caller shows the sheet, modal within its window.
    return platform::SingleWindows::get<vlRegister>([](vlRegister& sheet) { sheet.Event_Open(); });
}

vlRegister* vlRegister::find() { return platform::SingleWindows::find<vlRegister>(); }

vlRegister::vlRegister() {
    setObjectName(QStringLiteral("vlRegister"));
    mainwindow::makeSheet(this, QStringLiteral("Register"), QSize(496, 610));
    CreateControls();
}

// Each control gets the sheet as its parent, so Qt deletes it together with the sheet. The input
// rows are 34 apart: username at 20, email at 54, password at 88, confirmation at 122. The
// creation order differs from the order on screen, so go by the coordinates when moving a row.
void vlRegister::CreateControls() {
    Label1_ = placeOnSheet(new QLabel(QStringLiteral("Username"), this), "Label1", 57, 20, 142, 20);
    txtUsername_ = placeOnSheet(new QLineEdit(this), "txtUsername", 211, 20, 173, 22);
    txtPassword_ = placeOnSheet(new QLineEdit(this), "txtPassword", 211, 88, 173, 22);
    txtPassword_->setEchoMode(QLineEdit::Password);
    btnRegister_ =
        placeOnSheet(new QPushButton(QStringLiteral("Register"), this), "btnRegister", 396, 570, 80, 20);
    txtPasswordConfirm_ = placeOnSheet(new QLineEdit(this), "txtPasswordConfirm", 211, 122, 173, 22);
    txtPasswordConfirm_->setEchoMode(QLineEdit::Password);
    Label2_ = placeOnSheet(new QLabel(QStringLiteral("Password"), this), "Label2", 57, 88, 142, 20);
    Label3_ = placeOnSheet(new QLabel(QStringLiteral("Confirm password"), this), "Label3", 57, 122, 142, 20);
    Label4_ = placeOnSheet(new QLabel(QStringLiteral("Email Address"), this), "Label4", 57, 54, 142, 20);
    txtEmail_ = placeOnSheet(new QLineEdit(this), "txtEmail", 211, 54, 173, 22);
    TextArea1_ = placeOnSheet(new QTextEdit(this), "TextArea1", 20, 188, 456, 345);
    // Read-only rather than disabled, so the member can still scroll through the guidelines and
    // select text.
    TextArea1_->setReadOnly(true);
    TextArea1_->setPlainText(guidelines());
    TextArea1_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chkAgree_ = placeOnSheet(
        new QCheckBox(QStringLiteral("I have read, understand, and agree to abide by these standards"), this),
        "chkAgree", 20, 538, 456, 20);
    btnCancel_ = placeOnSheet(new QPushButton(QStringLiteral("Cancel"), this), "btnCancel", 304, 570, 80, 20);
    Label5_ =
        placeOnSheet(new QLabel(QStringLiteral("Community Guidelines"), this), "Label5", 20, 156, 163, 20);
    mainwindow::withoutDefaultButton({btnRegister_, btnCancel_});
    connect(btnRegister_, &QPushButton::clicked, this, &vlRegister::btnRegister_Action);
    connect(btnCancel_, &QPushButton::clicked, this, &vlRegister::btnCancel_Action);
    // Qt's default focus order follows creation, which would visit both password fields before the
    // email field, so the order on screen is set explicitly.
    const QList<QWidget*> order{txtUsername_, txtEmail_, txtPassword_, txtPasswordConfirm_,
                                TextArea1_,   chkAgree_, btnCancel_,   btnRegister_};
    // Each call links one pair, so the pairs must run front to back: username to email, then email
    // to password, and so on.
    for (qsizetype i = 1; i < order.size(); ++i) setTabOrder(order[i - 1], order[i]);
}

// The engine or its GA member may be null; then just the page view is left out and FixupButtons
// still runs.
void vlRegister::Event_Open() {
    core::Quorvane_Engine* e = core::App::engine();
    if (e && e->GA) e->GA->AddPageView(QStringLiteral("Register"));
    modShared::FixupButtons(this);
}

void vlRegister::ShowModalWithin(QWidget* parent) { mainwindow::showModalWithin(this, parent); }

void vlRegister::btnRegister_Action() {
    // Tested first, so without agreement no passwords are compared and no request is sent.
    if (!chkAgree_->isChecked()) {
        platform::Dialogs::message(
            QStringLiteral("You must read and agree to the community guidelines before registering."));
        return;
    }
    // Exact comparison: a confirmation that differs in letter case is a typo
    // the member must see, or the account ends up with an unknown password.
    if (txtPassword_->text() != txtPasswordConfirm_->text()) {
        platform::Dialogs::message(QStringLiteral("Passwords do not match."));
        return;
    }
    core::Quorvane_Engine* e = core::App::engine();
    // The user ID, the token and the API below all come from the engine.
    if (!e) return;
    // The current user ID and token say which account is claimed. The three texts go in as typed,
    // in the order username, email, password.
    const bool claimed = e->API->RegisterClaimUser(e->GetUserID(), e->GetUserIdToken(), txtUsername_->text(),
                                                   txtEmail_->text(), txtPassword_->text());
    // Of this handler's paths, this one alone closes the sheet; after a refusal the member can
    // correct the fields and press Register again.
    if (claimed) {
        platform::Dialogs::message(QStringLiteral("Account has been created.\n\nYou may now login."));
        close();
        return;
    }
    // Only a refused request leaves a reason; a failed connection or an
    // unusable reply has been reported in a box of its own.
    const QString reason =
        e->API->LastStatus() == cloud::CallStatus::Refused
            ? e->API->LastError()
            : QStringLiteral(
                  "Unknown error while registering. Please check your internet connection and try again.");
    platform::Dialogs::message(reason + QStringLiteral("\n\nFor help email us at ") + core::supportEmail() +
                               QStringLiteral("."));
}

void vlRegister::btnCancel_Action() { close(); }

void vlRegister::keyPressEvent(QKeyEvent* event) {
    // A swallowed key stops here, before QDialog's own handling, which closes a dialog on Escape
    // and presses a default button on Enter.
    if (mainwindow::swallowsKey(event)) return;
    QDialog::keyPressEvent(event);
}

}  // namespace ui
