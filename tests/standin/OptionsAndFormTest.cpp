// Command-line parsing and the form codec, without a server.
#include <gtest/gtest.h>

#include "FormCodec.h"
#include "Options.h"

namespace standin {
namespace {

// Checks the command-line parser and the form decoder by calling them directly. parseOptions gives
// either a full set of options, with defaults for switches left out, or nothing and a message in
// the error string. The form helpers work as a chain: queryOf cuts the query from a target,
// parseForm decodes it into ordered pairs, and fieldValue looks one up by name.
TEST(OptionsTest, DefaultsApplyWhenOnlyPortAndDataAreGiven) {
    std::string error;
    auto options = parseOptions({"--port", "8443", "--data", "/tmp/x"}, error);
    ASSERT_TRUE(options) << error;
    EXPECT_EQ(options->port, 8443);
    EXPECT_EQ(options->dataFolder, "/tmp/x");
    EXPECT_EQ(options->apiKey, "Kq3vT8mWz1RbN5xPd7LhY2cFg9JsU4eVo6Ai0Qw");
    EXPECT_EQ(options->apiKey.size(), 39u);
    EXPECT_EQ(options->tokenLifetimeSeconds, 3600);
    EXPECT_EQ(options->passwordIterations, 100000);
    // Quotas are held in bytes: 10 MiB here is 10,485,760, the same unit the quota switches take.
    EXPECT_EQ(options->memberQuotaBytes, 10 * 1024 * 1024);
    EXPECT_EQ(options->sessionsQuotaBytes, 8 * 1024 * 1024);
    EXPECT_EQ(options->databaseQuotaBytes, 256 * 1024 * 1024);
    EXPECT_EQ(options->mostAccounts, 10000);
    EXPECT_EQ(options->signupsPerHour, 20);
    EXPECT_EQ(options->openRequestsPerMinute, 120);
    EXPECT_EQ(options->openBytesPerClient, 64 * 1024 * 1024);
    EXPECT_EQ(options->peerWaitSeconds, 5);
    EXPECT_FALSE(options->plainHttp);
    EXPECT_FALSE(options->testControl);
    EXPECT_TRUE(options->siteFolder.empty());
}

// The numbers given here differ from one another and from the defaults, so a switch that is
// ignored, or stored in another switch's field, shows up as a failure.
TEST(OptionsTest, EverySwitchIsRead) {
    std::string error;
    auto options = parseOptions({"--port",
                                 "0",
                                 "--data",
                                 "d",
                                 "--site",
                                 "s",
                                 "--api-key",
                                 "k",
                                 "--token-lifetime",
                                 "5",
                                 "--hash-iterations",
                                 "2000",
                                 "--member-quota",
                                 "4096",
                                 "--sessions-quota",
                                 "8192",
                                 "--database-quota",
                                 "65536",
                                 "--account-limit",
                                 "11",
                                 "--signup-limit",
                                 "7",
                                 "--request-limit",
                                 "9",
                                 "--client-bytes",
                                 "5000",
                                 "--peer-wait",
                                 "600",
                                 "--plain-http",
                                 "--test-control"},
                                error);
    ASSERT_TRUE(options) << error;
    // Port 0 is accepted, although it names no fixed port; binding to it asks the system to pick a
    // free one.
    EXPECT_EQ(options->port, 0);
    EXPECT_EQ(options->siteFolder, "s");
    EXPECT_EQ(options->apiKey, "k");
    EXPECT_EQ(options->tokenLifetimeSeconds, 5);
    EXPECT_EQ(options->passwordIterations, 2000);
    EXPECT_EQ(options->memberQuotaBytes, 4096);
    EXPECT_EQ(options->sessionsQuotaBytes, 8192);
    EXPECT_EQ(options->databaseQuotaBytes, 65536);
    EXPECT_EQ(options->mostAccounts, 11);
    EXPECT_EQ(options->signupsPerHour, 7);
    EXPECT_EQ(options->openRequestsPerMinute, 9);
    EXPECT_EQ(options->openBytesPerClient, 5000);
    EXPECT_EQ(options->peerWaitSeconds, 600);
    EXPECT_TRUE(options->plainHttp);
    EXPECT_TRUE(options->testControl);
}

// The parameter is a whole argument list, so a case can also leave out a required switch or end in
// the middle of a pair.
class OptionsRefusalTest : public ::testing::TestWithParam<std::vector<std::string>> {};

TEST_P(OptionsRefusalTest, ExplainsTheMistake) {
    // Starts empty, so any text found after the call was put there by the parser.
    std::string error;
    EXPECT_FALSE(parseOptions(GetParam(), error));
    EXPECT_FALSE(error.empty());
}

// The first two lists each lack one of the two required switches. From the token lifetime on, each
// list opens with a valid port and data folder, so the switch after them is the only mistake.
// Several values sit near an edge: 70000 is above the highest port, 65535; 999 hash iterations are
// refused where 2000 pass above; and a peer wait of 3601 is refused where 600 passes.
INSTANTIATE_TEST_SUITE_P(
    Cases, OptionsRefusalTest,
    ::testing::Values(std::vector<std::string>{"--data", "d"}, std::vector<std::string>{"--port", "1"},
                      std::vector<std::string>{"--port", "70000", "--data", "d"},
                      std::vector<std::string>{"--port", "x", "--data", "d"},
                      std::vector<std::string>{"--port", "1", "--data"},
                      std::vector<std::string>{"--port", "1", "--data", "d", "--token-lifetime", "0"},
                      std::vector<std::string>{"--port", "1", "--data", "d", "--api-key", ""},
                      std::vector<std::string>{"--port", "1", "--data", "d", "--hash-iterations", "999"},
                      std::vector<std::string>{"--port", "1", "--data", "d", "--member-quota", "10"},
                      std::vector<std::string>{"--port", "1", "--data", "d", "--sessions-quota", "10"},
                      std::vector<std::string>{"--port", "1", "--data", "d", "--database-quota", "1023"},
                      std::vector<std::string>{"--port", "1", "--data", "d", "--account-limit", "0"},
                      std::vector<std::string>{"--port", "1", "--data", "d", "--signup-limit", "0"},
                      std::vector<std::string>{"--port", "1", "--data", "d", "--request-limit", "-1"},
                      std::vector<std::string>{"--port", "1", "--data", "d", "--client-bytes", "x"},
                      std::vector<std::string>{"--port", "1", "--data", "d", "--peer-wait", "0"},
                      std::vector<std::string>{"--port", "1", "--data", "d", "--peer-wait", "3601"},
                      std::vector<std::string>{"--port", "1", "--data", "d", "--bogus"}));

TEST(FormCodecTest, DecodesPairsInOrder) {
    // "%3A" becomes a colon, "%2F" a slash and "+" a space. A name with "=" and nothing after it,
    // and a name with no "=" at all, both give an empty value instead of being dropped.
    auto fields = parseForm("v=1&ea=Startup%3AFirst+Start&empty=&bare&dp=a%2Fb");
    ASSERT_TRUE(fields);
    FormFields expected{
        {"v", "1"}, {"ea", "Startup:First Start"}, {"empty", ""}, {"bare", ""}, {"dp", "a/b"}};
    EXPECT_EQ(*fields, expected);
}

// Covers an escape with non-hex digits, one with a single digit and one with none. The whole form
// is refused, rather than the broken text being kept as it stands.
TEST(FormCodecTest, RefusesBrokenEscapes) {
    EXPECT_FALSE(parseForm("a=%zz"));
    EXPECT_FALSE(parseForm("a=%4"));
    EXPECT_FALSE(parseForm("a=%"));
}

TEST(FormCodecTest, QueryAndFieldLookup) {
    EXPECT_EQ(queryOf("/a.json?auth=x&b=1"), "auth=x&b=1");
    // A target without a question mark gives an empty query, not an error.
    EXPECT_EQ(queryOf("/a.json"), "");
    auto fields = parseForm(queryOf("/p?key=k1&key=k2"));
    ASSERT_TRUE(fields);
    // When a name is repeated, the first value wins: k1, not k2.
    EXPECT_EQ(fieldValue(*fields, "key"), "k1");
    // An absent field gives nullopt, which callers can tell from a field that is present but
    // empty.
    EXPECT_EQ(fieldValue(*fields, "auth"), std::nullopt);
}

}  // namespace
}  // namespace standin
