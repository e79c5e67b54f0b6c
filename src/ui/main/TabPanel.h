#pragma once

#include <QWidget>

class QFrame;
class QTabBar;

namespace mainwindow {

// A tab panel whose pages cover the whole panel, so the controls on a page
// are placed in the panel's own coordinates (the tab bar sits on top).
// Only the current page's controls show.
class TabPanel : public QWidget {
    Q_OBJECT

public:
    explicit TabPanel(const QStringList& captions, QWidget* parent = nullptr);

    QWidget* page(int index) const;
    int pageCount() const;
    int currentIndex() const;
    void setCurrentIndex(int index);
    QTabBar* tabBar() const { return bar_; }
    // Fits bar, frame and pages to the panel's size (also done on resize).
    void arrange();

signals:
    void currentChanged(int index);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void showCurrentPage();

    QTabBar* bar_ = nullptr;
    QFrame* frame_ = nullptr;
    QList<QWidget*> pages_;
};

}  // namespace mainwindow
