/*
 * Collects who and where the program runs from the password database, QSysInfo and sysfs, in one
 * pass with no state kept; a source that gives nothing leaves its text empty instead of failing
 * the call.
 */
#include "analytics/SystemIdentity.h"

#include <pwd.h>
#include <unistd.h>

#include <QFile>
#include <QSysInfo>

namespace analytics {

namespace {

QString accountName() {
    // A uid without a passwd entry gives null, and USER then stands in. The name is copied at once
    // because the entry lives in static storage.
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_name) {
        return QString::fromLocal8Bit(entry->pw_name);
    }
    return qEnvironmentVariable("USER");
}

// The board's UUID where the firmware exposes it to the user; empty otherwise.
QString hardwareUuid() {
    QFile file(QStringLiteral("/sys/class/dmi/id/product_uuid"));
    if (!file.open(QIODevice::ReadOnly)) return {};
    // sysfs ends the value with a newline, which trimmed() removes.
    return QString::fromLatin1(file.readAll()).trimmed();
}

}  // namespace

SystemIdentity SystemIdentity::current() {
    SystemIdentity identity;
    identity.userName = accountName();
    identity.hostName = QSysInfo::machineHostName();
    identity.machineId = QString::fromLatin1(QSysInfo::machineUniqueId());
    identity.machineUuid = hardwareUuid();
    return identity;
}

}  // namespace analytics
