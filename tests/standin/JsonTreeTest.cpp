// The tree operations and path rules on their own, without a server.
#include <gtest/gtest.h>

#include "JsonTree.h"

namespace standin {
namespace {

struct PathCase {
    const char* path;
    std::optional<TreePath> expected;
};

void PrintTo(const PathCase& c, std::ostream* os) { *os << ::testing::PrintToString(std::string(c.path)); }

class DatabasePathTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(DatabasePathTest, SplitsOrRefuses) {
    EXPECT_EQ(parseDatabasePath(GetParam().path), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DatabasePathTest,
    ::testing::Values(PathCase{"/.json", TreePath{}}, PathCase{"/sessions/.json", TreePath{"sessions"}},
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
                      PathCase{"/caf\xc3\xa9/\xf0\x9f\x98\x80.json",
                               TreePath{"caf\xc3\xa9", "\xf0\x9f\x98\x80"}},
                      PathCase{"a.json", std::nullopt}));

TEST(JsonTreeTest, PutCreatesParentsAndKeepsInsertionOrder) {
    JsonTree tree;
    tree.put({"s", "b"}, "2");
    tree.put({"s", "a"}, "1");
    EXPECT_EQ(tree.root().dump(), R"({"s":{"b":"2","a":"1"}})");
    tree.put({"s", "b"}, "3");
    EXPECT_EQ(tree.root().dump(), R"({"s":{"b":"3","a":"1"}})");
}

TEST(JsonTreeTest, PutBelowAPlainValueTurnsItIntoAnObject) {
    JsonTree tree;
    tree.put({"a"}, 5);
    tree.put({"a", "b"}, true);
    EXPECT_EQ(tree.root().dump(), R"({"a":{"b":true}})");
}

TEST(JsonTreeTest, RemovePrunesEmptyAncestorsOnly) {
    JsonTree tree;
    tree.put({"s", "d", "t", "m", "u"}, "x");
    tree.put({"s", "other"}, "y");
    tree.remove({"s", "d", "t", "m", "u"});
    EXPECT_EQ(tree.root().dump(), R"({"s":{"other":"y"}})");
    tree.remove({"s", "other"});
    EXPECT_TRUE(tree.root().is_null());
    tree.remove({"never", "there"});
    EXPECT_TRUE(tree.root().is_null());
}

TEST(JsonTreeTest, GetOfMissingOrThroughAValueIsNull) {
    JsonTree tree;
    tree.put({"a"}, "text");
    EXPECT_TRUE(tree.get({"b"}).is_null());
    EXPECT_TRUE(tree.get({"a", "b"}).is_null());
    EXPECT_EQ(tree.get({}).dump(), R"({"a":"text"})");
}

TEST(NormalizeValueTest, DropsNullsAndEmptiesAndRefusesBadKeys) {
    EXPECT_EQ(normalizeValue(Json::parse(R"({"a":null,"b":{},"c":[],"d":{"e":null},"f":1})"))->dump(),
              R"({"f":1})");
    EXPECT_TRUE(normalizeValue(Json::parse(R"({"a":null})"))->is_null());
    EXPECT_FALSE(normalizeValue(Json::parse(R"({"a.b":1})")).has_value());
    EXPECT_FALSE(normalizeValue(Json::parse(R"({"x":{"":1}})")).has_value());
}

TEST(NestingDepthTest, CountsBracketsOutsideStringsOnly) {
    EXPECT_EQ(nestingDepth("1"), 0);
    EXPECT_EQ(nestingDepth(R"({"a":[{"b":1}]})"), 3);
    EXPECT_EQ(nestingDepth(R"({"a":"[[[[\"{{"})"), 1);
}

}  // namespace
}  // namespace standin
