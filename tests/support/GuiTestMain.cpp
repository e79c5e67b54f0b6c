#include <gtest/gtest.h>

#include <QApplication>

#include "PageAllowance.h"
#include "app/ProcessLimits.h"
#include "platform/BackgroundWork.h"
#include "platform/SoundPlayer.h"
#include "ui/widgets/PageReaderClient.h"

namespace testing_support {
QString ownBuildPageReader() { return QStringLiteral(QUORVANE_TEST_OWN_BUILD_PAGE_READER); }
}  // namespace testing_support

// Test entry for suites that need widgets; runs headless by default.
int main(int argc, char** argv) {
    // As the program makes them, before any thread.
    app::setProcessLimits();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    platform::BackgroundWork backgroundWork;
    // Tests run from their own folders, not beside the program.
    platform::setSoundModulePath(QStringLiteral(QUORVANE_TEST_SOUND_MODULE));
    ui::setPageReaderProgram(QStringLiteral(QUORVANE_TEST_PAGE_READER));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
