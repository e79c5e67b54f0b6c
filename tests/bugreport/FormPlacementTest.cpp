// Where the report form opens: wholly within the screen's free area, title
// bar included, even on a screen smaller than the form's design size, and
// above every window that stays on top.
#include <gtest/gtest.h>

#include <QApplication>
#include <QScreen>
#include <QTest>

#include "EventWait.h"
#include "WindowWait.h"
#include "bugreport/ui/BugReporter.h"

namespace BugReporter {
namespace {

// The headless screen is one too small for the form's design size; a real
// display (under Xvfb) is left as it is.
const bool kScreenChosen = [] {
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (platform.isEmpty() || platform == "offscreen")
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" QUORVANE_FORM_SCREEN_CONFIG);
    return true;
}();

std::string text(const QRect& r) {
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
           std::to_string(r.height());
}

TEST(FormPlacement, TheShownFormLiesOnTheScreenAboveWindowsThatStayOnTop) {
    ASSERT_TRUE(kScreenChosen);
    BugReporter form;
    EXPECT_TRUE(form.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    form.show();
    ASSERT_TRUE(testing_support::waitForWindowExposed(form));
    const QRect available = form.screen()->availableGeometry();
    const QRect frame = form.frameGeometry();
    EXPECT_GT(frame.height(), form.height()) << "the frame has a title bar";
    EXPECT_TRUE(available.contains(frame)) << text(frame) << " in " << text(available);
    EXPECT_TRUE(form.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    form.close();
}

// The frame a window manager adds is not known before the form shows: the
// place leaves room for a title bar of 40 and borders of 8 within the area.
TEST(FormPlacement, TheFormAndRoomForItsFrameFitTheFreeArea) {
    const struct {
        const char* name;
        QRect available;
        QSize size;
    } cases[] = {
        {"Large", QRect(0, 0, 1280, 800), QSize(600, 500)},
        {"PanelAtTheTop", QRect(0, 32, 1024, 736), QSize(600, 500)},
        {"ScreenLeftOfThePrimary", QRect(-1280, -200, 1280, 1024), QSize(600, 500)},
        {"Short", QRect(0, 0, 800, 480), QSize(600, 432)},
        {"Narrow", QRect(100, 0, 480, 800), QSize(464, 500)},
    };
    for (const auto& c : cases) {
        const QRect placed = BugReporter::formPlacement(c.available);
        EXPECT_EQ(placed.size(), c.size) << c.name;
        const QRect room = QRect(placed.topLeft(), placed.size().grownBy(QMargins(8, 40, 8, 8)));
        EXPECT_TRUE(c.available.contains(room)) << c.name << ": " << text(room);
        // Centred where it fits: as much free room on either side.
        EXPECT_LE(std::abs((room.left() - c.available.left()) - (c.available.right() - room.right())), 1)
            << c.name;
        EXPECT_LE(std::abs((room.top() - c.available.top()) - (c.available.bottom() - room.bottom())), 1)
            << c.name;
    }
}

}  // namespace
}  // namespace BugReporter
