/*
 * Checks helpers that act on Qt widgets: raising low controls, keeping a window on top, turning
 * numeric tooltips into tags, emptying lists, storing window positions and opening the log window
 * through a hook. Tests build real widgets, call the helper and read the state back from the
 * widget. Tag keeps what it found between calls, so the order of calls within its tests matters.
 * The hook test replaces hooks that outlive its own calls.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <memory>

#include "ScriptedResponder.h"
#include "prefs/WindowHelpers.h"
#include "prefs/ZoHelper.h"

namespace {

// The parent owns the new control and deletes it. Left edge and width are fixed, so a control
// placed at top 10 with height 22 has the rectangle (5, 10, 80, 22).
template <class Control>
Control* Place(QWidget* parent, int top, int height) {
    auto* control = new Control(parent);
    control->setGeometry(5, top, 80, height);
    return control;
}

TEST(FixupButtonsTest, RaisesLowButtonsAndFieldsOnly) {
    QWidget window;
    auto* lowButton = Place<QPushButton>(&window, 10, 22);
    auto* lowCheckBox = Place<QCheckBox>(&window, 40, 22);
    auto* field30 = Place<QLineEdit>(&window, 70, 30);
    auto* field40 = Place<QLineEdit>(&window, 110, 40);
    auto* lowField = Place<QLineEdit>(&window, 160, 20);
    auto* label = Place<QLabel>(&window, 190, 15);
    auto* toolButton = Place<QToolButton>(&window, 210, 20);

    // Controls below 30 are raised to 30, and 30 or more stays. The check box and tool button
    // share the base QAbstractButton with push buttons but must keep their height, so matching on
    // that base would be too wide.
    modShared::FixupButtons(&window);

    EXPECT_EQ(lowButton->geometry(), QRect(5, 10, 80, 30)) << "top kept, height raised";
    EXPECT_EQ(lowCheckBox->height(), 22);
    EXPECT_EQ(field30->height(), 30);
    EXPECT_EQ(field40->height(), 40);
    EXPECT_EQ(lowField->geometry(), QRect(5, 160, 80, 30));
    EXPECT_EQ(label->height(), 15);
    EXPECT_EQ(toolButton->height(), 20);
}

TEST(FixupButtonsTest, ReachesControlsInsideGroupBoxesAndTabPages) {
    QWidget window;
    auto* group = Place<QGroupBox>(&window, 0, 100);
    auto* inGroup = Place<QPushButton>(group, 20, 20);
    auto* tabs = new QTabWidget(&window);
    auto* page = new QWidget;
    // The tab widget takes over the page, so the field lies several levels below the window and is
    // found only by a search through all levels.
    tabs->addTab(page, "page");
    auto* onPage = Place<QLineEdit>(page, 5, 24);

    // A subclass of a push button counts as one too, so comparing for the exact type would miss
    // it.
    class DerivedButton : public QPushButton {
        using QPushButton::QPushButton;
    };
    auto* derived = Place<DerivedButton>(&window, 200, 18);

    modShared::FixupButtons(&window);

    EXPECT_EQ(inGroup->height(), 30);
    EXPECT_EQ(onPage->height(), 30);
    EXPECT_EQ(derived->height(), 30);
}

TEST(FixupButtonsTest, HeightHoldsAgainstALayout) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* button = new QPushButton("OK");
    auto* field = new QLineEdit;
    layout->addWidget(button);
    layout->addWidget(field);
    layout->addStretch();
    window.resize(200, 300);
    window.show();
    modShared::FixupButtons(&window);
    // Makes the layout place its widgets again right away. A height set through the geometry alone
    // could be lost here. The layout may also give more than 30, hence the checks for at least 30.
    layout->activate();
    EXPECT_GE(button->height(), 30);
    EXPECT_GE(field->height(), 30);
}

TEST(SetWindowOnTopTest, SwitchesTheTopmostStyle) {
    QWidget window;
    window.show();
    modShared::SetWindowOnTop(&window, true);
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    // Qt hides a widget when its window flags change, so the helper has to show it again.
    EXPECT_TRUE(window.isVisible()) << "switching the style keeps the window shown";
    modShared::SetWindowOnTop(&window, false);
    EXPECT_FALSE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(window.isVisible());

    // A window that was hidden before must not appear through the same step.
    QWidget hidden;
    modShared::SetWindowOnTop(&hidden, true);
    EXPECT_TRUE(hidden.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_FALSE(hidden.isVisible());
}

TEST(TagTest, NumericTooltipBecomesATagAndDisappears) {
    QLabel control;
    control.setToolTip("1");
    EXPECT_EQ(modShared::Tag(&control), QVariant(1.0));
    EXPECT_TRUE(control.toolTip().isEmpty());
    // The tooltip is already gone by now, so this answer comes from the remembered tag.
    EXPECT_EQ(modShared::Tag(&control), QVariant(1.0)) << "later calls keep answering";

    control.setToolTip("2.5");
    EXPECT_EQ(modShared::Tag(&control), QVariant(2.5)) << "a new numeric tooltip replaces the tag";
    EXPECT_TRUE(control.toolTip().isEmpty());

    control.setToolTip("help text");
    // Text that is no number leaves both the old tag and the tooltip alone.
    EXPECT_EQ(modShared::Tag(&control), QVariant(2.5));
    EXPECT_EQ(control.toolTip(), "help text");
}

TEST(TagTest, ControlsWithoutANumericTooltipHaveNoTag) {
    // The whole text must be a number: a space before or after it, or a trailing letter, is enough
    // to refuse it.
    const struct { const char* tip; } cases[] = {{""}, {"help"}, {" 1"}, {"1 "}, {"1a"}};
    for (const auto& c : cases) {
        QLabel control;
        control.setToolTip(c.tip);
        EXPECT_TRUE(modShared::Tag(&control).isNull()) << c.tip;
        EXPECT_EQ(control.toolTip(), c.tip);
    }
    EXPECT_TRUE(modShared::Tag(nullptr).isNull());
}

TEST(TagTest, ADestroyedControlTakesItsTagAlong) {
    // Created on the heap so that it can be destroyed in the middle of the test.
    auto first = std::make_unique<QLabel>();
    first->setToolTip("7");
    ASSERT_EQ(modShared::Tag(first.get()), QVariant(7.0));
    first.reset();
    // Whatever address the next control gets, it starts without a tag.
    for (int i = 0; i < 20; ++i) {
        QLabel next;
        EXPECT_TRUE(modShared::Tag(&next).isNull());
    }
}

TEST(ClearListTest, RemovesEveryRowAndKeepsTheColumns) {
    QTreeWidget tree;
    tree.setHeaderLabels({"Date", "Time"});
    // Each item adds itself to the tree, which then owns it.
    for (int i = 0; i < 3; ++i) new QTreeWidgetItem(&tree, QStringList{"d", "t"});
    ZoHelper::Clear(&tree);
    EXPECT_EQ(tree.topLevelItemCount(), 0);
    EXPECT_EQ(tree.columnCount(), 2);
    EXPECT_EQ(tree.headerItem()->text(1), "Time");

    QListWidget list;
    list.addItems({"a", "b", "c"});
    ZoHelper::Clear(&list);
    EXPECT_EQ(list.count(), 0);
    ZoHelper::Clear(&list);  // already empty
    EXPECT_EQ(list.count(), 0);

    QTableWidget table(3, 2);
    ZoHelper::Clear(&table);
    // The rows themselves must go. QTableWidget's own clear() would only empty the cells and leave
    // three rows.
    EXPECT_EQ(table.rowCount(), 0);
    EXPECT_EQ(table.columnCount(), 2);
}

TEST(WindowGeometryTest, SavedPositionMovesAWindowAndKeepsItsSize) {
    QWidget window;
    window.setGeometry(10, 20, 300, 200);
    // For a top-level window the geometry leaves out the frame while move() includes it, so this
    // sets the position that pos() reports.
    window.move(10, 20);
    NamedStrings store;
    WidgetWindowGeometry saved(&window);
    store.SetWindowPos("main", &saved);
    // The value holds left, top, width and height, separated by tabs, under the window's name with
    // a suffix.
    EXPECT_EQ(store.Get("main_LeftTopWidthHeight", QString()), "10\t20\t300\t200");

    QWidget other;
    other.resize(120, 90);
    other.move(0, 0);
    WidgetWindowGeometry restored(&other);
    store.GetWindowPos("main", &restored);
    EXPECT_EQ(other.pos(), QPoint(10, 20));
    // The stored 300 by 200 is not applied; only the position is.
    EXPECT_EQ(other.size(), QSize(120, 90));
}

TEST(WidgetHooksTest, DebugLogOpensTheLogWindowThroughTheInstalledHook) {
    testing_support::ScopedScriptedResponder boxes;
    bool logWindowShown = false;
    // The hook refers to a local variable, so it must not be called once this test has returned.
    ZoHelper::InstallWidgetHooks([&] { logWindowShown = true; });
    ZoHelper::DebugLog("shown", true);
    EXPECT_TRUE(logWindowShown);
    EXPECT_EQ(boxes->texts(), QStringList{"shown"});
    ZoHelper::AlertBeep();  // must not fail headless
    ZoHelper::InstallWindowHooks({});
}

}  // namespace
