#include "kits/CurlReady.h"

#include <curl/curl.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>

#include <future>
#include <mutex>

namespace kits {
namespace {

void setUp() {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    // The first TLS connection seeds the random generator and fetches the
    // algorithms a context needs; both are cached for the process.
    RAND_status();
    SSL_CTX_free(SSL_CTX_new(TLS_client_method()));
}

std::mutex& readyLock() {
    static std::mutex lock;
    return lock;
}

std::shared_future<void>& setUpDone() {
    static std::shared_future<void> done;
    return done;
}

std::shared_future<void> startSetUp(std::launch policy) {
    const std::lock_guard<std::mutex> guard(readyLock());
    if (!setUpDone().valid()) setUpDone() = std::async(policy, setUp).share();
    return setUpDone();
}

}  // namespace

void prepareCurlInBackground() { startSetUp(std::launch::async); }

void ensureCurlReady() { startSetUp(std::launch::deferred).wait(); }

}  // namespace kits
