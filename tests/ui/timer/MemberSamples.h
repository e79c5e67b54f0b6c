#pragma once

#include "cloud/RizovSession.h"

namespace timer_test {

// One slot member as the service would report it.
inline cloud::MemberData member(const QString& user, qint64 joined, const QString& task, qint64 message) {
    cloud::MemberData data;
    data.User = user;
    data.Joined = joined;
    data.Task = task;
    data.MessageID = message;
    return data;
}

}  // namespace timer_test
