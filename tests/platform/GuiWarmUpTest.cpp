#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QImageReader>

#include "platform/GuiWarmUp.h"

namespace {

// The warm-up is background work of the installed owner, joined when it
// goes, with the caches it fills ready afterwards.
TEST(GuiWarmUp, RunsAsWorkOfTheOwnerAndIsJoinedWhenItGoes) {
    platform::BackgroundWork owner;
    {
        const platform::GuiWarmUp warmUp;
        EXPECT_EQ(owner.unjoinedCount(), 1);
    }
    EXPECT_FALSE(QFontDatabase::families().isEmpty());
    EXPECT_TRUE(QImageReader::supportedImageFormats().contains("png"));
}

}  // namespace
