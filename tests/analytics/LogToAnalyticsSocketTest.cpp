// How one analytics post is configured: which addresses it may reach and
// whom it trusts. Each post is performed here on its own, without the
// sender thread.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "CollectorProcess.h"
#include "SystemTrustFolder.h"
#include "analytics/LogToAnalyticsSocket.h"
#include "kits/NetworkPolicy.h"

using namespace analytics;

namespace {

QueuedHit testHit() {
    QueuedHit hit;
    hit.parameters = {{"v", "1"}, {"t", "event"}, {"ec", "Test"}, {"ea", "Trust"}};
    hit.logData = "Test Trust";
    return hit;
}

TEST(LogToAnalyticsSocket, PlainHttpOnlyToThisComputer) {
    kits::ensureCurlReady();
    const struct {
        const char* url;
        bool allowed;
    } cases[] = {
        {"https://collect.example.com/collect", true},
        {"http://127.0.0.1:9/collect", true},
        {"http://localhost:9/collect", true},
        {"http://collect.example.com/collect", false},
        {"http://10.1.2.3/collect", false},
        {"ftp://127.0.0.1/collect", false},
        {"", false},
    };
    for (const auto& c : cases) {
        PostTarget target;
        target.url = c.url;
        // Only built, never performed: no address outside this computer is contacted.
        const LogToAnalyticsSocket post(testHit(), target);
        EXPECT_EQ(post.handle() != nullptr, c.allowed) << c.url;
    }
}

// A CA file is the only trust store: a collector whose root the system store
// holds is refused by a post that names a CA file of other roots, and
// reached by one that names none.
TEST(LogToAnalyticsSocket, ACaFileShutsOutTheSystemStore) {
    kits::ensureCurlReady();
    CollectorProcess collector;
    ASSERT_TRUE(collector.isRunning()) << collector.errorText().toStdString();
    const testing_support::SystemTrustFolder system(collector.caFile());
    ASSERT_TRUE(system.isValid());
    QTemporaryDir otherFolder;
    const QString unrelated = otherFolder.filePath("unrelated.pem");
    ASSERT_TRUE(testing_support::writeUnrelatedRoot(unrelated, "Unrelated test root"));

    PostTarget target;
    target.url = (collector.baseUrl() + "/collect").toStdString();
    const LogToAnalyticsSocket bySystemStore(testHit(), target);
    ASSERT_NE(bySystemStore.handle(), nullptr);
    EXPECT_EQ(curl_easy_perform(bySystemStore.handle()), CURLE_OK);

    target.caFile = unrelated.toStdString();
    const LogToAnalyticsSocket byOtherRoots(testHit(), target);
    ASSERT_NE(byOtherRoots.handle(), nullptr);
    EXPECT_EQ(curl_easy_perform(byOtherRoots.handle()), CURLE_PEER_FAILED_VERIFICATION);
    EXPECT_EQ(collector.hits().size(), 1);
}

}  // namespace
