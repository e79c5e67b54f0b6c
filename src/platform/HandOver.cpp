/*
 * Keeps one process-wide mutex, created on first use.
 */
#include "platform/HandOver.h"

namespace platform {

std::recursive_mutex& handOverLock() {
    static std::recursive_mutex lock;
    return lock;
}

}  // namespace platform
