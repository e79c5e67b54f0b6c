#pragma once

#include <malloc.h>

#include "ui/widgets/PagePicture.h"

namespace app {

// Worker threads that each get a malloc arena of their own keep what their
// work freed there (a page's decoded pictures: hundreds of megabytes after
// the page is gone); two arenas hold it to one place beside the main
// thread's.
inline constexpr int kMallocArenas = 2;

// Settings of the whole process, made once as it starts, before any thread
// could read them: the allocator's arenas and the picture decoder's
// allocation limit (a plain static in Qt, read by every decode).
inline void setProcessLimits() {
    mallopt(M_ARENA_MAX, kMallocArenas);
    ui::limitPictureDecoding();
}

}  // namespace app
