/*
 * Drives the real log window against an engine from the fixture and compares what it shows with
 * the engine's own log. Lines enter through the engine, and the text box catches up only when the
 * window renders, by a direct call, its refresh timer's action or a command typed into it. Tests
 * therefore log first, render next and then look at the text and the scroll bar. The window is a
 * single shared instance: instance() returns it, making it if needed, while find() may return
 * null.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>

#include "WindowFixture.h"
#include "core/Quorvane_Engine.h"
#include "ui/timer/LogBanner.h"
#include "ui/timer/vlLog.h"

namespace {

using timer_test::AppFixture;
using timer_test::localTime;

class LogWindow : public ::testing::Test {
protected:
    LogWindow() : app(localTime("2026-05-04", "09:30:00"), false) {}

    // The last argument keeps the message from opening a dialog, which would stop the test in a
    // modal box.
    void logLines(int count, const QString& prefix = "line ") {
        for (int i = 0; i < count; ++i) app.engine().Log("APP", prefix + QString::number(i), false);
    }
    // Built from the engine's log and not from the lines a test wrote, so entries the program logs
    // by itself are included.
    QString expectedText() const {
        QString text;
        for (const QString& line : app.engine().AppLog()) text += line + "\n";
        return text;
    }
    // sendEvent delivers directly, so the key has been handled when this returns and no event loop
    // is needed.
    static void press(QWidget* target, Qt::Key key, const QString& text) {
        QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, text);
        QCoreApplication::sendEvent(target, &down);
    }
    static QScrollBar* bar(ui::vlLog* w) { return w->txtLog()->verticalScrollBar(); }

    AppFixture app;
};

TEST_F(LogWindow, OpensWithItsDesign) {
    ui::vlLog* w = ui::vlLog::instance();
    EXPECT_EQ(w->windowTitle(), "Quorvane - Log");
    EXPECT_EQ(w->size(), QSize(504, 644));
    EXPECT_EQ(w->txtLog()->objectName(), "txtLog");
    EXPECT_TRUE(w->txtLog()->isReadOnly());
    EXPECT_EQ(w->chkAutoScroll()->text(), "Auto scroll");
    EXPECT_TRUE(w->chkAutoScroll()->isChecked());
    EXPECT_EQ(w->btnBottom()->text(), "Bottom");
    EXPECT_EQ(w->lblPrompt()->text(), ".");
    EXPECT_EQ(w->lblPrompt()->font().family(), "Courier");
    EXPECT_EQ(w->tRefresh()->interval(), 10000);
    EXPECT_TRUE(w->tRefresh()->isActive());
    EXPECT_TRUE(app.engine().WindowIsOpen("vlLog"));
    // A second call must hand back the open window and not build another.
    EXPECT_EQ(ui::vlLog::instance(), w);

    // The bottom row follows the bottom edge, the command line widens with
    // the window, the log fills what is left; the prompt stays where it is.
    const QRect button = w->btnBottom()->geometry();
    const QRect command = w->txtCommand()->geometry();
    const QRect prompt = w->lblPrompt()->geometry();
    const QRect log = w->txtLog()->geometry();
    // Growing by 100 both ways separates the anchors: the button moves by both amounts, the
    // command line moves down and gets wider, the log grows in both directions.
    w->resize(w->size() + QSize(100, 100));
    EXPECT_EQ(w->btnBottom()->geometry(), button.translated(100, 100));
    EXPECT_EQ(w->txtCommand()->geometry(), command.translated(0, 100).adjusted(0, 0, 100, 0));
    EXPECT_EQ(w->lblPrompt()->geometry(), prompt);
    EXPECT_EQ(w->txtLog()->geometry(), log.adjusted(0, 0, 100, 100));

    EXPECT_TRUE(w->_FileClose_Action());
    EXPECT_FALSE(app.engine().WindowIsOpen("vlLog"));
}

TEST_F(LogWindow, RendersTheWholeLogAndFollowsItsEnd) {
    logLines(300);
    ui::vlLog* w = ui::vlLog::instance();
    w->RenderLog();
    EXPECT_EQ(w->txtLog()->toPlainText(), expectedText());
    EXPECT_EQ(bar(w)->value(), bar(w)->maximum());
    // Without this the check above could pass with 0 on both sides, for a log too short to scroll.
    EXPECT_GT(bar(w)->maximum(), 0);

    // Unchanged log: the reading position stays, even with auto scroll.
    bar(w)->setValue(10);
    w->tRefresh_Action();
    EXPECT_EQ(bar(w)->value(), 10);

    logLines(50, "more ");
    // New lines have arrived this time, so the same timer action that just left the position alone
    // now jumps to the end.
    w->tRefresh_Action();
    EXPECT_EQ(w->txtLog()->toPlainText(), expectedText());
    EXPECT_EQ(bar(w)->value(), bar(w)->maximum());
}

TEST_F(LogWindow, WithoutAutoScrollOnlyBottomScrolls) {
    logLines(300);
    ui::vlLog* w = ui::vlLog::instance();
    w->RenderLog();
    w->chkAutoScroll()->setChecked(false);
    // A position away from both ends, so that a jump either to the top or to the bottom would be
    // noticed.
    bar(w)->setValue(5);
    logLines(20, "later ");
    w->RenderLog();
    EXPECT_EQ(w->txtLog()->toPlainText(), expectedText());
    EXPECT_EQ(bar(w)->value(), 5);

    w->btnBottom()->click();
    EXPECT_EQ(bar(w)->value(), bar(w)->maximum());
}

TEST_F(LogWindow, ReturnEchoesTheFieldIntoTheLog) {
    ui::vlLog* w = ui::vlLog::instance();
    w->txtCommand()->setText("ab");
    // An ordinary key reaches the field as typing and logs nothing; only Return sends the whole
    // field to the log.
    press(w->txtCommand(), Qt::Key_C, "c");
    EXPECT_EQ(w->txtCommand()->text(), "abc");
    EXPECT_EQ(app.countLogged(". abc"), 0);

    press(w->txtCommand(), Qt::Key_Return, "\r");
    EXPECT_EQ(app.logMessages().last(), ". abc");
    EXPECT_TRUE(w->txtLog()->toPlainText().endsWith("] . abc\n"));
    EXPECT_TRUE(w->txtCommand()->text().isEmpty());

    // The field was cleared by the Return before, and an empty one is still echoed, as the prompt
    // alone.
    press(w->txtCommand(), Qt::Key_Return, "\r");
    EXPECT_EQ(app.logMessages().last(), ". ");
    // The handler returns false for Return just as for other keys.
    for (const QString key : {"x", "\r", ""}) EXPECT_FALSE(w->txtCommand_KeyDown(key));
}

TEST_F(LogWindow, BannerIsWrittenOnceARunAndShowsAtTheNextRender) {
    // Set before the banner is written, because its address line must show this value. The
    // variable belongs to the whole process, so it is removed at the end.
    qputenv("QUORVANE_SUPPORT_EMAIL", "desk@example.net");
    app.engine().Log("APP", "Connection failed", false);
    ui::vlLog* w = ui::vlLog::instance();
    w->RenderLog();
    const QString before = w->txtLog()->toPlainText();
    w->ShowAndScrollToBottom();
    EXPECT_TRUE(ui::vlLog::bannerWritten());
    const QStringList messages = app.logMessages();
    // One message logged above plus the ten banner lines. The assertion keeps the start passed to
    // mid from going negative.
    ASSERT_GE(messages.size(), 11);
    EXPECT_EQ(messages.mid(messages.size() - 11),
              QStringList{"Connection failed"} + ui::supportBannerLines("desk@example.net"));
    EXPECT_EQ(w->txtLog()->toPlainText(), before);  // not rendered by the call itself

    w->close();
    // With the old window destroyed, instance() below has to build a new one. The banner must
    // still not be written again, so the memory of it cannot live in the window object.
    delete ui::vlLog::find();
    const qsizetype lines = app.engine().AppLog().size();
    ui::vlLog::instance()->ShowAndScrollToBottom();
    EXPECT_EQ(app.engine().AppLog().size(), lines);
    ui::vlLog::find()->RenderLog();
    EXPECT_EQ(ui::vlLog::find()->txtLog()->toPlainText(), expectedText());
    qunsetenv("QUORVANE_SUPPORT_EMAIL");
}

TEST_F(LogWindow, AFailureLoggedWithItsDialogOpensTheWindowBeforeTheBox) {
    bool bannerBeforeBox = false;
    // Registered before logging, because the box opens inside the Log call. The callback runs
    // while the box is up and notes whether the window exists and the banner's closing line is
    // already the last message.
    app.boxes->whileNextBoxOpen(
        [&] { bannerBeforeBox = ui::vlLog::find() != nullptr && app.logMessages().endsWith(""); });
    app.engine().Log("APP", "Could not reach the service", true);
    ASSERT_NE(ui::vlLog::find(), nullptr);
    EXPECT_TRUE(bannerBeforeBox);
    EXPECT_EQ(app.boxes->texts(), QStringList{"Could not reach the service"});
    const QStringList messages = app.logMessages();
    const qsizetype at = messages.lastIndexOf("Could not reach the service");
    ASSERT_GE(at, 0);
    // Exactly the ten banner lines follow the message. The error sentence is the fourth of them,
    // hence at + 4.
    EXPECT_EQ(messages.size() - at - 1, 10);
    EXPECT_EQ(messages[at + 4], "   The application has run into an unexpected error.");
}

}  // namespace
