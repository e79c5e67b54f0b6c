#include <gtest/gtest.h>

#include <vector>

#include "core/StatusItem.h"

TEST(StatusItem, IconShrinksToTheMenuBarAndNeverGrows) {
    const struct {
        int menuBar;
        int width, height;
        float length;
    } cases[] = {{45, 45, 45, 45.0f}, {60, 45, 45, 45.0f}, {22, 22, 22, 22.0f}, {26, 25, 25, 26.0f}};
    for (const auto& c : cases) {
        const auto scale = core::statusIconScale(45, 45, c.menuBar);
        EXPECT_EQ(scale.width, c.width) << c.menuBar;
        EXPECT_EQ(scale.height, c.height) << c.menuBar;
        EXPECT_EQ(scale.length, c.length) << c.menuBar;
    }
}

TEST(StatusItem, AStepIsTriedFiveTimesWithPausesBetween) {
    std::vector<int> pauses;
    int attempts = 0;
    EXPECT_TRUE(
        core::retryStatusItemStep([&] { return ++attempts == 3; }, [&](int ms) { pauses.push_back(ms); }));
    EXPECT_EQ(attempts, 3);
    EXPECT_EQ(pauses, (std::vector<int>{100, 100}));

    attempts = 0;
    pauses.clear();
    EXPECT_FALSE(
        core::retryStatusItemStep([&] { return ++attempts < 0; }, [&](int ms) { pauses.push_back(ms); }));
    EXPECT_EQ(attempts, 5);
    EXPECT_EQ(pauses.size(), 4u);
}

TEST(StatusItem, FailureTexts) {
    EXPECT_EQ(core::statusItemFailure(3).logLine, "img.Picture failed");
    EXPECT_EQ(core::statusItemFailure(5).logLine, "CGDisplayMBS.MainDisplay failed - code 5");
    EXPECT_EQ(core::statusItemFailure(7).boxText,
              "We are unable to create a status icon for some reason. Code 7");
}
