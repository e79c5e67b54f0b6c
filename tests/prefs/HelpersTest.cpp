/*
 * Checks the small helpers around the preferences: number conversion and pausing, line-ending
 * handling, reading stored texts, message and beep hooks, and the rendering of key-value
 * parameters. Most are plain functions checked against tables of input and expected result. The
 * ZoHelper tests instead install window hooks that count calls in local variables, so they have to
 * clear the hooks before they end.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTimer>

#include "ScriptedResponder.h"
#include "prefs/MiscHelpers.h"
#include "prefs/NamedStrings.h"
#include "prefs/ParseParams.h"
#include "prefs/StringHelpers.h"
#include "prefs/StringUtils.h"
#include "prefs/ZoHelper.h"
#include "prefs/modVisualBasic.h"

namespace {

// The fraction is dropped, not rounded down, so -2.9 gives -2. A number outside the 32-bit range
// gives -2147483648 whatever its sign: 3000000000 does, while 2147483647 is the largest that still
// comes through. Blanks around a number and exponents are accepted, so "1e3" gives 1000.
TEST(IntTest, NumericValuesAreCutTowardZero) {
    const struct {
        QVariant value;
        qint64 expected;
    } cases[] = {
        {QStringLiteral("1"), 1},
        {QStringLiteral("0"), 0},
        {QStringLiteral("-7"), -7},
        {QStringLiteral("2.9"), 2},
        {QStringLiteral("-2.9"), -2},
        {QStringLiteral(" 12 "), 12},
        {QStringLiteral("3000000000"), -2147483648LL},
        {QStringLiteral("-3000000000"), -2147483648LL},
        {QStringLiteral("2147483647"), 2147483647},
        {QStringLiteral("1e3"), 1000},
        {QVariant(42), 42},
        {QVariant(-5.5), -5},
        {QVariant(3e9), -2147483648LL},
        {QVariant(qint64{-2147483648LL}), -2147483648LL},
    };
    for (const auto& c : cases)
        EXPECT_EQ(modVisualBasic::Int(c.value), c.expected) << c.value.toString().toStdString();
}

// The whole text must be a number, unlike in the store's readers, which take a leading one:
// "12abc" is refused here. An empty value and a boolean are refused too.
TEST(IntTest, NonNumericValuesRaiseTypeMismatch) {
    for (const QVariant& value :
         {QVariant(QString()), QVariant(QStringLiteral("yes")), QVariant(QStringLiteral("1 2")),
          QVariant(QStringLiteral("12abc")), QVariant(), QVariant(true)}) {
        try {
            modVisualBasic::Int(value);
            // Reached only when Int returned without throwing; otherwise a missing error would
            // pass unnoticed.
            ADD_FAILURE() << "no error for " << value.toString().toStdString();
        } catch (const modVisualBasic::RuntimeError& error) {
            EXPECT_EQ(error.ErrorNumber(), 13);
            EXPECT_EQ(error.Message(), "Type Mismatch");
        }
    }
}

TEST(SleepTest, KeepsTheEventLoopRunningDuringThePause) {
    bool fired = false;
    // The timer is due after 10 ms and can only fire if events are handled during the 50 ms pause.
    QTimer::singleShot(10, [&] { fired = true; });
    QElapsedTimer elapsed;
    elapsed.start();
    modVisualBasic::Sleep(50);
    EXPECT_TRUE(fired);
    // The limit is below 50 because a timer may fire slightly early.
    EXPECT_GE(elapsed.elapsed(), 40);
}

TEST(StringHelpersTest, IsEmptyOnlyForTheEmptyText) {
    EXPECT_TRUE(StringUtils::IsEmpty(QString()));
    EXPECT_TRUE(StringUtils::IsEmpty(QStringLiteral("")));
    EXPECT_FALSE(StringUtils::IsEmpty(QStringLiteral(" ")));
}

// A line end always starts another line, so "one\r\n" has two. "\r\n" counts as one end, but
// "\n\r" is two and gives three lines. The empty text still has one line.
TEST(StringHelpersTest, LineCount) {
    const struct {
        QString text;
        qint64 expected;
    } cases[] = {
        {QStringLiteral("one\r\ntwo\rthree\nfour"), 4},
        {QStringLiteral("one"), 1},
        {QStringLiteral("one\r\n"), 2},
        {QStringLiteral("\r\n\r\n"), 3},
        {QStringLiteral("\n\r"), 3},
        {QString(), 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StringHelpers::LineCount(c.text), c.expected) << c.text.toStdString();
}

TEST(StringHelpersTest, ReplaceLineEndings) {
    EXPECT_EQ(StringHelpers::ReplaceLineEndings(QStringLiteral("a\r\nb\rc\nd"), QStringLiteral("\n")),
              "a\nb\nc\nd");
    EXPECT_EQ(StringHelpers::ReplaceLineEndings(QStringLiteral("a\r\n\r\nb"), QStringLiteral("<br>")),
              "a<br><br>b");
    // In this order the two characters are separate line ends, so both are replaced.
    EXPECT_EQ(StringHelpers::ReplaceLineEndings(QStringLiteral("a\n\rb"), QStringLiteral("|")), "a||b");
    // Without a second argument the replacement is the line end of the platform.
    EXPECT_EQ(StringHelpers::ReplaceLineEndings(QStringLiteral("x\ry")),
              QStringLiteral("x") + StringHelpers::PlatformLineEnd() + "y");
}

TEST(StringHelpersTest, StrAndCR) {
    EXPECT_EQ(StringHelpers::Str(true), "true");
    EXPECT_EQ(StringHelpers::Str(false), "false");
    EXPECT_EQ(StringHelpers::Str(QStringLiteral(" As Is ")), " As Is ");
    EXPECT_EQ(MiscHelpers::CR(), QString(QChar(13)));
}

TEST(ZoHelperTest, GetStrGivesTheStoredTextOrEmpty) {
    NamedStrings store;
    store.Set("k", "v");
    // Written straight into the dictionary, because Set removes a key when given an empty text.
    store.Items()->insert("blank", "");
    EXPECT_EQ(ZoHelper::GetStr(store, "k"), "v");
    EXPECT_EQ(ZoHelper::GetStr(store, "blank"), "");
    EXPECT_EQ(ZoHelper::GetStr(store, "missing"), "");
}

TEST(ZoHelperTest, DebugLogShowsTheLogWindowAndABoxOnlyWhenAsked) {
    testing_support::ScopedScriptedResponder boxes;
    int logWindowShown = 0;
    // The first hook shows the log window, the second beeps. An empty one stands for no action in
    // this test.
    ZoHelper::InstallWindowHooks({[&] { ++logWindowShown; }, {}});

    ZoHelper::DebugLog(QStringLiteral("quiet"), false);
    EXPECT_EQ(logWindowShown, 0);
    EXPECT_TRUE(boxes->texts().isEmpty());

    ZoHelper::DebugLog(QStringLiteral("loud"), true);
    EXPECT_EQ(logWindowShown, 1);
    EXPECT_EQ(boxes->texts(), QStringList{"loud"});
    // The hook refers to a local counter, so it must not outlive the test.
    ZoHelper::InstallWindowHooks({});
}

TEST(ZoHelperTest, FailedSaveBeepsOnce) {
    testing_support::ScopedScriptedResponder boxes;
    int beeps = 0;
    ZoHelper::InstallWindowHooks({{}, [&] { ++beeps; }});
    NamedStrings store;
    // The parent folder doesn't exist, so the save fails without writing anything; the failure
    // reaches the beep hook.
    store.Save(QStringLiteral("/nonexistent-folder-for-test/x.preferences"));
    EXPECT_EQ(beeps, 1);
    ZoHelper::InstallWindowHooks({});
}

TEST(ParseParamsTest, RendersEntriesAsKeyEqualsQuotedValue) {
    const QList<QPair<QString, QString>> ordered{{"v", "1"}, {"t", "event"}};
    // A list keeps the order it was given, v before t, while a QVariantMap sorts by key and puts t
    // first.
    EXPECT_EQ(ParseParams::ToParamsString(ordered), "v=\"1\" t=\"event\"");

    QVariantMap map;
    map["v"] = 1;
    map["t"] = "event";
    EXPECT_EQ(ParseParams::ToParamsString(map), "t=\"event\" v=\"1\"") << "the map's own key order";
}

// Backslashes have to be doubled before quotes are escaped. The other way round, the backslash
// added for a quote would itself be doubled: a lone quote would become two backslashes and a
// quote, which ends the value early.
TEST(ParseParamsTest, EscapesBackslashesThenQuotes) {
    const struct {
        QString value;
        QString rendered;
    } cases[] = {
        {QStringLiteral("\\\""), QStringLiteral("k=\"\\\\\\\"\"")},  // \"  ->  \\\"
        {QStringLiteral("a\\b"), QStringLiteral("k=\"a\\\\b\"")},
        {QStringLiteral("say \"hi\""), QStringLiteral("k=\"say \\\"hi\\\"\"")},
        {QString(), QStringLiteral("k=\"\"")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseParams::ToParamsString(QList<QPair<QString, QString>>{{"k", c.value}}), c.rendered);
    EXPECT_EQ(ParseParams::ToParamsString(QVariantMap()), "");
    EXPECT_EQ(ParseParams::ToParamsString(QList<QPair<QString, QString>>{{"a b", "x"}}), "a b=\"x\"")
        << "keys are not escaped";
}

}  // namespace
