// Where the main window comes back from a position saved off every screen:
// wholly on the screen, its frame and the height of its menu bar included,
// at the width the help panel's state gives it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QScreen>

#include "MainWindowHarness.h"
#include "core/Quorvane_Engine.h"
#include "kits/QStringPrinter.h"
#include "prefs/NamedStrings.h"
#include "ui/main/vlQuorvane.h"

using mainwindow_testing::MainWindowHarness;

TEST(RestoredPlacement, AWindowSavedOffScreenComesBackWhollyOnIt) {
    const struct {
        const char* record;
        int contentWidth;
    } cases[] = {
        {"5000,4000,840,532,0", 840},
        {"5000,4000,480,532,0", 840},  // the shown panel widens it after the rescue
        {"5000,4000,840,532,1", 485},
        {"-9000,300,840,532,0", 840},
        {"5000,4000,840,5000,0", 840},  // taller than the screen
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.record);
        MainWindowHarness h;
        h.engine().Prefs->Set(QStringLiteral("mainWindowPos"), QString::fromLatin1(c.record));
        ui::vlQuorvane* w = h.open();
        QApplication::processEvents();
        const QRect available = w->screen()->availableGeometry();
        const QRect frame = w->frameGeometry();
        EXPECT_GT(frame.height(), w->height()) << "the frame has a title bar";
        EXPECT_TRUE(available.contains(frame))
            << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
        EXPECT_EQ(w->contentSize().width(), c.contentWidth);
        // What is stored is where the window now is, and its height.
        qint64 left = 0, top = 0, width = 0, height = 0, helpHidden = 0;
        h.engine().GetWindowPos(QStringLiteral("main"), left, top, width, height, helpHidden);
        EXPECT_EQ(QStringLiteral("%1,%2 %3").arg(left).arg(top).arg(height),
                  QStringLiteral("%1,%2 %3").arg(w->x()).arg(w->y()).arg(w->contentSize().height()));
        h.closeWindow();
    }
}
