#include <gtest/gtest.h>

#include "feedupdater/VersionRule.h"

namespace {

TEST(VersionIsNewer, TableOfCases) {
    const struct {
        const char* current;
        const char* candidate;
        bool newer;
    } cases[] = {
        {"1.2", "1.10", true},
        {"1.10", "1.9", false},
        {"2.0", "2.0", false},
        {"1.0", "1.0.0", true},
        {"1.0.0", "1.0", false},
        {"1.0", "1.0.0.1", true},
        {"2.0b5", "2.0", false},
        {"2.0", "2.0b5", true},
        {"1.0a", "1.0b", false},
        {"1.02", "1.2", false},
        {"10", "9.9", false},
        {"0.9", "1", true},
        {"1.2", "1.2 build 3", true},
        {"", "1", true},
        {"", "", false},
        {"abc", "xyz", false},
        {"1..3", "1.3", false},
        {"007", "7", false},
        // Digit runs beyond 64 bits compare by value, without wrapping.
        {"1.99999999999999999999", "1.100000000000000000000", true},
        {"1.100000000000000000000", "1.99999999999999999999", false},
        {"1.9223372036854775807", "1.9223372036854775808", true},
        {"1.18446744073709551616", "1.1", false},
        {"1.00000000000000000000000000001", "1.1", false},
        {"99999999999999999999999999999999", "100000000000000000000000000000000", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(
            feedupdater::VersionIsNewer(QString::fromLatin1(c.current), QString::fromLatin1(c.candidate)),
            c.newer)
            << '"' << c.current << "\" against \"" << c.candidate << '"';
}

TEST(VersionIsNewer, OnlyAsciiDigitsCount) {
    // Arabic-Indic digits are letters to the rule: they only separate.
    EXPECT_FALSE(feedupdater::VersionIsNewer(QStringLiteral("1.0"), QString::fromUtf8("1.0\u0663")));
}

}  // namespace
