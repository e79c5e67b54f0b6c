#pragma once

#include <QList>
#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

namespace mainwindow {

// A restored window frame that the member can always reach: a size within
// [minimum, the largest screen], and a position that leaves at least a
// grip of the title bar on some screen's available area. A frame without
// such a grip goes wholly onto a screen (wholeFrameOnScreen). With no
// screens the wanted frame is returned with its size made sane.
QRect reachableFrame(const QRect& wanted, const QSize& minimum, const QList<QRect>& screens);

// The frame moved, and made smaller down to minimum where it is larger, to
// lie wholly in the available area of the screen it overlaps most (the
// first when it overlaps none). One that cannot shrink enough keeps its
// top-left corner, and so its title bar, on that screen.
QRect wholeFrameOnScreen(const QRect& frame, const QSize& minimum, const QList<QRect>& screens);

// Where a dialog's content goes so that its frame (content plus margins,
// title bar included) is centred over the frame `over` and lies wholly in
// `area`. A frame larger than the area keeps its top-left corner, and so
// its title bar, in the area.
QPoint dialogContentPosition(const QSize& content, const QMargins& margins, const QRect& over,
                             const QRect& area);

}  // namespace mainwindow
