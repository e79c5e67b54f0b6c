#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "core/Resources.h"

namespace {

void copyResource(const QString& name, const QString& toFolder) {
    QFile::copy(QStringLiteral(QUORVANE_TEST_RESOURCE_DIR "/") + name, QDir(toFolder).filePath(name));
}

}  // namespace

TEST(Resources, APictureIsLoadedOnceAndSharedAfterwards) {
    QTemporaryDir folder;
    copyResource("pin.png", folder.path());
    core::ResourceLoader loader(folder.path());
    const auto first = loader.pin();
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(first->isNull());
    EXPECT_EQ(loader.pin(), first);
}

TEST(Resources, AMissingPictureIsTriedAgainButAMissingSoundIsNot) {
    QTemporaryDir folder;
    core::ResourceLoader loader(folder.path());
    EXPECT_EQ(loader.pin(), nullptr);
    EXPECT_EQ(loader.complete(), nullptr);
    copyResource("pin.png", folder.path());
    copyResource("complete.mp3", folder.path());
    EXPECT_NE(loader.pin(), nullptr);
    EXPECT_EQ(loader.complete(), nullptr);
}

TEST(Resources, TheProgramFindsItsFilesBesideTheExecutable) {
    EXPECT_NE(core::pin(), nullptr);
    EXPECT_NE(core::zodirozeze(), nullptr);
    EXPECT_NE(core::zodirozeze_sm(), nullptr);
    const auto sound = core::complete();
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(core::complete(), sound);
    EXPECT_TRUE(sound->filePath().endsWith("/complete.mp3"));
}

TEST(Resources, TheSoundPlaysThroughTheSoundModuleOnlyWhenItsFileIsThere) {
    QTemporaryDir folder;
    core::Sound gone(QDir(folder.path()).filePath("complete.mp3"));
    EXPECT_FALSE(gone.play());
    core::Sound shipped(QStringLiteral(QUORVANE_TEST_RESOURCE_DIR "/complete.mp3"));
    EXPECT_TRUE(shipped.play());
}
