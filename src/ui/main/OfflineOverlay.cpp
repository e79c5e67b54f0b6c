/*
 * Computes positions for the offline notice and its button from sizes alone, touching no widget.
 */
#include "ui/main/OfflineOverlay.h"

namespace mainwindow {

QRect offlineOverlayRect(const QSize& window, const QRect& registerButton) {
    const int top = registerButton.top() + registerButton.height() + 10;
    return QRect(10, top, window.width() - 20, window.height() - top - 15);
}

QPoint offlineRetryPosition(const QSize& window, const QSize& button) {
    // A window 400 wide and a button 101 wide give 149.5, so 149.
    const double left = window.width() / 2.0 - button.width() / 2.0;
    const double top = window.height() / 2.0 - button.height() / 2.0;
    return QPoint(static_cast<int>(left), static_cast<int>(top));
}

}  // namespace mainwindow
