/*
 * Shows the status item as a system tray icon. CreateMenu has to run before the image and menu
 * setters, because they reach the icon only if it exists at that moment. The menu belongs to this
 * object, not to the icon, and Close() undoes everything except the stored image.
 */
#include "core/widgets/TrayStatusBar.h"

#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QMenu>
#include <QPalette>
#include <QPixmap>
#include <QScreen>
#include <QStyle>
#include <QSystemTrayIcon>

#include "core/StatusMenu.h"

namespace core {

TrayStatusBar::TrayStatusBar() = default;

TrayStatusBar::~TrayStatusBar() { Close(); }

// An icon with a known height decides; failing that, the result is 0 without a tray and the
// style's small icon size with one.
int TrayStatusBar::MenuBarHeight() {
    // No menu bar here: the tray's own icon size, or the style's small icon.
    if (tray_ && tray_->geometry().height() > 0) return tray_->geometry().height();
    if (!QSystemTrayIcon::isSystemTrayAvailable()) return 0;
    return QApplication::style()->pixelMetric(QStyle::PM_SmallIconSize);
}

bool TrayStatusBar::MainDisplay() { return QGuiApplication::primaryScreen() != nullptr; }

void TrayStatusBar::CreateMenu(float /*length*/) {
    // The tray sizes its icons itself; the length has no say here.
    if (!tray_) tray_ = std::make_unique<QSystemTrayIcon>();
    tray_->show();
}

QRect TrayStatusBar::ItemRect() { return tray_ ? tray_->geometry() : QRect(); }

QImage TrayStatusBar::CreateImageForRect(const QRect& rect) {
    QScreen* screen = QGuiApplication::screenAt(rect.center());
    if (screen == nullptr) screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return {};
    // The rectangle is in desktop coordinates, but grabWindow(0) counts from the screen's corner:
    // on a screen starting at x 1920, a left edge of 2000 becomes 80.
    const QPoint origin = rect.topLeft() - screen->geometry().topLeft();
    return screen->grabWindow(0, origin.x(), origin.y(), rect.width(), rect.height()).toImage();
}

void TrayStatusBar::SetItemImage(const QImage& image) {
    image_ = image;
    if (tray_) tray_->setIcon(QIcon(QPixmap::fromImage(image)));
}

void TrayStatusBar::SetItemMenu(const StatusMenu& statusMenu) {
    menu_ = std::make_unique<QMenu>();
    for (const auto& entry : statusMenu.Items()) {
        if (entry->isSeparator()) {
            menu_->addSeparator();
            continue;
        }
        QAction* action = menu_->addAction(entry->Title);
        // The handler's shared pointer keeps the entry alive as long as the action, even if the
        // status menu drops it.
        const std::shared_ptr<vlMenuItem> item = entry;
        QObject::connect(action, &QAction::triggered, action, [item] { item->Event_Action(); });
    }
    if (tray_) tray_->setContextMenu(menu_.get());
}

bool TrayStatusBar::DarkMode() {
    const QPalette palette = QApplication::palette();
    // Dark means the background is darker than its text: lightness 40 under 230 gives true, equal
    // values give false.
    return palette.color(QPalette::Window).lightness() < palette.color(QPalette::WindowText).lightness();
}

// May run repeatedly, as the destructor calls it again. The icon lets go of the menu before either
// is destroyed.
void TrayStatusBar::Close() {
    if (tray_) {
        tray_->hide();
        tray_->setContextMenu(nullptr);
    }
    tray_.reset();
    menu_.reset();
}

void installTrayStatusBar() {
    setStatusBarMaker([]() -> std::unique_ptr<StatusBarSeam> { return std::make_unique<TrayStatusBar>(); });
}

}  // namespace core
