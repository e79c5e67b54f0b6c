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
        const char* text;
    } steps[] = {
        {{}, Kind::Unchanged, ""},
        {{"a"}, Kind::Rebuild, "a\n"},
        {{"a"}, Kind::Unchanged, ""},
        {{"a", "b", "c"}, Kind::Append, "b\nc\n"},
        {{"a", "b"}, Kind::Rebuild, "a\nb\n"},          // shrank
        {{"x", "y", "z"}, Kind::Rebuild, "x\ny\nz\n"},  // not the log shown before
        {{"x", "y", "z", "multi\nline"}, Kind::Append, "multi\nline\n"},
    };
    for (const auto& s : steps) {
        const auto step = sync.update(s.log);
        EXPECT_EQ(step.kind, s.kind) << s.log.join('|').toStdString();
        EXPECT_EQ(step.text, QString::fromLatin1(s.text)) << s.log.join('|').toStdString();
    }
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
