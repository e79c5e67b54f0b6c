#pragma once

#include <QtGlobal>
#include <functional>

namespace testing_support {

// Processes events until done() holds (or timeoutMs pass) and says how long
// the event loop was kept from a 10 ms timer at most: the longest stretch a
// window did not answer. Returns -1 when done() never held.
qint64 longestStall(const std::function<bool()>& done, int timeoutMs);

}  // namespace testing_support
