#pragma once

#include <functional>

#include "EventWait.h"

namespace testing_support {

// Holds the calling thread (a test server's handler holding its reply, a
// test's piece of background work) until letGo() holds: the test let it
// go, or is ending. Gives up when the rest of the test stops making
// progress (a test blocked on the very thing held), so a fault that waits
// on it fails the test rather than hanging it. Returns whether it was let
// go. Tests of the hold itself shorten the stall window.
bool holdUntil(const std::function<bool()>& letGo, int stallWindowMs = kStallWindowMs);

}  // namespace testing_support
