// The client against a service that answers with hostile replies: nesting
// that would overflow the stack, records with tens of thousands of keys,
// megabyte error bodies, oversized replies and ids or tokens that are none.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "EventWait.h"
#include "FakeCloudHost.h"
#include "LogCapture.h"
#include "QtPrinting.h"
#include "ScopedVariable.h"
#include "ScriptedResponder.h"
#include "TestHttpServer.h"
#include "ThreadCpuTime.h"
#include "cloud/Quorvane_API.h"
#include "kits/NetworkPolicy.h"
#include "kits/ReplyText.h"

namespace cloud_test {
namespace {

struct Canned {
    int status = 200;
    std::string body;
};

// A loopback service whose replies each test sets; every address the
// client knows points at it.
class HostileService : public ::testing::Test {
protected:
    void SetUp() override {
        auto& server = http_.server();
        const auto answer = [this](const httplib::Request& request, httplib::Response& response) {
            std::lock_guard lock(mutex_);
            const auto found = replies_.find(request.method + " " + request.path);
            if (found == replies_.end()) {
                response.status = 404;
                return;
            }
            response.status = found->second.status;
            response.set_content(found->second.body, "application/json");
        };
        server.Get(".*", answer);
        server.Post(".*", answer);
        server.Put(".*", answer);
        http_.start();
        const QByteArray url = "http://127.0.0.1:" + QByteArray::number(http_.port());
        for (const char* name : {"QUORVANE_IDENTITY_URL", "QUORVANE_TOKEN_URL", "QUORVANE_DATABASE_URL"})
            addresses_.push_back(std::make_unique<testing_support::ScopedVariable>(name, url));
        host.userId = "u1";
        host.idToken = "id-token-1";
        host.refreshToken = "refresh-token-1";
        api = std::make_unique<cloud::Quorvane_API>(host);
        // A 16 MB reply may pause longer than the product's one second on
        // a busy machine; these tests are about what the replies hold.
        api->SetIdleTimeoutMs(testing_support::kEventWaitMs);
    }

    void reply(const std::string& methodAndPath, int status, std::string body) {
        std::lock_guard lock(mutex_);
        replies_[methodAndPath] = Canned{status, std::move(body)};
    }

    qsizetype longestLogLine() const {
        qsizetype longest = 0;
        for (const QString& line : log.messages()) longest = std::max(longest, line.size());
        return longest;
    }
    qsizetype longestBox() const {
        qsizetype longest = 0;
        for (const QString& text : boxes->texts()) longest = std::max(longest, text.size());
        return longest;
    }

    FakeCloudHost host;
    LogCapture log;
    testing_support::ScopedScriptedResponder boxes;
    std::unique_ptr<cloud::Quorvane_API> api;

private:
    std::mutex mutex_;
    std::map<std::string, Canned> replies_;
    std::vector<std::unique_ptr<testing_support::ScopedVariable>> addresses_;
    // After what its handlers use: it stops, and they end, first.
    TestHttpServer http_;
};

using testing_support::threadCpuNs;

// A slot record of the bot companion, as the sessions tree holds it.
const std::string kBotSlot = R"("10:00:00":{"members":{"bot":{"user":"dovrak","task":"Plan the week"}}})";

TEST_F(HostileService, SessionsNestedTooDeepAreUnreadableInsteadOfACrash) {
    std::string nested;
    for (int level = 0; level < 100000; ++level) nested += R"({"a":)";
    nested += "1" + std::string(100000, '}');
    reply("GET /sessions/.json", 200, nested);
    const auto bot = api->GetBotDetails();
    ASSERT_NE(bot, nullptr);
    ASSERT_EQ(bot->MembersHere.size(), 1u);
    EXPECT_EQ(bot->MembersHere[0].Task.toString(), "");

    // A tree of ordinary depth is read as before.
    reply("GET /sessions/.json", 200, R"({"2031-03-10":{)" + kBotSlot + "}}");
    const auto read = api->GetBotDetails();
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->MembersHere.back().Task.toString(), "Plan the week");
}

TEST_F(HostileService, SixRecordsOfSixtyThousandKeysDoNotHoldTheStart) {
    // One member's own entry under six slots, each with 60,000 keys of its own.
    std::string huge = R"({"user":"mallory")";
    for (int key = 0; key < 60000; ++key) huge += ",\"k" + std::to_string(key) + "\":1";
    huge += "}";
    std::string tree = R"({"2031-03-10":{)" + kBotSlot;
    for (int slot = 11; slot < 17; ++slot)
        tree += ",\"" + std::to_string(slot) + R"(:00:00":{"members":{"mallory":)" + huge + "}}";
    tree += "}}";
    reply("GET /sessions/.json", 200, tree);

    // Processor time of this thread, which reads and parses the reply: a
    // busy machine stretches the wall-clock time, not this.
    const qint64 startNs = threadCpuNs();
    const auto bot = api->GetBotDetails();
    const qint64 elapsedMs = (threadCpuNs() - startNs) / 1000000;
    ASSERT_NE(bot, nullptr);
    EXPECT_EQ(bot->MembersHere.back().Task.toString(), "Plan the week");
    RecordProperty("bot_details_ms", static_cast<int>(elapsedMs));
    std::printf("bot details over %zu bytes: %lld ms of processor time\n", tree.size(),
                static_cast<long long>(elapsedMs));
    // About 3 s under AddressSanitizer and 9 s under ThreadSanitizer on an
    // idle machine, more than twice that on a busy one; many minutes when
    // every key is looked up among the keys before it.
    EXPECT_LT(elapsedMs, 60000);
}

TEST_F(HostileService, AHugeErrorBodyIsLoggedAndShownCutWithItsSize) {
    constexpr qsizetype kBodySize = 5 * 1000 * 1000;
    const struct {
        std::string body;
        QString shownStart;
    } cases[] = {
        {std::string(kBodySize, 'x'), QString(100, 'x')},
        // The service's own message inside an error object is cut alike.
        {R"({"error":{"message":")" + std::string(kBodySize, 'y') + R"("}})", QString(100, 'y')},
    };
    for (const auto& c : cases) {
        log.clear();
        boxes->clear();
        reply("GET /members/u1.json", 500, c.body);
        api->GetSessions();
        EXPECT_LE(longestLogLine(), 3000);
        EXPECT_LE(longestBox(), 3000);
        ASSERT_EQ(boxes->texts().size(), 1);
        const QString box = boxes->texts().front();
        EXPECT_TRUE(box.startsWith("Error getting sessions\n\n" + c.shownStart))
            << box.left(200).toStdString();
        EXPECT_TRUE(box.contains("characters in all]")) << box.right(200).toStdString();
        qsizetype logged = 0;
        for (const QString& line : log.messages()) logged += line.size();
        EXPECT_LT(logged, 20000);
    }
}

TEST_F(HostileService, AReplyAboveTheLargestReplyFailsLikeAnyFailedRequest) {
    const std::string padding(kits::NetworkPolicy::kDefaultLargestReplyBytes, ' ');
    reply("GET /members/u1.json", 200, R"({"sessions":{}})" + padding);
    host.sessions->clear();
    api->GetSessions();
    EXPECT_TRUE(api->LastError().startsWith("Bad response getting sessions\n\n"))
        << api->LastError().toStdString();
    bool named = false;
    for (const QString& line : log.messages()) named = named || line.contains("the reply is larger than");
    EXPECT_TRUE(named);
    EXPECT_EQ(host.setterCalls, QStringList());
}

TEST_F(HostileService, IdentityRepliesWithoutPlainIdsAndTokensStoreNothing) {
    const std::string longToken(100000, 'a');
    const struct {
        const char* what;
        std::string signUp;   // reply to the sign-up
        std::string refresh;  // reply to the token refresh
    } cases[] = {
        {"numbers", R"({"idToken":12345,"refreshToken":"r","localId":"u2"})",
         R"({"id_token":12345,"refresh_token":"r","user_id":"u2"})"},
        {"an object", R"({"idToken":"t","refreshToken":{"a":1},"localId":"u2"})",
         R"({"id_token":"t","refresh_token":{"a":1},"user_id":"u2"})"},
        {"a numeric id", R"({"idToken":"t","refreshToken":"r","localId":42})",
         R"({"id_token":"t","refresh_token":"r","user_id":42})"},
        {"a 100,000 character token",
         R"({"idToken":")" + longToken + R"(","refreshToken":"r","localId":"u2"})",
         R"({"id_token":")" + longToken + R"(","refresh_token":"r","user_id":"u2"})"},
        {"control characters", R"({"idToken":"t\u0001","refreshToken":"r","localId":"u2"})",
         R"({"id_token":"t","refresh_token":"r\n","user_id":"u2"})"},
        {"a blank", R"({"idToken":"t","refreshToken":"r","localId":"u 2"})",
         R"({"id_token":"t t","refresh_token":"r","user_id":"u2"})"},
        {"bytes that are no UTF-8", "{\"idToken\":\"t\xff\",\"refreshToken\":\"r\",\"localId\":\"u2\"}",
         "{\"id_token\":\"t\",\"refresh_token\":\"r\xc3\",\"user_id\":\"u2\"}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        log.clear();
        host.setterCalls.clear();
        reply("POST /v1/accounts:signUp", 200, c.signUp);
        EXPECT_FALSE(api->RegisterNewUser(QString(), QString(), QString()));
        EXPECT_TRUE(log.contains("Invalid register response!"));
        reply("POST /v1/token", 200, c.refresh);
        EXPECT_FALSE(api->LoginWithRefreshToken());
        EXPECT_TRUE(log.contains("Invalid login response!"));
        EXPECT_EQ(host.setterCalls, QStringList());
    }

    // Plain values are taken.
    host.setterCalls.clear();
    reply("POST /v1/token", 200, R"({"id_token":"eyJ.x-y_z","refresh_token":"AOE_1-2","user_id":"u1"})");
    EXPECT_TRUE(api->LoginWithRefreshToken());
    EXPECT_EQ(host.idToken, "eyJ.x-y_z");
    EXPECT_EQ(host.refreshToken, "AOE_1-2");
}

}  // namespace
}  // namespace cloud_test
