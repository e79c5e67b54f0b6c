#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QImage>
#include <QImageReader>
#include <QWidget>

#include "platform/GuiWarmUp.h"

namespace {

// The warm-up thread works while the main thread builds a window; both end
// with the caches filled and nothing blocked.
TEST(GuiWarmUp, RunsBesideWindowWorkAndLeavesFontsAndFormatsReady) {
    {
        const platform::GuiWarmUp warmUp;
        QWidget window;
        window.resize(200, 100);
        window.show();
        QImage picture(16, 16, QImage::Format_ARGB32);
        picture.fill(Qt::white);
        EXPECT_FALSE(picture.isNull());
    }
    EXPECT_FALSE(QFontDatabase::families().isEmpty());
    EXPECT_TRUE(QImageReader::supportedImageFormats().contains("png"));
}

TEST(GuiWarmUp, ItsDestructorWaitsEvenWhenNothingElseHappened) {
    for (int i = 0; i < 3; ++i) {
        const platform::GuiWarmUp warmUp;
    }
    SUCCEED();
}

}  // namespace
