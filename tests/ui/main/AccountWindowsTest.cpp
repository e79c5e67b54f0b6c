// The sign-in and registration sheets, driven while their modal loop runs.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>

#include "MainWindowHarness.h"
#include "SheetSteps.h"
#include "ui/main/vlLogin.h"
#include "ui/main/vlQuorvane.h"
#include "ui/main/vlRegister.h"

using mainwindow_testing::MainWindowHarness;

namespace {

using mainwindow_testing::whenSheetOpens;

// Asking for a sheet while it runs gives the running one, modal within the
// main window; closing deletes it, and the next request makes a new one
// that waits hidden until its caller runs it.
template <class Sheet>
void expectOneSheetAtATime(QPushButton* (ui::vlQuorvane::*opener)() const) {
    // The harness sets up the main window's surroundings, and open() gives the window whose button
    // the caller named. Nothing is signed in or claimed here, so the test is about the sheet's
    // lifetime alone.
    MainWindowHarness h;
    ui::vlQuorvane* w = h.open();
    // A QPointer turns null by itself when its object is destroyed, so it can be read after the
    // sheet is gone, where a plain pointer would dangle.
    QPointer<Sheet> ran;
    // Set up before the click, because the click does not return until the sheet's modal loop
    // ends. The closing call inside is what ends it; without it the click below would not come
    // back.
    whenSheetOpens<Sheet>([&](Sheet* sheet) {
        ran = sheet;
        EXPECT_EQ(Sheet::instance(), sheet);
        EXPECT_EQ(sheet->parentWidget(), w);
        EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
        EXPECT_TRUE(sheet->isVisible());
        sheet->close();
    });
    (w->*opener)()->click();
    EXPECT_TRUE(ran.isNull());  // deleted once closed
    EXPECT_EQ(Sheet::find(), nullptr);
    // instance() makes a sheet when there is none, while find() only looks. That is why the checks
    // for absence use find().
    Sheet* next = Sheet::instance();
    ASSERT_NE(next, nullptr);
    EXPECT_FALSE(next->isVisible());
    EXPECT_EQ(Sheet::find(), next);
    next->close();
    // This sheet never ran a loop of its own and the test runs none here, so the deletion that
    // close() left posted is delivered by hand before find() is asked again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(Sheet::find(), nullptr);
}

}  // namespace

// The template argument names the sheet class and the member pointer names the main window's
// button that should open it; the two have to belong together.
TEST(SignIn, OneSheetAtATime) { expectOneSheetAtATime<ui::vlLogin>(&ui::vlQuorvane::btnLogin); }

TEST(Registration, OneSheetAtATime) { expectOneSheetAtATime<ui::vlRegister>(&ui::vlQuorvane::btnRegister); }

TEST(SignIn, SheetLayoutAndCancelKeepsTheAccount) {
    MainWindowHarness h;
    ui::vlQuorvane* w = h.open();
    // Set at the end of the callback. If the sheet never opened, none of the expectations inside
    // would run and the test would pass without checking a thing.
    bool checked = false;
    whenSheetOpens<ui::vlLogin>([&](ui::vlLogin* sheet) {
        EXPECT_EQ(sheet->size(), QSize(359, 175));
        EXPECT_EQ(sheet->windowTitle(), "Login");
        EXPECT_TRUE(sheet->isModal());
        EXPECT_EQ(sheet->txtUsername()->geometry(), QRect(158, 53, 181, 30));
        EXPECT_EQ(sheet->txtPassword()->geometry(), QRect(158, 87, 181, 30));
        EXPECT_EQ(sheet->txtPassword()->echoMode(), QLineEdit::Password);
        EXPECT_EQ(sheet->btnLogin()->geometry(), QRect(186, 135, 80, 30));
        EXPECT_FALSE(sheet->btnLogin()->autoDefault());
        // A name is typed before cancelling, so that the checks after the loop show it was neither
        // sent nor taken over into the label.
        sheet->txtUsername()->setText("someone@example.test");
        sheet->btnCancel()->click();
        checked = true;
    });
    // Calls the button's action directly instead of clicking; it too returns only after the sheet
    // has closed.
    w->btnLogin_Action();
    EXPECT_TRUE(checked);
    EXPECT_EQ(ui::vlLogin::find(), nullptr);
    EXPECT_EQ(w->lblLogin()->text(), "Logged in as Guest User");
    // filter() keeps entries that contain the text anywhere, so an empty result means no recorded
    // call has "Login" in it.
    EXPECT_TRUE(h.api().calls.filter("Login").isEmpty());
}

TEST(SignIn, FailureKeepsTheSheetOpenAndSuccessClosesIt) {
    MainWindowHarness h;
    ui::vlQuorvane* w = h.open();
    whenSheetOpens<ui::vlLogin>([&](ui::vlLogin* sheet) {
        sheet->txtUsername()->setText("ann@example.test ");
        sheet->txtPassword()->setText("wrong");
        sheet->btnLogin()->click();
        // One failed click gives two boxes in this order: the account message first, then the
        // sheet's general one.
        EXPECT_EQ(h.boxes->texts(),
                  (QStringList{
                      "Account not found or password incorrect.",
                      "There was an error logging in. Please double check your credentials and try again."}));
        EXPECT_EQ(ui::vlLogin::find(), sheet);
        EXPECT_EQ(sheet->txtPassword()->text(), "wrong");
        // The fake's answer is changed while the sheet is still running, so the second click on
        // the same sheet succeeds and ends the loop.
        h.api().loginResult = true;
        h.api().loginUserName = "Ann";
        sheet->txtPassword()->setText("right");
        sheet->btnLogin()->click();
    });
    // Drops what opening the window recorded. The last check counts on it: entries 0 and 1 are the
    // two logins, so mid(2) is exactly what followed them.
    h.api().calls.clear();
    w->btnLogin()->click();
    // The blank after the address is passed on as typed, not trimmed.
    EXPECT_EQ(h.api().calls.filter("Login("),
              (QStringList{"Login(ann@example.test ,wrong)", "Login(ann@example.test ,right)"}));
    // Still the two boxes of the failed attempt: the successful one added none.
    EXPECT_EQ(h.boxes->texts().size(), 2);
    EXPECT_EQ(w->lblLogin()->text(), "Logged in as Ann");
    // Both lists show the new account's view at once.
    EXPECT_EQ(h.api().calls.mid(2), (QStringList{"GetSessions", "GetPublicSessions(2026-05-04)"}));
}

TEST(SignIn, AfterASignOutTheNextSignInFillsBothLists) {
    MainWindowHarness h;
    // The public hour and the session are put in place before open(), so the window's first fill
    // finds them. The fake keeps them through the sign-out, so the second fill can find the same
    // single entries.
    h.api().publicHours = {{11, 1}};
    h.api().addSession("2026-05-04", "11:00:00", "Mine");
    ui::vlQuorvane* w = h.open();
    ASSERT_EQ(w->lstPublicSessions()->count(), 1);
    w->btnLogout()->click();
    EXPECT_EQ(w->lstPublicSessions()->count(), 0);
    EXPECT_EQ(w->lstSessions()->count(), 0);

    h.api().loginResult = true;
    h.api().loginUserName = "Ann";
    whenSheetOpens<ui::vlLogin>([](ui::vlLogin* sheet) {
        sheet->txtUsername()->setText("ann@example.test");
        sheet->txtPassword()->setText("right");
        sheet->btnLogin()->click();
    });
    w->btnLogin()->click();
    EXPECT_EQ(w->lstPublicSessions()->count(), 1);
    EXPECT_EQ(w->lstSessions()->count(), 1);
    EXPECT_TRUE(h.boxes->texts().isEmpty()) << h.boxes->texts().join(" | ").toStdString();
}

TEST(Registration, ChecksInOrderThenClaims) {
    MainWindowHarness h;
    ui::vlQuorvane* w = h.open();
    whenSheetOpens<ui::vlRegister>([&](ui::vlRegister* sheet) {
        EXPECT_EQ(sheet->size(), QSize(496, 610));
        EXPECT_EQ(sheet->btnRegister()->geometry(), QRect(396, 570, 80, 30));
        // The guidelines separate their lines with \r\n, while a text edit gives its plain text
        // back with \n alone, so the carriage returns are taken out before comparing.
        EXPECT_EQ(sheet->TextArea1()->toPlainText(), QString(ui::vlRegister::guidelines()).remove('\r'));
        EXPECT_TRUE(sheet->TextArea1()->isReadOnly());
        // At the first click the box is unticked and the passwords differ as well, yet only the
        // guidelines message comes: agreement is checked first, and one failed check ends the
        // attempt.
        sheet->txtPassword()->setText("Secret");
        sheet->txtPasswordConfirm()->setText("other");
        sheet->btnRegister()->click();
        sheet->chkAgree()->setChecked(true);
        sheet->btnRegister()->click();
        // Letter case matters in the confirmation.
        sheet->txtPasswordConfirm()->setText("secret");
        sheet->btnRegister()->click();
        EXPECT_EQ(h.boxes->texts(),
                  (QStringList{"You must read and agree to the community guidelines before registering.",
                               "Passwords do not match.", "Passwords do not match."}));
        // Cleared after each stage, so that the next comparison sees the boxes of one click only.
        h.boxes->clear();
        sheet->txtPasswordConfirm()->setText("Secret");
        sheet->btnRegister()->click();  // fails without a reason
        EXPECT_EQ(
            h.boxes->texts(),
            QStringList{"Unknown error while registering. Please check your internet connection and try "
                        "again.\n\nFor help email us at support@quorvane.app."});
        h.boxes->clear();
        // With a reason from the service, that text takes the place of the generic sentence; the
        // help line is added after either.
        h.api().claimError = "Error registering\n\nThe e-mail address is already in use.";
        sheet->btnRegister()->click();
        EXPECT_EQ(
            h.boxes->texts(),
            QStringList{"Error registering\n\nThe e-mail address is already in use.\n\nFor help email us at "
                        "support@quorvane.app."});
        h.boxes->clear();
        h.api().claimResult = true;
        // The passwords and the tick are still in place from the earlier clicks, so only the name
        // and address are missing for a full claim.
        sheet->txtUsername()->setText("Ann");
        sheet->txtEmail()->setText("ann@example.test");
        sheet->btnRegister()->click();
        EXPECT_EQ(h.boxes->texts(), QStringList{"Account has been created.\n\nYou may now login."});
    });
    w->btnRegister()->click();
    // last() picks the final click's call, the only one with the name and address filled in. The
    // guest's own id and token go with it, so the claim is made for the account already in use.
    EXPECT_EQ(h.api().calls.filter("RegisterClaimUser").last(),
              "RegisterClaimUser(guest-uid,guest-token,Ann,ann@example.test,Secret)");
    EXPECT_EQ(ui::vlRegister::find(), nullptr);
    EXPECT_EQ(w->lblLogin()->text(), "Logged in as Ann");
    // isVisibleTo() asks whether the button would show if the window did, so the answer does not
    // depend on the window being on screen.
    EXPECT_FALSE(w->btnRegister()->isVisibleTo(w));
}

TEST(Registration, GuidelinesHaveFiveParagraphs) {
    const QString text = ui::vlRegister::guidelines();
    // Counted in QChars, with both characters of each \r\n included.
    EXPECT_EQ(text.size(), 854);
    // Five parts mean four blank lines between paragraphs; one more at the end would make a sixth,
    // empty part.
    EXPECT_EQ(text.split("\r\n\r\n").size(), 5);
    EXPECT_FALSE(text.endsWith("\n"));
}
