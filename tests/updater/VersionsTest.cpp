/*
 * Pins down how version texts become numbers, how they are ordered and how they are built from
 * their parts, mostly through tables fed to parameterized tests. VersionToDouble packs a version
 * into one double, whose places can overflow into each other; CompareVersions orders two texts
 * without that limit, and some rows appear in both tables to show the difference. VersionStringFor
 * goes the other way, from parts to text. The last test changes the process-wide app version and
 * puts it back.
 */
#include <gtest/gtest.h>

#include "kits/QStringPrinter.h"
#include "updater/TarnException.h"
#include "updater/Versions.h"

namespace {

using Tarn::VersionToDouble;

struct VersionCase {
    const char* text;
    double number;
};

class VersionNumbers : public ::testing::TestWithParam<VersionCase> {};

// EXPECT_DOUBLE_EQ allows a few units in the last place, since fractions such as .2004 have no
// exact binary form.
TEST_P(VersionNumbers, GiveTheirNumber) {
    EXPECT_DOUBLE_EQ(VersionToDouble(QString::fromUtf8(GetParam().text)), GetParam().number)
        << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Table, VersionNumbers,
    ::testing::Values(VersionCase{"", 0}, VersionCase{"1.2.3b4", 1002003.2004},
                      VersionCase{"1.2.3B4", 1002003.2004}, VersionCase{"1.0d69", 1000000.0069},
                      VersionCase{"1.2.3D4", 1002003.0004}, VersionCase{"1.2", 1002000.4},
                      VersionCase{"1.2.3 (45)", 1002003.4045}, VersionCase{"1.2.3 (0)", 1002003.4},
                      VersionCase{"1.2.3", 1002003.4}, VersionCase{"1.2.3 (1)", 1002003.4001},
                      VersionCase{"2", 2000000.4}, VersionCase{"1.2.3.4", 1002003.4},
                      VersionCase{"1..2", 1000002.4}, VersionCase{".", 0.4}, VersionCase{"x\n1.2", 1002000.4},
                      VersionCase{"1.2.3b2001", 1002003.4001},
                      VersionCase{"999.999.999 (9999)", 999999999.4 + 0.9999},
                      // A place of 1000 or more carries: 1.1000 has the number of 2.0.
                      VersionCase{"2024.1", 2024001000.4}, VersionCase{"1.1000", 2000000.4},
                      VersionCase{"1.2b10000", 1002001.2}, VersionCase{"0001.02.003", 1002003.4}));

class MalformedVersions : public ::testing::TestWithParam<const char*> {};

// FAIL returns from the test, so reaching the catch block is the one way to pass. The message must
// quote the whole text, and the stack is checked for content before last(), which an empty list
// does not allow.
TEST_P(MalformedVersions, AreNotProperlyFormatted) {
    const QString text = QString::fromUtf8(GetParam());
    try {
        VersionToDouble(text);
        FAIL() << "no exception for " << GetParam();
    } catch (const Tarn::TarnException& error) {
        EXPECT_EQ(error.Message(), QStringLiteral("Version is not properly formatted: ") + text);
        ASSERT_FALSE(error.Stack().isEmpty());
        EXPECT_EQ(error.Stack().last(), QStringLiteral("Tarn.VersionToDouble"));
    }
}

// Nothing may stand around a version on its own line, not even a space, and a stage letter needs a
// number after it. A space is accepted just before a number in brackets.
INSTANTIATE_TEST_SUITE_P(Table, MalformedVersions,
                         ::testing::Values("1.2.3b", "V1.2", " 1.2", "1.2 ", "1.2-beta", "1.2 b4", "1.2e3",
                                           "\xd9\xa1.2"));

// Every text the pattern takes is a version, however long its digit runs.
class LongVersions : public ::testing::TestWithParam<const char*> {};

// Comparing the text with itself sends it through the second function as well. The long run of
// nines fits no 64-bit integer, so neither function may depend on such a conversion succeeding.
TEST_P(LongVersions, AreAccepted) {
    const QString text = QString::fromUtf8(GetParam());
    EXPECT_NO_THROW(VersionToDouble(text)) << GetParam();
    EXPECT_NO_THROW(Tarn::CompareVersions(text, text)) << GetParam();
}

INSTANTIATE_TEST_SUITE_P(Table, LongVersions,
                         ::testing::Values("1000.0", "1.2.1000", "1.2 (10000)", "1.2.3b0000000000000000001",
                                           "1.2.1234567890123456789",
                                           "1.2.3b99999999999999999999999999999999999999999"));

struct OrderCase {
    const char* older;
    const char* newer;
};

class VersionOrdering : public ::testing::TestWithParam<OrderCase> {};

// Both directions are checked, so a comparison that gave the same sign for any pair would fail.
// The number alone would not do: 1.2.3b2001 has 1002003.4001, above the 1002003.4 of 1.2.3, and
// must still come first.
TEST_P(VersionOrdering, OlderComesFirst) {
    const QString older = QString::fromUtf8(GetParam().older);
    const QString newer = QString::fromUtf8(GetParam().newer);
    EXPECT_LT(Tarn::CompareVersions(older, newer), 0) << GetParam().older << " < " << GetParam().newer;
    EXPECT_GT(Tarn::CompareVersions(newer, older), 0) << GetParam().newer << " > " << GetParam().older;
}

// The first rows agree with the numbers; from "carry" on the numbers would
// carry into the next place or lose digits, and the order still holds.
INSTANTIATE_TEST_SUITE_P(Table, VersionOrdering,
                         ::testing::Values(OrderCase{"1.2.3d9", "1.2.3a1"}, OrderCase{"1.2.3a1", "1.2.3b1"},
                                           OrderCase{"1.2.3b1", "1.2.3"}, OrderCase{"1.2.3", "1.2.3 (1)"},
                                           OrderCase{"1.2.3 (999)", "1.2.4d0"}, OrderCase{"", "0"},
                                           OrderCase{"1.9", "1.10"},
                                           // carry
                                           OrderCase{"1.2.3b2001", "1.2.3"},
                                           OrderCase{"1.2.3 (5000)", "1.2.4d0"},
                                           OrderCase{"1.999.0", "1.1000.0"}, OrderCase{"1.1000.0", "2.0"},
                                           OrderCase{"999.1", "2024.1"}, OrderCase{"2024.1", "2024.1.1"},
                                           OrderCase{"1.2.12345678901234567890", "1.2.12345678901234567891"},
                                           OrderCase{"99999999999999999999999", "100000000000000000000000"},
                                           OrderCase{"1.2.3b99999999999999999999999999", "1.2.3"}));

TEST(VersionOrdering, EqualVersionsCompareEqual) {
    // Missing places count as 0, while leading zeros, letter case and a fourth place make no
    // difference. Empty text equals 0.0d0, a development version, which is why the ordering table
    // puts it below the final version "0".
    for (const auto& [a, b] :
         {std::pair{"1.2", "1.2.0"}, std::pair{"1.2.3", "1.2.3 (0)"}, std::pair{"01.002.3b4", "1.2.3B04"},
          std::pair{"", "0.0d0"}, std::pair{"1.2.3.4", "1.2.3"}})
        EXPECT_EQ(Tarn::CompareVersions(a, b), 0) << a << " = " << b;
}

TEST(VersionOrder, DevelopmentBelowAlphaBelowBetaBelowFinal) {
    // Each step stays below the next in the double itself: 1.2.3 is 1002003.4, 1.2.3 (1) is
    // 1002003.4001, and 1.2.3 (999) is 1002003.4999, still less than the 1002004 of 1.2.4d0.
    EXPECT_LT(VersionToDouble("1.2.3d9"), VersionToDouble("1.2.3a1"));
    EXPECT_LT(VersionToDouble("1.2.3a1"), VersionToDouble("1.2.3b1"));
    EXPECT_LT(VersionToDouble("1.2.3b1"), VersionToDouble("1.2.3"));
    EXPECT_LT(VersionToDouble("1.2.3"), VersionToDouble("1.2.3 (1)"));
    EXPECT_LT(VersionToDouble("1.2.3 (999)"), VersionToDouble("1.2.4d0"));
}

// Stage runs from 0 to 3 in the order d, a, b, final, as the rows below show.
struct StringCase {
    qint64 major, minor, bug, stage, nonRelease;
    const char* text;
};

class VersionStrings : public ::testing::TestWithParam<StringCase> {};

// Reading back means here that the parser takes the text; the number it gives is not compared.
TEST_P(VersionStrings, AreBuiltAndReadBack) {
    const StringCase& c = GetParam();
    const QString text = Tarn::VersionStringFor(c.major, c.minor, c.bug, c.stage, c.nonRelease);
    EXPECT_EQ(text, QString::fromUtf8(c.text));
    EXPECT_NO_THROW(VersionToDouble(text));
}

// A bug number of 0 is left out, but a minor of 0 is written. The last number is written after a
// stage letter even when it is 0, as in 1.0d0, while a final version puts it in brackets and drops
// a 0.
INSTANTIATE_TEST_SUITE_P(
    Table, VersionStrings,
    ::testing::Values(StringCase{1, 2, 3, 2, 4, "1.2.3b4"}, StringCase{1, 0, 0, 0, 69, "1.0d69"},
                      StringCase{1, 2, 0, 3, 0, "1.2"}, StringCase{1, 2, 3, 3, 45, "1.2.3 (45)"},
                      StringCase{2, 0, 0, 1, 0, "2.0a0"}, StringCase{1, 0, 0, 0, 0, "1.0d0"},
                      StringCase{1, 0, 0, 3, 0, "1.0"}));

TEST(AppVersionString, IsTheRunningVersion) {
    // The version is shared by the whole process, so it is saved first and set again at the end
    // for the tests that follow.
    const Tarn::AppVersionParts saved = Tarn::AppVersion();
    Tarn::SetAppVersion({1, 0, 0, 0, 69});
    EXPECT_EQ(Tarn::AppVersionString(), QStringLiteral("1.0d69"));
    EXPECT_DOUBLE_EQ(VersionToDouble(Tarn::AppVersionString()), 1000000.0069);
    Tarn::SetAppVersion(saved);
}

}  // namespace
