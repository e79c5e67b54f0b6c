#include "platform/GuiWarmUp.h"

#include <QFontDatabase>
#include <QImageReader>

namespace platform {

GuiWarmUp::GuiWarmUp()
    : work_(
          BackgroundWork::owner().start(QStringLiteral("gui warm-up"), [](const BackgroundWork::CancelFlag&) {
              // Both fill process-wide caches guarded by Qt's own locks, and
              // take too little time to be worth cancelling.
              QFontDatabase::families();
              QImageReader::supportedImageFormats();
          })) {}

}  // namespace platform
