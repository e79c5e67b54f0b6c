/*
 * Keeps the one EngineWindows object the engine calls, never empty; a reference from
 * engineWindows() should not be held across setEngineWindows().
 */
#include "core/EngineWindows.h"

namespace core {
namespace {

std::shared_ptr<EngineWindows>& installed() {
    static std::shared_ptr<EngineWindows> windows = std::make_shared<EngineWindows>();
    return windows;
}

}  // namespace

EngineWindows& engineWindows() { return *installed(); }

void setEngineWindows(std::shared_ptr<EngineWindows> windows) {
    installed() = windows ? std::move(windows) : std::make_shared<EngineWindows>();
}

}  // namespace core
