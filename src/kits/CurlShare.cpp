#include "kits/CurlShare.h"

#include <array>
#include <mutex>

namespace kits {

namespace {

class CurlShare {
public:
    CurlShare() : handle_(curl_share_init()) {
        if (handle_ == nullptr) return;
        curl_share_setopt(handle_, CURLSHOPT_LOCKFUNC, &CurlShare::lock);
        curl_share_setopt(handle_, CURLSHOPT_UNLOCKFUNC, &CurlShare::unlock);
        curl_share_setopt(handle_, CURLSHOPT_USERDATA, this);
        curl_share_setopt(handle_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
        curl_share_setopt(handle_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    }

    CURLSH* handle() const { return handle_; }

private:
    // libcurl asks for one lock per kind of data; shared and exclusive
    // access are both served by the same mutex.
    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
        static_cast<CurlShare*>(self)->mutexFor(data).lock();
    }

    static void unlock(CURL*, curl_lock_data data, void* self) {
        static_cast<CurlShare*>(self)->mutexFor(data).unlock();
    }

    std::mutex& mutexFor(curl_lock_data data) {
        const auto index = static_cast<std::size_t>(data);
        return index < mutexes_.size() ? mutexes_[index] : mutexes_[0];
    }

    CURLSH* handle_;
    std::array<std::mutex, CURL_LOCK_DATA_LAST> mutexes_;
};

}  // namespace

CURLSH* sharedCurlState() {
    // Never destroyed: clients on other threads may still be running while
    // static objects are torn down at exit.
    static CurlShare* const share = new CurlShare;
    return share->handle();
}

}  // namespace kits
