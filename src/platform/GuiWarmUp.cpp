#include "platform/GuiWarmUp.h"

#include <QFontDatabase>
#include <QImageReader>

namespace platform {

GuiWarmUp::GuiWarmUp()
    : thread_([] {
          // Both fill process-wide caches guarded by Qt's own locks.
          QFontDatabase::families();
          QImageReader::supportedImageFormats();
      }) {}

GuiWarmUp::~GuiWarmUp() { thread_.join(); }

}  // namespace platform
