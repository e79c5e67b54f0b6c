/*
 * Tests the dialog layer from two sides. In the Dialogs tests a scripted responder takes the place
 * of real boxes for the length of a scope, giving queued answers and recording what was shown. The
 * MessageBoxes tests open real QMessageBox windows through MessageBoxResponder. Its calls block
 * until the box closes, so a timer started beforehand finds the box, reads it and closes it from
 * inside the modal loop.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <memory>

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
    // Answers are taken first in, first out; the third question finds the queue empty and gets No.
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
    // The callback serves one box: the nested message does not run it again, or "inside" would
    // appear twice in the order.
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
    // The hook is set on Dialogs, not on the scoped responder, and it refers to a local counter,
    // so it has to be cleared before the test returns.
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
    // Must be called before respond(), which does not return until the box is closed. seen is held
    // by reference and has to live until then.
    const auto answerNextBox = [](Seen& seen, QMessageBox::StandardButton press) {
        auto* poll = new QTimer;
        QObject::connect(poll, &QTimer::timeout, poll, [poll, &seen, press] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // No box is open yet: the next tick, 10 ms later, looks again.
            if (!box) return;
            // Read before the click, since the click closes the box.
            seen = {box->windowTitle(), box->icon(), box->text(), true};
            box->button(press)->click();
            poll->deleteLater();
        });
        poll->start(10);
    };
    platform::MessageBoxResponder responder;

    Seen message;
    answerNextBox(message, QMessageBox::Ok);
    EXPECT_EQ(responder.respond(BoxKind::Message, "Session starting soon! ", nullptr), Answer::Ok);
    ASSERT_TRUE(message.found);
    // The blank at the end must survive: the text is shown as given.
    EXPECT_EQ(message.text, "Session starting soon! ");
    EXPECT_TRUE(message.title.isEmpty()) << message.title.toStdString();
    EXPECT_EQ(message.icon, QMessageBox::NoIcon);

    Seen question;
    answerNextBox(question, QMessageBox::No);
    EXPECT_EQ(responder.respond(BoxKind::Question, "Leave Session", nullptr), Answer::No);
    ASSERT_TRUE(question.found);
    EXPECT_TRUE(question.title.isEmpty()) << question.title.toStdString();
    EXPECT_EQ(question.icon, QMessageBox::Question);

    // question.found is still true from the last box, so this round is judged by the returned
    // answer alone.
    answerNextBox(question, QMessageBox::Yes);
    EXPECT_EQ(responder.respond(BoxKind::Question, "Session starting now!", nullptr), Answer::Yes);
}

// A box belongs to its owner's window, and stays on top whenever a window of
// the program does (the report form, the pinned timer): under such a window
// the modal box would block the program unseen. Each kind of box, read while
// it is open.
TEST(MessageBoxes, ABoxBelongsToItsOwnerAndShowsAboveWindowsThatStayOnTop) {
    struct Case {
        const char* name;
        bool ownerStaysOnTop;
        bool anotherStaysOnTop;
        // Whether the box is given a control of ownerWindow as its owner, or null.
        bool owned;
        bool boxOnTop;
    };
    const Case cases[] = {
        {"owned by a window on top", true, false, true, true},
        {"owned by a plain window while another stays on top", false, true, true, true},
        {"without owner while a window stays on top", false, true, false, true},
        {"owned, no window on top", false, false, true, false},
    };
    for (const Case& c : cases) {
        // Four cases with three kinds give twelve boxes. The windows are built anew for each, so
        // no stay-on-top flag carries over.
        for (const BoxKind kind : {BoxKind::Message, BoxKind::Question, BoxKind::Explained}) {
            SCOPED_TRACE(std::string(c.name) + " kind " + std::to_string(int(kind)));
            QWidget ownerWindow;
            ownerWindow.setWindowFlag(Qt::WindowStaysOnTopHint, c.ownerStaysOnTop);
            // A control inside the window is passed as owner, not the window itself: the box has
            // to find the window above it.
            auto* ownerControl = new QWidget(&ownerWindow);
            ownerWindow.show();
            QWidget other;
            other.setWindowFlag(Qt::WindowStaysOnTopHint, c.anotherStaysOnTop);
            other.show();

            QWidget* parent = nullptr;
            bool onTop = false;
            bool found = false;
            auto* poll = new QTimer;
            QObject::connect(poll, &QTimer::timeout, poll, [&, poll] {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                if (!box) return;
                found = true;
                parent = box->parentWidget();
                onTop = box->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
                // reject() closes the box whatever its kind, with no need to know its buttons.
                box->reject();
                poll->deleteLater();
            });
            poll->start(10);
            platform::MessageBoxResponder responder;
            QWidget* const owner = c.owned ? ownerControl : nullptr;
            if (kind == BoxKind::Explained) {
                responder.respondExplained({"message", "why", "Do", "Leave"}, owner);
            } else {
                responder.respond(kind, "text", owner);
            }
            ASSERT_TRUE(found);
            // Without an owner the parent is not checked, just the stay-on-top flag below.
            if (c.owned) {
                EXPECT_EQ(parent, &ownerWindow);
            }
            // The third case has no owner and still expects true, because the other window stays
            // on top; in the fourth no window does, so the box must not either.
            EXPECT_EQ(onTop, c.boxOnTop);
        }
    }
}
