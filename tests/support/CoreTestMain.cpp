#include <gtest/gtest.h>

#include <QCoreApplication>

#include "platform/BackgroundWork.h"
#include "platform/SoundPlayer.h"

// Test entry for suites of logic that has no windows.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    platform::BackgroundWork backgroundWork;
    // Tests run from their own folders, not beside the program.
    platform::setSoundModulePath(QStringLiteral(QUORVANE_TEST_SOUND_MODULE));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
