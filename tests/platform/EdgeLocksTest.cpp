/*
 * Checks the rule that keeps a control at a fixed distance from the parent edges it is locked to,
 * first as the bare calculation in lockedGeometry, then through EdgeLocks on live widgets.
 * Distances count from the geometry at the time of lock() or relock(), so a control is placed
 * first and locked afterwards; a later resize of the parent, or apply(), then moves it.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QWidget>

#include "platform/EdgeLocks.h"

using platform::LockAllEdges;
using platform::LockBottom;
using platform::LockLeft;
using platform::LockRight;
using platform::LockTop;

TEST(EdgeLocks, LockedGeometryKeepsTheDistancesToLockedEdges) {
    const QSize locked(600, 387);
    const QSize small(300, 140);
    const struct {
        QRect rect;
        int edges;
        QRect expected;
    } cases[] = {
        {{20, 169, 560, 102}, LockAllEdges, {20, 169, 260, 0}},  // shrinks, never below 0
        {{20, 313, 112, 30}, LockLeft | LockBottom, {20, 66, 112, 30}},
        {{20, 20, 560, 105}, LockLeft | LockTop | LockRight, {20, 20, 260, 105}},
        {{25, 25, 22, 20}, LockLeft | LockTop, {25, 25, 22, 20}},
        {{500, 300, 80, 20}, LockRight | LockBottom, {200, 53, 80, 20}},
        {{500, 300, 80, 20}, 0, {500, 300, 80, 20}},  // no lock keeps left and top
    };
    // From locked to small the parent loses 300 in width and 247 in height. Locked on all edges, a
    // width of 560 becomes 260 and a height of 102 becomes 0 instead of -145; locked right and
    // bottom, (500, 300) moves to (200, 53).
    for (const auto& c : cases)
        EXPECT_EQ(platform::lockedGeometry(c.rect, c.edges, locked, small), c.expected);
}

TEST(EdgeLocks, ControlsFollowTheirParentsResize) {
    QWidget parent;
    parent.resize(400, 300);
    auto* stretched = new QWidget(&parent);
    stretched->setGeometry(10, 20, 380, 200);
    auto* corner = new QWidget(&parent);
    corner->setGeometry(300, 260, 90, 30);
    auto* fixed = new QWidget(&parent);
    fixed->setGeometry(10, 260, 50, 30);
    platform::EdgeLocks locks;
    locks.lock(stretched, LockAllEdges);
    locks.lock(corner, LockRight | LockBottom);
    locks.lock(fixed, LockLeft | LockTop);
    EXPECT_EQ(locks.edgesOf(corner), LockRight | LockBottom);
    EXPECT_EQ(locks.edgesOf(&parent), 0);

    parent.show();
    parent.resize(500, 350);
    QCoreApplication::processEvents();
    EXPECT_EQ(stretched->geometry(), QRect(10, 20, 480, 250));
    EXPECT_EQ(corner->geometry(), QRect(400, 310, 90, 30));
    EXPECT_EQ(fixed->geometry(), QRect(10, 260, 50, 30));

    // Moved by hand: the new place counts once relocked.
    corner->move(0, 0);
    // At (0, 0) the gaps are 500 - 90 = 410 on the right and 350 - 30 = 320 below. In a parent of
    // 400 by 300 this gives x = 400 - 410 - 90 = -100 and y = 300 - 320 - 30 = -50: unlike a size,
    // a position may go negative.
    locks.relock(corner);
    parent.resize(400, 300);
    QCoreApplication::processEvents();
    EXPECT_EQ(corner->geometry(), QRect(-100, -50, 90, 30));
    EXPECT_EQ(stretched->geometry(), QRect(10, 20, 380, 200));
}

TEST(EdgeLocks, ApplyPlacesControlsOfAHiddenParent) {
    QWidget parent;
    parent.resize(400, 300);
    auto* control = new QWidget(&parent);
    control->setGeometry(300, 260, 90, 30);
    platform::EdgeLocks locks;
    locks.lock(control, LockRight | LockBottom);
    parent.resize(420, 310);  // hidden: the resize event waits for show()
    // Stands in for the pending resize event: 20 wider and 10 higher moves the control from (300,
    // 260) to (320, 270).
    locks.apply(&parent);
    EXPECT_EQ(control->geometry(), QRect(320, 270, 90, 30));
}

TEST(EdgeLocks, DestroyedControlsAreForgotten) {
    QWidget parent;
    parent.resize(400, 300);
    auto* control = new QWidget(&parent);
    platform::EdgeLocks locks;
    locks.lock(control, LockAllEdges);
    delete control;
    EXPECT_EQ(locks.edgesOf(control), 0);
    parent.show();
    parent.resize(500, 350);  // must not touch the deleted control
    QCoreApplication::processEvents();
    // Goes over the locks once more after the deletion; the test passes by getting past this
    // without a crash.
    locks.relockAll();
    SUCCEED();
}
