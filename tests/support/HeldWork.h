#pragma once

#include <functional>

#include "EventWait.h"

namespace testing_support {

// Holds the calling thread (a test server's handler holding its reply, a
// test's piece of background work) until letGo() holds: the test let it
// go, or is ending. Gives up when the rest of the test stops making
// progress (a test blocked on the very thing held), and in any case once
// the hold has gone on for longestMs of its own pace, so a fault that waits
// on it, or one in what counts as progress, fails the test rather than
// hanging it. Says how the hold ended: Came when it was let go. Tests of the
// hold itself shorten both.
WaitOutcome::End holdEnding(const std::function<bool()>& letGo, int stallWindowMs = kStallWindowMs,
                            int longestMs = kLongestWaitMs);

// As holdEnding(); returns whether it was let go.
bool holdUntil(const std::function<bool()>& letGo, int stallWindowMs = kStallWindowMs);

}  // namespace testing_support
