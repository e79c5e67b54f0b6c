/*
 * Runs the status bar seam on Qt's tray icon: CreateMenu makes the icon that SetItemImage and
 * SetItemMenu then fill, and Close takes it away again. The second test puts a whole status item
 * on it where no tray exists.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QSystemTrayIcon>

#include "core/StatusMenu.h"
#include "core/widgets/TrayStatusBar.h"

TEST(TrayStatusBar, TheItemCarriesTheStatusMenuAndItsImage) {
    core::StatusMenu statusMenu;
    statusMenu.build();
    core::TrayStatusBar bar;
    // Has to come first, as the picture and the menu are put on the icon it makes.
    bar.CreateMenu(22.0f);
    ASSERT_NE(bar.trayIcon(), nullptr);
    QImage image(22, 22, QImage::Format_ARGB32);
    image.fill(Qt::black);
    bar.SetItemImage(image);
    EXPECT_EQ(bar.image(), image);
    EXPECT_FALSE(bar.trayIcon()->icon().isNull());

    bar.SetItemMenu(statusMenu);
    ASSERT_NE(bar.menu(), nullptr);
    EXPECT_EQ(bar.trayIcon()->contextMenu(), bar.menu());
    const QList<QAction*> actions = bar.menu()->actions();
    ASSERT_EQ(actions.size(), qsizetype(statusMenu.Items().size()));
    // The Qt menu mirrors the status menu entry by entry in the same order, separators included,
    // so one index serves both lists.
    for (qsizetype i = 0; i < actions.size(); ++i) {
        const auto& item = statusMenu.Items()[size_t(i)];
        EXPECT_EQ(actions[i]->isSeparator(), item->isSeparator()) << i;
        EXPECT_EQ(actions[i]->text(), item->Title) << i;
    }
    bar.Close();
    EXPECT_EQ(bar.trayIcon(), nullptr);
}

// Without a system tray (as here, headless) the item has no bar to sit in.
TEST(TrayStatusBar, WithoutATrayTheItemEndsAtItsFirstStep) {
    // With a tray present the item would get past the step whose failure is expected here.
    if (QSystemTrayIcon::isSystemTrayAvailable()) GTEST_SKIP() << "a system tray is present";
    QStringList log;
    QStringList boxes;
    // The empty pause callback lets the repeated attempts run without waiting.
    core::EasyStatusItem::Services services{[&](const QString& line) { log << line; }, [] {},
                                            [&](const QString& text) { boxes << text; }, [](int) {}};
    QImage icon(45, 45, QImage::Format_ARGB32);
    icon.fill(Qt::black);
    core::EasyStatusItem item(std::make_unique<core::TrayStatusBar>(), icon, nullptr, true, services);
    EXPECT_EQ(item.FailureCode(), 4);
    EXPECT_EQ(log, QStringList{"New Picture failed - code 4"});
    EXPECT_EQ(boxes.size(), 1);
}
