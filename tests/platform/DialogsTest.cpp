#include <gtest/gtest.h>

#include "ScriptedResponder.h"
#include "platform/Dialogs.h"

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
