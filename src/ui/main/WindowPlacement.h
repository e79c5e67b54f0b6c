#pragma once

#include <QList>
#include <QRect>
#include <QSize>

namespace mainwindow {

// A restored window frame that the member can always reach: a size within
// [minimum, the largest screen], and a position that leaves at least a
// grip of the title bar on some screen's available area. A frame that
// touches no screen goes to the top-left of the first screen. With no
// screens the wanted frame is returned with its size made sane.
QRect reachableFrame(const QRect& wanted, const QSize& minimum, const QList<QRect>& screens);

}  // namespace mainwindow
