#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include "ScriptedResponder.h"
#include "platform/Dialogs.h"
#include "platform/MessageBoxResponder.h"

using platform::Answer;
using platform::BoxKind;
using platform::Dialogs;
using testing_support::ScopedScriptedResponder;

TEST(Dialogs, ScriptedAnswersComeFromTheQueueInOrder) {
    ScopedScriptedResponder responder;
    responder->queueAnswer(Answer::Yes);
    responder->queueAnswer(Answer::No);
    EXPECT_TRUE(Dialogs::askYesNo("first?"));
    EXPECT_FALSE(Dialogs::askYesNo("second?"));
    EXPECT_FALSE(Dialogs::askYesNo("unscripted questions answer No"));
    ASSERT_EQ(responder->shown().size(), 3u);
    EXPECT_EQ(responder->shown()[0].kind, BoxKind::Question);
}

TEST(Dialogs, RecordsEveryTextShown) {
    ScopedScriptedResponder responder;
    Dialogs::message("one");
    Dialogs::askYesNo("two?");
    EXPECT_EQ(responder->texts(), QStringList({"one", "two?"}));
    EXPECT_EQ(responder->shown()[0].kind, BoxKind::Message);
}

TEST(Dialogs, CallbackRunsWhileTheBoxIsOpenAndCanOpenANestedBox) {
    ScopedScriptedResponder responder;
    QStringList order;
    responder->whileNextBoxOpen([&] {
        order << "inside";
        Dialogs::message("nested");
    });
    Dialogs::message("outer");
    order << "after";
    EXPECT_EQ(order, QStringList({"inside", "after"}));
    // The outer box is recorded first: it was open when the nested one came.
    EXPECT_EQ(responder->texts(), QStringList({"outer", "nested"}));
}

TEST(Dialogs, AfterBoxClosedHookRunsOncePerBox) {
    ScopedScriptedResponder responder;
    int closed = 0;
    Dialogs::setAfterBoxClosed([&] { ++closed; });
    Dialogs::message("a");
    Dialogs::askYesNo("b?");
    Dialogs::setAfterBoxClosed({});
    EXPECT_EQ(closed, 2);
}

TEST(Dialogs, ResponderIsRestoredWhenTheScopeEnds) {
    const auto before = Dialogs::responder();
    {
        ScopedScriptedResponder responder;
        EXPECT_NE(Dialogs::responder(), before);
    }
    EXPECT_EQ(Dialogs::responder(), before);
}

// The real boxes: no title of their own; a message has no icon, a question
// the question icon. Each box is read and answered while it is open.
TEST(MessageBoxes, NoTitleAndOnlyQuestionsCarryAnIcon) {
    struct Seen {
        QString title;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QString text;
        bool found = false;
    };
    const auto answerNextBox = [](Seen& seen, QMessageBox::StandardButton press) {
        auto* poll = new QTimer;
        QObject::connect(poll, &QTimer::timeout, poll, [poll, &seen, press] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            seen = {box->windowTitle(), box->icon(), box->text(), true};
            box->button(press)->click();
            poll->deleteLater();
        });
        poll->start(10);
    };
    platform::MessageBoxResponder responder;

    Seen message;
    answerNextBox(message, QMessageBox::Ok);
    EXPECT_EQ(responder.respond(BoxKind::Message, "Session starting soon! "), Answer::Ok);
    ASSERT_TRUE(message.found);
    EXPECT_EQ(message.text, "Session starting soon! ");
    EXPECT_TRUE(message.title.isEmpty()) << message.title.toStdString();
    EXPECT_EQ(message.icon, QMessageBox::NoIcon);

    Seen question;
    answerNextBox(question, QMessageBox::No);
    EXPECT_EQ(responder.respond(BoxKind::Question, "Leave Session"), Answer::No);
    ASSERT_TRUE(question.found);
    EXPECT_TRUE(question.title.isEmpty()) << question.title.toStdString();
    EXPECT_EQ(question.icon, QMessageBox::Question);

    answerNextBox(question, QMessageBox::Yes);
    EXPECT_EQ(responder.respond(BoxKind::Question, "Session starting now!"), Answer::Yes);
}
