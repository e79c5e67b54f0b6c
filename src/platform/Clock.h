#pragma once

#include <QDateTime>
#include <functional>

namespace platform {

// The only source of "now" (local time). Tests install a fake.
class Clock {
public:
    using Source = std::function<QDateTime()>;

    static QDateTime now();
    // An empty source restores the system clock.
    static void setSource(Source source);
};

}  // namespace platform
