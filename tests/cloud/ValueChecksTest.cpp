/*
 * Pins down the small functions that vet the pieces of a service path and turn reply text into
 * values. Most tests run a table of inputs through one function and print the input on failure, so
 * a new case is one more table entry. The path checks answer yes or no, while the reply readers
 * fall back to zero or an invalid time when the text cannot be read. The text fields of MemberData
 * are measured in UTF-8 bytes, not characters.
 */
#include <gtest/gtest.h>

#include <ctime>

#include "cloud/PathSegments.h"
#include "cloud/ReplyValues.h"
#include "cloud/RizovSession.h"

namespace {

TEST(PathSegments, Dates) {
    // 2024 is a leap year, so 29 February exists; the same day in 2025 is refused below.
    for (const char* good : {"2026-12-13", "2024-02-29", "0001-01-01"})
        EXPECT_TRUE(cloud::isValidDateSegment(good)) << good;
    // The form is strict: two-digit day, dashes, a day that exists and nothing after it. The last
    // entry has the right shape but uses Arabic-Indic digits, which Unicode counts as digits, so a
    // check by digit class alone would let it through.
    for (const char* bad : {"", "2026-12-1", "2026/12/13", "2026-13-01", "2025-02-29", "2026-12-13/x",
                            "../2026-1", "2026-12-13 ", "٢٠٢٦-١٢-١٣"})
        EXPECT_FALSE(cloud::isValidDateSegment(QString::fromUtf8(bad))) << bad;
}

TEST(PathSegments, Times) {
    for (const char* good : {"00:00:00", "09:30:00", "23:59:59"})
        EXPECT_TRUE(cloud::isValidTimeSegment(good)) << good;
    // Hours need two digits and stop at 23, seconds are required, and nothing may follow them.
    for (const char* bad : {"", "9:00:00", "24:00:00", "12:60:00", "12:00", "12:00:00.json", "12:00:00?x"})
        EXPECT_FALSE(cloud::isValidTimeSegment(bad)) << bad;
}

TEST(PathSegments, UserIds) {
    for (const char* good : {"abc123", "Xy_z-9", "ümlaut"})
        EXPECT_TRUE(cloud::isValidUserIdSegment(QString::fromUtf8(good))) << good;
    // Separators, control characters and the dot are refused, while letters outside ASCII pass.
    for (const char* bad : {"", "a/b", "a.b", "a#b", "a$b", "a[b", "a]b", "a?b", "a&b", "a\nb", "a\tb", ".."})
        EXPECT_FALSE(cloud::isValidUserIdSegment(bad)) << bad;
}

TEST(MemberData, TextFieldsKeepTheFirst200Bytes) {
    cloud::MemberData member;
    // 250 bytes are cut to 200, and the 200 on the next line stay whole, so the limit itself still
    // fits.
    member.User = QString(250, 'u');
    member.Task = QString(200, 't');
    EXPECT_EQ(QString(member.User), QString(200, 'u'));
    EXPECT_EQ(QString(member.Task), QString(200, 't'));
    EXPECT_EQ(member.Joined, 0);
    EXPECT_EQ(member.MessageID, 0);
}

TEST(MemberData, CutFallsOnACharacterBoundary) {
    // 199 ASCII bytes then a 2-byte character: the character would end at byte 201.
    cloud::MemberData member;
    member.Task = QString(199, 'a') + QString::fromUtf8("é");
    EXPECT_EQ(member.Task.utf8().size(), 199);
    // A 4-byte character starting at byte 198 is dropped whole.
    member.Task = QString(198, 'a') + QString::fromUtf8("😀");
    EXPECT_EQ(member.Task.utf8().size(), 198);
    // 196 bytes plus the 4 of the character make exactly 200, so it is kept.
    member.Task = QString(196, 'a') + QString::fromUtf8("😀");
    EXPECT_EQ(QString(member.Task), QString(196, 'a') + QString::fromUtf8("😀"));
}

TEST(ReplyValues, SlotHour) {
    // Reading stops at the first character that cannot belong to a whole number, so "12.5:00"
    // gives 12, and leading spaces are skipped. Text without a leading number gives 0, which is
    // also the answer for midnight: callers cannot tell the two apart.
    const std::pair<const char*, int> cases[] = {
        {"09:00:00", 9}, {"17:30:00", 17}, {"00:00:00", 0}, {"7", 7},
        {"x9:00:00", 0}, {"", 0},          {"12.5:00", 12}, {" 8:00:00", 8},
    };
    for (const auto& [key, hour] : cases) EXPECT_EQ(cloud::slotHour(key), hour) << key;
}

TEST(ReplyValues, JoinedMarkIsReadLikeEveryWholeNumber) {
    const std::pair<const char*, std::int64_t> cases[] = {
        {"1", 1},
        {" 2 ", 2},
        {"0", 0},
        {"3.9", 3},
        {"-1.5", -1},                   // cut toward zero, not down
        {"3000000000", -2147483648LL},  // outside 32 bits: the lowest value, so not joined
        {"", 0},                        // no number: not joined
        {"yes", 0},
    };
    for (const auto& [text, value] : cases) EXPECT_EQ(cloud::joinedMark(text), value) << text;
}

TEST(ReplyValues, SessionStartIsLocalTime) {
    const QDateTime start = cloud::sessionStart("2026-12-13", "14:00:00");
    ASSERT_TRUE(start.isValid());
    EXPECT_EQ(start.timeSpec(), Qt::LocalTime);
    EXPECT_EQ(start.date(), QDate(2026, 12, 13));
    EXPECT_EQ(start.time(), QTime(14, 0));
    // A missing time gives an invalid result, not midnight.
    EXPECT_FALSE(cloud::sessionStart("2026-12-13", "").isValid());
    EXPECT_FALSE(cloud::sessionStart("13.12.2026", "14:00:00").isValid());
}

}  // namespace

namespace {

// Sets TZ for the rest of the test process (each test runs in its own).
void useTimeZone(const char* zone) {
    qputenv("TZ", zone);
    // The C library may keep the zone it read earlier until tzset makes it look at TZ again.
    tzset();
}

TEST(ReplyValues, SessionStartInTheGapOfADaylightSavingChangeIsUnreadable) {
    useTimeZone("Europe/Berlin");
    // Clocks went from 02:00 to 03:00 on 30 March 2031.
    EXPECT_FALSE(cloud::sessionStart("2031-03-30", "02:30:00").isValid());
    // The clock shows two hours between 01:30 and 03:30, but the hour from 02:00 was skipped, so
    // only 3600 seconds passed.
    const QDateTime after = cloud::sessionStart("2031-03-30", "03:30:00");
    ASSERT_TRUE(after.isValid());
    EXPECT_EQ(after.toSecsSinceEpoch() - cloud::sessionStart("2031-03-30", "01:30:00").toSecsSinceEpoch(),
              3600);
}

}  // namespace
