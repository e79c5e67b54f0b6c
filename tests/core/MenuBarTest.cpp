#include <gtest/gtest.h>

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTextEdit>

#include "EventWait.h"
#include "WindowWait.h"
#include "core/widgets/EditCommands.h"
#include "core/widgets/MainMenuBar.h"

using core::MainMenuBar;

TEST(MainMenuBar, HasFileThenEditWithTheirItemsCaptionsAndShortcuts) {
    MainMenuBar* bar = MainMenuBar::instance();
    EXPECT_EQ(MainMenuBar::instance(), bar);
    const QList<QAction*> menus = bar->menuActions();
    ASSERT_EQ(menus.size(), 2);
    EXPECT_EQ(menus[0]->text(), "&File");
    EXPECT_EQ(menus[0]->objectName(), "FileMenu");
    EXPECT_EQ(menus[1]->text(), "&Edit");
    EXPECT_EQ(menus[1]->objectName(), "EditMenu");

    const struct {
        const char* name;
        const char* caption;
        const char* shortcut;
    } file[] = {{"FileQuit", "E&xit", "Ctrl+Q"}, {"mShowLog", "Show Log", "Ctrl+L"}},
      edit[] = {{"EditUndo", "&Undo", "Ctrl+Z"},   {"EditSeparator1", "", ""},
                {"EditCut", "Cu&t", "Ctrl+X"},     {"EditCopy", "&Copy", "Ctrl+C"},
                {"EditPaste", "&Paste", "Ctrl+V"}, {"EditClear", "&Delete", ""},
                {"EditSeparator2", "", ""},        {"EditSelectAll", "Select &All", "Ctrl+A"}};
    auto check = [](QMenu* menu, const auto& expected, int count) {
        const auto actions = menu->actions();
        ASSERT_EQ(actions.size(), count);
        for (int i = 0; i < count; ++i) {
            EXPECT_EQ(actions[i]->objectName(), expected[i].name);
            EXPECT_EQ(actions[i]->text(), expected[i].caption);
            EXPECT_EQ(actions[i]->shortcut(), QKeySequence(QString(expected[i].shortcut)))
                << expected[i].name;
            EXPECT_EQ(actions[i]->isSeparator(), QString(expected[i].name).contains("Separator"));
            EXPECT_TRUE(actions[i]->isVisible());
            EXPECT_TRUE(actions[i]->isEnabled());
        }
    };
    check(bar->fileMenu(), file, 2);
    check(bar->editMenu(), edit, 8);
    EXPECT_EQ(bar->item("FileQuit")->menuRole(), QAction::QuitRole);
    EXPECT_EQ(bar->item("FileClose"), nullptr);
}

TEST(MainMenuBar, AWindowSharesTheBarsMenus) {
    QMainWindow window;
    MainMenuBar::instance()->attachTo(&window);
    const auto menus = window.menuBar()->actions();
    ASSERT_EQ(menus.size(), 2);
    EXPECT_EQ(menus[0]->menu(), MainMenuBar::instance()->fileMenu());
    EXPECT_EQ(menus[1]->menu(), MainMenuBar::instance()->editMenu());
}

TEST(EditCommands, ActOnTheTextControl) {
    QLineEdit line("hello world");
    line.selectAll();
    EXPECT_TRUE(core::performEditCommand("EditCut", &line));
    EXPECT_EQ(line.text(), "");
    EXPECT_TRUE(core::performEditCommand("EditUndo", &line));
    EXPECT_EQ(line.text(), "hello world");
    line.setSelection(0, 6);
    EXPECT_TRUE(core::performEditCommand("EditClear", &line));
    EXPECT_EQ(line.text(), "world");
    EXPECT_TRUE(core::performEditCommand("EditSelectAll", &line));
    EXPECT_EQ(line.selectedText(), "world");
    EXPECT_TRUE(core::performEditCommand("EditCopy", &line));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "world");
    line.setCursorPosition(5);
    EXPECT_TRUE(core::performEditCommand("EditPaste", &line));
    EXPECT_EQ(line.text(), "worldworld");
}

TEST(EditCommands, AReadOnlyDocumentCanBeCopiedButNotChanged) {
    QTextEdit viewer;
    viewer.setPlainText("log text");
    viewer.setReadOnly(true);
    EXPECT_TRUE(core::performEditCommand("EditSelectAll", &viewer));
    EXPECT_FALSE(core::performEditCommand("EditCut", &viewer));
    EXPECT_FALSE(core::performEditCommand("EditClear", &viewer));
    EXPECT_EQ(viewer.toPlainText(), "log text");
    EXPECT_FALSE(core::performEditCommand("EditCopy", nullptr));
}

TEST(MainMenuBar, ShortcutsWorkInAWindowThatCarriesTheMenus) {
    QMainWindow window;
    MainMenuBar::instance()->attachTo(&window);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(testing_support::waitForWindowActive(window));
    int showLogTriggered = 0;
    const auto connection = QObject::connect(MainMenuBar::instance()->item("mShowLog"), &QAction::triggered,
                                             [&] { ++showLogTriggered; });
    QTest::keyClick(&window, Qt::Key_L, Qt::ControlModifier);
    EXPECT_EQ(showLogTriggered, 1);
    QObject::disconnect(connection);
}
