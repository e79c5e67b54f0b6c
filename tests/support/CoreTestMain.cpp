#include <gtest/gtest.h>

#include <QCoreApplication>

#include "platform/BackgroundWork.h"

// Test entry for suites of logic that has no windows.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    platform::BackgroundWork backgroundWork;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
