/*
 * Passes a message to Qt's debug output without added quotes.
 */
#include "DebugLog.h"

#include <QDebug>

namespace platform {

void debugLog(const QString& message) { qDebug().noquote() << message; }

}  // namespace platform
