/*
 * Keeps one process-wide settings object, built on first use and handed out by reference, so the
 * setters and every other caller work on the same values.
 */
#include "bugreport/SharedSettings.h"

namespace BugReporter {

SharedSettings& sharedSettings() {
    static SharedSettings settings;
    return settings;
}

void SetCompanyName(const QString& name, bool readOnly) {
    sharedSettings().CompanyName = name;
    sharedSettings().CompanyNameReadOnly = readOnly;
}

void SetEmailAddress(const QString& address, bool readOnly) {
    sharedSettings().EmailAddress = address;
    sharedSettings().EmailAddressReadonly = readOnly;
}

void SetCustomData(const QString& text) { sharedSettings().CustomData = text; }

}  // namespace BugReporter
