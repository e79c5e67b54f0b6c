#pragma once

#include <QString>

namespace analytics {

// What the system-information facility tells the analytics sender about
// this machine and user. All four texts stay the same across runs.
struct SystemIdentity {
    QString userName;
    QString hostName;
    QString machineId;
    QString machineUuid;
    // Reported as a custom dimension; this platform is not macOS, so 0.
    int macMajorVersion = 0;

    static SystemIdentity current();
};

}  // namespace analytics
