#pragma once

#include <malloc.h>

#include "ui/widgets/PagePicture.h"
#include "ui/widgets/PageReaderClient.h"

namespace app {

// Worker threads that each get a malloc arena of their own keep what their
// work freed there (a page's decoded pictures: hundreds of megabytes after
// the page is gone). Two arenas in all: the main thread's, which workers
// share too once the second is busy, and one more.
inline constexpr int kMallocArenas = 2;

// Settings of the whole process, made once as it starts, before any thread
// could read them: the allocator's arenas, the picture decoder's allocation
// limit (a plain static in Qt, read by every decode), and what page readers
// take of this process.
inline void setProcessLimits() {
    mallopt(M_ARENA_MAX, kMallocArenas);
    ui::limitPictureDecoding();
    ui::preparePageReaders();
}

}  // namespace app
