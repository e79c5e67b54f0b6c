// Where the account sheets open: wholly on the main window's screen, and
// above the program's own always-on-top window (the pinned session timer).
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QScreen>

#include "MainWindowHarness.h"
#include "SheetSteps.h"
#include "ui/main/vlLogin.h"
#include "ui/main/vlQuorvane.h"
#include "ui/main/vlRegister.h"
#include "ui/timer/vlTimer.h"

using mainwindow_testing::MainWindowHarness;
using mainwindow_testing::whenSheetOpens;

namespace {

// The headless screen is made tall enough for the registration sheet; a
// real display (under Xvfb) is left as it is.
const bool kScreenChosen = [] {
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (platform.isEmpty() || platform == "offscreen")
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" QUORVANE_SHEET_SCREEN_CONFIG);
    return true;
}();

// Where the main window stands when the sheet opens.
enum class MainWindowAt { TopLeftCorner, MostlyOffTheBottomRight };

// Opens the sheet with the main window at the top-left corner of its
// screen, or mostly off it past the bottom-right corner (where a sheet
// centred over it would fall off the screen and the platform's own
// placement leaves the frame's far edges outside), and the timer window
// open, pinned or not.
template <class Sheet>
void expectSheetOnScreenAndAbove(QPushButton* (ui::vlQuorvane::*opener)() const) {
    for (const MainWindowAt at : {MainWindowAt::TopLeftCorner, MainWindowAt::MostlyOffTheBottomRight})
        for (const bool timerOnTop : {true, false}) {
            SCOPED_TRACE(at == MainWindowAt::TopLeftCorner
                             ? "main window at the top-left corner"
                             : "main window mostly off the bottom-right corner");
            MainWindowHarness h;
            h.engine().SetTimerWindowOnTop(timerOnTop);
            ui::vlQuorvane* w = h.open();
            const QRect available = w->screen()->availableGeometry();
            if (at == MainWindowAt::TopLeftCorner)
                w->move(available.topLeft());
            else
                w->move(available.bottomRight() - QPoint(120, 80));
            ASSERT_EQ(w->screen(), QGuiApplication::primaryScreen());
            ui::vlTimer* timer = ui::vlTimer::instance();
            timer->Show();
            ASSERT_EQ(timer->windowFlags().testFlag(Qt::WindowStaysOnTopHint), timerOnTop);
            bool checked = false;
            whenSheetOpens<Sheet>([&](Sheet* sheet) {
                checked = true;
                const QRect frame = sheet->frameGeometry();
                EXPECT_GT(frame.height(), sheet->height()) << "the frame has a title bar";
                EXPECT_TRUE(available.contains(frame))
                    << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
                EXPECT_EQ(sheet->windowFlags().testFlag(Qt::WindowStaysOnTopHint), timerOnTop);
                EXPECT_EQ(sheet->parentWidget(), w);
                EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
                sheet->close();
            });
            (w->*opener)()->click();
            EXPECT_TRUE(checked);
            timer->close();
            QApplication::processEvents();
        }
}

}  // namespace

TEST(SheetPlacement, SignInOpensOnScreenAboveThePinnedTimer) {
    expectSheetOnScreenAndAbove<ui::vlLogin>(&ui::vlQuorvane::btnLogin);
}

TEST(SheetPlacement, RegistrationOpensOnScreenAboveThePinnedTimer) {
    expectSheetOnScreenAndAbove<ui::vlRegister>(&ui::vlQuorvane::btnRegister);
}
