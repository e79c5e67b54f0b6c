// Request bodies parsed into ordered values, in time in proportion to
// their length.
#include <gtest/gtest.h>

#include <string>

#include "JsonParse.h"
#include "ThreadCpuTime.h"

namespace standin {
namespace {

struct ParseCase {
    const char* text;
    const char* parsed;  // as dumped; null when the text is refused
};

void PrintTo(const ParseCase& c, std::ostream* os) { *os << ::testing::PrintToString(std::string(c.text)); }

class JsonParseTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(JsonParseTest, ParsesInOrderOrRefuses) {
    const auto parsed = parseJson(GetParam().text);
    if (!GetParam().parsed) {
        EXPECT_FALSE(parsed.has_value());
        return;
    }
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->dump(), GetParam().parsed);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JsonParseTest,
    ::testing::Values(ParseCase{R"({"b":1,"a":{"d":[1,"x",null],"c":true},"e":1.5})",
                                R"({"b":1,"a":{"d":[1,"x",null],"c":true},"e":1.5})"},
                      // A key given twice keeps its first place and its last value.
                      ParseCase{R"({"b":1,"a":2,"b":{"x":3}})", R"({"b":{"x":3},"a":2})"},
                      ParseCase{R"([{"k":1,"k":2},{"k":3}])", R"([{"k":2},{"k":3}])"},
                      ParseCase{R"("text")", R"("text")"},
                      ParseCase{"18446744073709551615", "18446744073709551615"}, ParseCase{"-3", "-3"},
                      ParseCase{R"({"a":1)", nullptr}, ParseCase{R"({"a":1} x)", nullptr},
                      ParseCase{"", nullptr}, ParseCase{R"({"a" 1})", nullptr}));

// An object of many keys costs about what an array of as many values of
// the same length costs, not a look-up among every key before each one.
TEST(JsonParseCostTest, ManyKeysCostInProportion) {
    constexpr int kMembers = 9000;
    std::string object = "{";
    std::string array = "[";
    for (int i = 0; i < kMembers; ++i) {
        const std::string separator = i ? "," : "";
        object += separator + "\"k" + std::to_string(100000 + i) + "\":1";
        array += separator + "\"k" + std::to_string(100000 + i) + "\",1";
    }
    object += "}";
    array += "]";
    auto cpuOf = [](const std::string& text) {
        const qint64 start = testing_support::threadCpuNs();
        EXPECT_TRUE(parseJson(text).has_value());
        return testing_support::threadCpuNs() - start;
    };
    // The cheapest of a few runs of each, so that one preempted run does
    // not decide.
    qint64 objectNs = cpuOf(object);
    qint64 arrayNs = cpuOf(array);
    for (int run = 0; run < 2; ++run) {
        objectNs = std::min(objectNs, cpuOf(object));
        arrayNs = std::min(arrayNs, cpuOf(array));
    }
    EXPECT_LT(objectNs, 4 * arrayNs) << "object " << objectNs << " ns, array " << arrayNs << " ns";
}

}  // namespace
}  // namespace standin
