/*
 * Checks the rules behind the log window's text without opening a window: how lines are joined,
 * what has to be redrawn when the log changes, and what the support banner says.
 */
#include <gtest/gtest.h>

#include "ui/timer/LogBanner.h"
#include "ui/timer/LogViewSync.h"

namespace {

using Kind = ui::LogViewSync::Step::Kind;

TEST(LogView, EveryLineEndsWithALineFeed) {
    EXPECT_EQ(ui::renderLogText({}), "");
    EXPECT_EQ(ui::renderLogText({"[t] a", "[t] "}), "[t] a\n[t] \n");
}

TEST(LogView, OnlyNewLinesAreAppendedAndAShrunkLogIsRebuilt) {
    ui::LogViewSync sync;
    const struct {
        QStringList log;
        Kind kind;
        qsizetype firstLine;
    } steps[] = {
        {{}, Kind::Unchanged, 0},
        {{"a"}, Kind::Rebuild, 0},
        {{"a"}, Kind::Unchanged, 0},
        {{"a", "b", "c"}, Kind::Append, 1},
        {{"a", "b"}, Kind::Rebuild, 0},       // shrank
        {{"x", "y", "z"}, Kind::Rebuild, 0},  // not the log shown before
        {{"x", "y", "z", "multi\nline"}, Kind::Append, 3},
    };
    // One sync object goes through all steps, so each result depends on the log of the step before
    // and the order matters. Going from "a" to three lines appends from index 1; "x", "y", "z" is
    // longer than "a", "b" but begins differently, so it is rebuilt.
    for (const auto& s : steps) {
        const auto step = sync.update(s.log);
        EXPECT_EQ(step.kind, s.kind) << s.log.join('|').toStdString();
        EXPECT_EQ(step.firstLine, s.firstLine) << s.log.join('|').toStdString();
    }
    // Counts log entries, not visible lines: "multi\nline" is one.
    EXPECT_EQ(sync.shownLines(), 4);
}

TEST(LogView, BannerHasTenLinesWithTheSupportAddress) {
    const QString stars(40, '*');
    EXPECT_EQ(ui::supportBannerLines("help@example.org"),
              (QStringList{"", "", stars, "   The application has run into an unexpected error.", "",
                           "   Please send the full contents of this window to:", "   help@example.org",
                           stars, "", ""}));
}

}  // namespace
