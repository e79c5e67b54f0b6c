#pragma once

#include <QImage>
#include <memory>

#include "core/StatusItem.h"

class QMenu;
class QSystemTrayIcon;

namespace core {

// The status area of this desktop: the system tray. The item is a tray
// icon; its menu is the status menu, each entry carrying out its action.
class TrayStatusBar : public StatusBarSeam {
public:
    TrayStatusBar();
    ~TrayStatusBar() override;

    int MenuBarHeight() override;
    bool MainDisplay() override;
    void CreateMenu(float length) override;
    QRect ItemRect() override;
    QImage CreateImageForRect(const QRect& rect) override;
    void SetItemImage(const QImage& image) override;
    void SetItemMenu(const StatusMenu& menu) override;
    void SetHighlightMode(bool highlight) override { highlight_ = highlight; }
    bool DarkMode() override;
    void Close() override;

    // What the item shows, for those who look.
    QSystemTrayIcon* trayIcon() const { return tray_.get(); }
    QMenu* menu() const { return menu_.get(); }
    QImage image() const { return image_; }

private:
    std::unique_ptr<QSystemTrayIcon> tray_;
    std::unique_ptr<QMenu> menu_;
    QImage image_;
    bool highlight_ = false;
};

// Makes the engine's status item go into the system tray.
void installTrayStatusBar();

}  // namespace core
