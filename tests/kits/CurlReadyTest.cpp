#include "kits/CurlReady.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// Started in the background, then waited for from several threads at once:
// every waiter returns with libcurl usable.
TEST(CurlReady, BackgroundSetUpServesEveryWaiter) {
    kits::prepareCurlInBackground();
    kits::prepareCurlInBackground();  // a second start changes nothing
    std::vector<std::thread> waiters;
    std::vector<int> usable(4, 0);
    for (int i = 0; i < 4; ++i) {
        waiters.emplace_back([&usable, i] {
            kits::ensureCurlReady();
            CURL* easy = curl_easy_init();
            usable[i] = easy != nullptr;
            curl_easy_cleanup(easy);
        });
    }
    for (std::thread& waiter : waiters) waiter.join();
    EXPECT_EQ(usable, std::vector<int>(4, 1));
}

}  // namespace
