#pragma once

#include <string>
#include <vector>

namespace analytics {

// One analytics parameter, name and value in UTF-8.
struct HitParameter {
    std::string name;
    std::string value;

    bool operator==(const HitParameter&) const = default;
};

// A hit: its parameters in the order they were added. Plain standard
// types, so the sender thread never touches Qt's shared data.
using AnalyticsHit = std::vector<HitParameter>;

// A hit as it waits in the queue, with its readable copy for the log.
struct QueuedHit {
    AnalyticsHit parameters;
    std::string logData;
};

}  // namespace analytics
