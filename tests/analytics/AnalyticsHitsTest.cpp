/*
 * Checks how analytics hits are built and turned into text. A hit is an ordered list of name and
 * value pairs: CommonHitParameters starts it, and one of the Add functions appends the fields of
 * an event, page view or timing. The tests compare whole lists, so order counts as much as
 * content. Further tests cover the values derived on the way (short version, deployment name,
 * client id) and the texts made from a hit or a reply.
 */
#include <gtest/gtest.h>

#include <map>

#include "analytics/AnalyticsHits.h"
#include "analytics/SystemIdentity.h"

using namespace analytics;

namespace {

// Two fields are chosen to show a conversion: the version must shrink to "1.0.0" in av, and the
// user name must give "production" in cd2.
HitContext sampleContext() {
    HitContext context;
    context.trackingId = "UA-1-2";
    context.clientId = "client=";
    context.language = "de_DE";
    context.appName = "Quorvane";
    context.appVersion = "1.0.0 (build 69)";
    context.macMajorVersion = 0;
    context.userName = "member";
    return context;
}

std::vector<std::string> namesOf(const AnalyticsHit& hit) {
    std::vector<std::string> names;
    for (const HitParameter& parameter : hit) names.push_back(parameter.name);
    return names;
}

// Loses the order, and a repeated name keeps its last value, so use it only where neither matters.
std::map<std::string, std::string> valuesOf(const AnalyticsHit& hit) {
    std::map<std::string, std::string> values;
    for (const HitParameter& parameter : hit) values[parameter.name] = parameter.value;
    return values;
}

// Drops the eight common parameters, v to cd2, that CommonParametersInOrder pins. The hit must
// hold at least eight, and the 8 must change if a common parameter is added or removed.
AnalyticsHit withoutCommon(const AnalyticsHit& hit) { return AnalyticsHit(hit.begin() + 8, hit.end()); }

}  // namespace

TEST(AnalyticsHits, CommonParametersInOrder) {
    const AnalyticsHit hit = CommonHitParameters(sampleContext());
    const AnalyticsHit expected = {{"v", "1"},      {"tid", "UA-1-2"},    {"cid", "client="},
                                   {"ul", "de_DE"}, {"an", "Quorvane"},   {"av", "1.0.0"},
                                   {"cd1", "0"},    {"cd2", "production"}};
    EXPECT_EQ(hit, expected);
}

// An empty value or label leaves out ev or el, while an empty category or action is still sent as
// an empty ec or ea. The value "0" is not empty, so ev stays. The label comes before the value in
// the hit, although it is the later argument.
TEST(AnalyticsHits, EventParameters) {
    struct Case {
        const char* action;
        const char* category;
        const char* value;
        const char* label;
        AnalyticsHit expected;
    };
    const Case cases[] = {
        {"Startup",
         "Quorvane",
         "1",
         "Startup",
         {{"t", "event"}, {"ec", "Quorvane"}, {"ea", "Startup"}, {"el", "Startup"}, {"ev", "1"}}},
        {"Startup", "App", "", "", {{"t", "event"}, {"ec", "App"}, {"ea", "Startup"}}},
        {"A", "C", "0", "", {{"t", "event"}, {"ec", "C"}, {"ea", "A"}, {"ev", "0"}}},
        {"", "", "", "L", {{"t", "event"}, {"ec", ""}, {"ea", ""}, {"el", "L"}}},
    };
    for (const Case& c : cases) {
        AnalyticsHit hit = CommonHitParameters(sampleContext());
        AddEventParameters(hit, c.action, c.category, c.value, c.label);
        EXPECT_EQ(withoutCommon(hit), c.expected) << c.action << "/" << c.category << "/" << c.value;
    }
}

TEST(AnalyticsHits, PageViewPathHasNoLeadingSlash) {
    AnalyticsHit hit = CommonHitParameters(sampleContext());
    AddPageViewParameters(hit, "Quorvane.exe", "Log");
    const AnalyticsHit expected = {{"t", "pageview"}, {"dp", "Quorvane.exe/Log"}};
    EXPECT_EQ(withoutCommon(hit), expected);
}

TEST(AnalyticsHits, TimingInMilliseconds) {
    AnalyticsHit hit = CommonHitParameters(sampleContext());
    // The duration is given in seconds and sent in milliseconds, so 2 becomes "2000"; the empty
    // label adds no utl.
    AddTimingParameters(hit, "Load", "Sessions", 2, "");
    const AnalyticsHit expected = {{"t", "timing"}, {"utc", "Load"}, {"utv", "Sessions"}, {"utt", "2000"}};
    EXPECT_EQ(withoutCommon(hit), expected);

    // Starts from an empty hit, so only the timing fields are present. A duration of 0 is still
    // sent, and a label goes last.
    AnalyticsHit labelled;
    AddTimingParameters(labelled, "Load", "Sessions", 0, "cold");
    EXPECT_EQ(valuesOf(labelled)["utt"], "0");
    EXPECT_EQ(namesOf(labelled).back(), "utl");
    EXPECT_EQ(valuesOf(labelled)["utl"], "cold");
}

TEST(AnalyticsHits, TimingThatWouldOverflowSaturates) {
    AnalyticsHit hit;
    // A tenth of the largest qint64 times 1000 would be about a hundred times too large for the
    // type, so the result must stop at the maximum instead of wrapping.
    AddTimingParameters(hit, "c", "v", std::numeric_limits<qint64>::max() / 10, "");
    EXPECT_EQ(valuesOf(hit)["utt"], std::to_string(std::numeric_limits<qint64>::max()));
}

TEST(AnalyticsHits, ShortVersionIsTheFirstWord) {
    EXPECT_EQ(ShortVersion("1.0.0 (69)"), "1.0.0");
    EXPECT_EQ(ShortVersion("1.0.0"), "1.0.0");
    EXPECT_EQ(ShortVersion(""), "");
    // A leading space ends the first word before it begins, so the result is empty.
    EXPECT_EQ(ShortVersion(" x"), "");
}

// The match ignores case but needs the whole name: one extra digit at the end already gives
// "production", as does an empty name.
TEST(AnalyticsHits, DeveloperAccountsAreDevelopment) {
    const std::pair<const char*, const char*> cases[] = {
        {"dovrak", "development"}, {"DoVrIn", "development"}, {"DOVRAK", "development"},
        {"dovrak2", "production"}, {"", "production"},        {"member", "production"},
    };
    for (const auto& [user, expected] : cases) EXPECT_EQ(DeploymentName(user), expected) << user;
}

TEST(AnalyticsHits, ClientIdIsBase64OfSha1OfTheIdentity) {
    // With only these two names set, the hashed text is "a", "b" and "c" joined without
    // separators, which allows a check against the well-known digest of "abc".
    SystemIdentity identity;
    identity.userName = "b";
    identity.hostName = "c";
    // SHA-1("abc") = a9993e36 4706816a ba3e2571 7850c26c 9cd0d89d
    EXPECT_EQ(ComputeClientId("a", identity), "qZk+NkcGgWq6PiVxeFDCbJzQ2J0=");

    identity.machineId = "machine";
    identity.machineUuid = "uuid";
    const QString id = ComputeClientId("Quorvane", identity);
    // A SHA-1 digest has 20 bytes. Base64 turns them into seven groups of four characters, the
    // last one padded with a single '='.
    EXPECT_EQ(id.size(), 28);
    EXPECT_TRUE(id.endsWith('='));
    EXPECT_EQ(id, ComputeClientId("Quorvane", identity));
    EXPECT_NE(id, ComputeClientId("Other", identity));
}

// Pins form encoding rather than general URL encoding: a space becomes '+', so a real '+' must
// become %2B. The characters - . _ * stay as they are but ~ does not, and text beyond ASCII is
// encoded byte by byte in UTF-8.
TEST(AnalyticsHits, FormEncoding) {
    struct Case {
        AnalyticsHit hit;
        std::string body;
    };
    const Case cases[] = {
        {{}, ""},
        {{{"v", "1"}, {"t", "event"}}, "v=1&t=event"},
        {{{"ea", "Startup:First Start"}}, "ea=Startup%3AFirst+Start"},
        {{{"dp", "Quorvane/Main"}}, "dp=Quorvane%2FMain"},
        {{{"el", "a&b=c+d"}}, "el=a%26b%3Dc%2Bd"},
        {{{"el", "say \"hi\" \\ bye"}}, "el=say+%22hi%22+%5C+bye"},
        {{{"el", "caf\xC3\xA9"}}, "el=caf%C3%A9"},
        {{{"el", "-._*~"}}, "el=-._*%7E"},
        {{{"el", ""}, {"ev", "0"}}, "el=&ev=0"},
    };
    for (const Case& c : cases) EXPECT_EQ(FormEncode(c.hit), c.body);
}

TEST(AnalyticsHits, LogDataEscapesQuotesAndBackslashes) {
    EXPECT_EQ(LogDataOf({}), "");
    EXPECT_EQ(LogDataOf({{"v", "1"}, {"t", "event"}}), "v=\"1\" t=\"event\"");
    EXPECT_EQ(LogDataOf({{"el", "say \"hi\" \\ bye"}}), "el=\"say \\\"hi\\\" \\\\ bye\"");
    EXPECT_EQ(LogDataOf({{"el", ""}}), "el=\"\"");
}

TEST(AnalyticsHits, ReplyBecomesOneLine) {
    // Carriage return, line feed and form feed each turn into one space, so "\r\n" leaves two, and
    // spaces at the ends are not trimmed.
    EXPECT_EQ(ReplyLogText("ok"), "ok");
    EXPECT_EQ(ReplyLogText("a\r\nb"), "a  b");
    EXPECT_EQ(ReplyLogText("\na\fb\r"), " a b ");
    EXPECT_EQ(ReplyLogText(""), "");
}
