/*
 * Pins down what ParseJSON accepts, the order in which it yields members, and that refused text
 * ends in std::runtime_error.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "updater/Json.h"

namespace {

using Tarn::JSONItem;
using Tarn::ParseJSON;

// nested(2) gives "[[]]", which is valid JSON, so depth alone can make the parser refuse it.
QByteArray nested(int levels) { return QByteArray(levels, '[') + QByteArray(levels, ']'); }

TEST(UpdaterJson, MembersKeepTheOrderOfTheText) {
    // The keys are not in alphabetical order on either level, so a parser that sorts them would
    // fail: the inner object would give "a,z,".
    const JSONItem item =
        ParseJSON(R"({"Version":"1.2","AppName":"Q","Security Token":"t","B":{"z":1,"a":2}})");
    std::string names;
    for (const auto& member : item.items()) names += member.key() + ",";
    EXPECT_EQ(names, "Version,AppName,Security Token,B,");
    std::string inner;
    for (const auto& member : item["B"].items()) inner += member.key() + ",";
    EXPECT_EQ(inner, "z,a,");
}

TEST(UpdaterJson, BlankTextIsAnEmptyObject) {
    for (const char* text : {"", " ", "\r\n\t "}) {
        const JSONItem item = ParseJSON(text);
        EXPECT_TRUE(item.is_object() && item.empty()) << text;
    }
}

TEST(UpdaterJson, TakesNestingUpToItsOwnLimit) {
    EXPECT_TRUE(ParseJSON(nested(Tarn::kDeepestJson)).is_array());
    EXPECT_THROW(ParseJSON(nested(Tarn::kDeepestJson + 1)), std::runtime_error);
}

TEST(UpdaterJson, RefusesTextThatIsNotJson) {
    // The last two texts are a complete value followed by more text, and a string holding a byte
    // that is not valid UTF-8.
    for (const char* text : {"[{", "not json", "[1,]", "{\"a\":1} x", "[\"\xff\"]"})
        EXPECT_THROW(ParseJSON(text), std::runtime_error) << text;
}

}  // namespace
