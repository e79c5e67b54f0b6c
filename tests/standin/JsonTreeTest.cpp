// The path and value rules on their own, without a server.
#include <gtest/gtest.h>

#include "JsonTree.h"

namespace standin {
namespace {

// Checks by direct calls how request paths are split into keys, how JSON values are normalized,
// and how nesting and value counts are measured on raw text. Path cases run from a table in which
// nullopt means the path is refused. An empty TreePath is a success and stands for the root.
struct PathCase {
    const char* path;
    std::optional<TreePath> expected;
};

// Printed through std::string so that control bytes and broken UTF-8 appear escaped in failure
// output.
void PrintTo(const PathCase& c, std::ostream* os) { *os << ::testing::PrintToString(std::string(c.path)); }

class DatabasePathTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(DatabasePathTest, SplitsOrRefuses) {
    EXPECT_EQ(parseDatabasePath(GetParam().path), GetParam().expected);
}

// The refused bytes include 0xff, an overlong slash (c0 af) and a surrogate (ed a0 80), none valid
// in UTF-8. The last path has 26 letters and 7 digits, 33 keys, and is refused for its depth.
INSTANTIATE_TEST_SUITE_P(
    Cases, DatabasePathTest,
    ::testing::Values(
        PathCase{"/.json", TreePath{}}, PathCase{"/sessions/.json", TreePath{"sessions"}},
        PathCase{"/sessions.json", TreePath{"sessions"}},
        PathCase{"/sessions/2026-12-14/09:00:00/members/u1.json",
                 TreePath{"sessions", "2026-12-14", "09:00:00", "members", "u1"}},
        PathCase{"/members/u1/sessions/2026-12-14T09:00:00.json",
                 TreePath{"members", "u1", "sessions", "2026-12-14T09:00:00"}},
        PathCase{"/a/../b.json", std::nullopt}, PathCase{"/a//b.json", std::nullopt},
        PathCase{"//a.json", std::nullopt}, PathCase{"/a/b", std::nullopt},
        PathCase{"/a/b$.json", std::nullopt}, PathCase{"/a/b#c.json", std::nullopt},
        PathCase{"/a/[b].json", std::nullopt}, PathCase{"/a/\x01.json", std::nullopt},
        PathCase{"/a/\xff.json", std::nullopt}, PathCase{"/a/\xc0\xaf.json", std::nullopt},
        PathCase{"/a/\xed\xa0\x80.json", std::nullopt},
        PathCase{"/caf\xc3\xa9/\xf0\x9f\x98\x80.json", TreePath{"caf\xc3\xa9", "\xf0\x9f\x98\x80"}},
        PathCase{"a.json", std::nullopt},
        PathCase{"/a/b/c/d/e/f/g/h/i/j/k/l/m/n/o/p/q/r/s/t/u/v/w/x/y/z/0/1/2/3/4/5/6.json", std::nullopt}));

TEST(NormalizeValueTest, DropsNullsAndEmptiesAndRefusesBadKeys) {
    EXPECT_EQ(normalizeValue(Json::parse(R"({"a":null,"b":{},"c":[],"d":{"e":null},"f":1})"))->dump(),
              R"({"f":1})");
    // Losing everything yields null, which is still a value; nullopt is kept for bad keys, at any
    // depth.
    EXPECT_TRUE(normalizeValue(Json::parse(R"({"a":null})"))->is_null());
    EXPECT_FALSE(normalizeValue(Json::parse(R"({"a.b":1})")).has_value());
    EXPECT_FALSE(normalizeValue(Json::parse(R"({"x":{"":1}})")).has_value());
}

TEST(NestingDepthTest, CountsBracketsOutsideStringsOnly) {
    EXPECT_EQ(nestingDepth("1"), 0);
    EXPECT_EQ(nestingDepth(R"({"a":[{"b":1}]})"), 3);
    // The escaped quote does not end the string, so only the outer brace counts.
    EXPECT_EQ(nestingDepth(R"({"a":"[[[[\"{{"})"), 1);
}

TEST(CountValuesTest, CountsEveryValueOutsideStrings) {
    EXPECT_EQ(countValues("1"), 1u);
    // Seven: the outer object, 1, the array, 2, 3, the inner object and its string. Keys are not
    // counted.
    EXPECT_EQ(countValues(R"({"a":1,"b":[2,3],"c":{"d":"x,y{["}})"), 7u);
    auto arrayOf = [](size_t count) {
        std::string text = "[1";
        for (size_t i = 1; i < count; ++i) text += ",1";
        return text + "]";
    };
    // The array counts as a value too, so kMaxValues - 1 elements land exactly on the limit.
    EXPECT_TRUE(withinParseLimits(arrayOf(kMaxValues - 1)));
    EXPECT_FALSE(withinParseLimits(arrayOf(kMaxValues)));
}

}  // namespace
}  // namespace standin
