#pragma once

#include <QList>
#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

namespace mainwindow {

// A restored window frame that the member can always reach: a size within
// [minimum, the largest screen], and a position that leaves at least a
// grip of the title bar on some screen's available area. A frame that
// touches no screen goes to the top-left of the first screen. With no
// screens the wanted frame is returned with its size made sane.
QRect reachableFrame(const QRect& wanted, const QSize& minimum, const QList<QRect>& screens);

// Where a dialog's content goes so that its frame (content plus margins,
// title bar included) is centred over the frame `over` and lies wholly in
// `area`. A frame larger than the area keeps its top-left corner, and so
// its title bar, in the area.
QPoint dialogContentPosition(const QSize& content, const QMargins& margins, const QRect& over,
                             const QRect& area);

}  // namespace mainwindow
