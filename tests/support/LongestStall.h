#pragma once

#include <QtGlobal>
#include <functional>

namespace testing_support {

// Processes events until done() holds (or timeoutMs pass) and says how much
// of its own processor time the main thread spent at most between two ticks
// of a 10 ms timer, in milliseconds: the longest stretch a window did not
// answer, as a busy machine does not stretch it. Returns -1 when done()
// never held.
qint64 longestStall(const std::function<bool()>& done, int timeoutMs);

}  // namespace testing_support
