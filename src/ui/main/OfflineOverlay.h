#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

namespace mainwindow {

// Where the "System is Offline" notice goes: 10 in from the sides, 10 below
// the register button, 15 above the bottom (window coordinates).
QRect offlineOverlayRect(const QSize& window, const QRect& registerButton);

// The Retry button centred in the window, each half worked out in floating
// point and truncated toward zero.
QPoint offlineRetryPosition(const QSize& window, const QSize& button);

}  // namespace mainwindow
