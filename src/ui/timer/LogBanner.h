#pragma once

#include <QString>
#include <QStringList>

namespace ui {

// The support address named in the banner: $QUORVANE_SUPPORT_EMAIL when
// set and not empty, else the program's support address.
QString bannerSupportEmail();

// The ten lines asking the member to send the log to support.
QStringList supportBannerLines(const QString& supportEmail);

}  // namespace ui
