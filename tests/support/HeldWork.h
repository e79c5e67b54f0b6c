#pragma once

#include <functional>

namespace testing_support {

// Holds the calling thread (a test server's handler holding its reply, a
// test's piece of background work) until letGo() holds: the test let it
// go, or is ending. Gives up when the rest of the test stops making
// progress (a test blocked on the very thing held), so a fault that waits
// on it fails the test rather than hanging it. Returns whether it was let
// go.
bool holdUntil(const std::function<bool()>& letGo);

}  // namespace testing_support
