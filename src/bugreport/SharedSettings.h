#pragma once

#include <QString>

namespace BugReporter {

// Process-wide values every report form reads when it opens. Nothing in
// the program sets them, so the company and e-mail fields open empty and
// editable and the details carry no custom data.
struct SharedSettings {
    QString CompanyName;
    bool CompanyNameReadOnly = false;
    QString EmailAddress;
    bool EmailAddressReadonly = false;
    QString CustomData;
};

SharedSettings& sharedSettings();

void SetCompanyName(const QString& name, bool readOnly);
void SetEmailAddress(const QString& address, bool readOnly);
void SetCustomData(const QString& text);

}  // namespace BugReporter
