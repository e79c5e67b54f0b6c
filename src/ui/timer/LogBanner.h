#pragma once

#include <QString>
#include <QStringList>

namespace ui {

// The ten lines asking the member to send the log to support.
QStringList supportBannerLines(const QString& supportEmail);

}  // namespace ui
