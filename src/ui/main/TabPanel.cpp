/*
 * Stacks equally sized page widgets under a tab bar and keeps just the current tab's page visible.
 * A tab change, whether clicked or made through setCurrentIndex, arrives as the bar's
 * currentChanged signal; the pages are switched first and the panel's own signal follows, so a
 * listener finds the new page already showing.
 */
#include "ui/main/TabPanel.h"

#include <QFrame>
#include <QTabBar>

namespace mainwindow {

TabPanel::TabPanel(const QStringList& captions, QWidget* parent) : QWidget(parent) {
    frame_ = new QFrame(this);
    frame_->setFrameShape(QFrame::StyledPanel);
    for (int i = 0; i < captions.size(); ++i) {
        auto* page = new QWidget(this);
        page->setObjectName(QStringLiteral("page%1").arg(i + 1));
        pages_.append(page);
    }
    bar_ = new QTabBar(this);
    bar_->setDrawBase(false);
    for (const QString& caption : captions) bar_->addTab(caption);
    bar_->raise();
    connect(bar_, &QTabBar::currentChanged, this, [this](int index) {
        showCurrentPage();
        emit currentChanged(index);
    });
    showCurrentPage();
}

// An index out of range gives nullptr, as QList::value returns a default value then.
QWidget* TabPanel::page(int index) const { return pages_.value(index); }
int TabPanel::pageCount() const { return static_cast<int>(pages_.size()); }
int TabPanel::currentIndex() const { return bar_->currentIndex(); }
void TabPanel::setCurrentIndex(int index) { bar_->setCurrentIndex(index); }

void TabPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    arrange();
}

void TabPanel::arrange() {
    const int barHeight = bar_->sizeHint().height();
    bar_->setGeometry(0, 0, std::min(width(), bar_->sizeHint().width()), barHeight);
    // The frame overlaps the bar by one pixel so that their edges join: with a panel 200 high and
    // a bar 24 high it starts at y 23 and is 177 high.
    frame_->setGeometry(0, barHeight - 1, width(), std::max(0, height() - barHeight + 1));
    for (QWidget* page : pages_) page->setGeometry(0, 0, width(), height());
    bar_->raise();
}

void TabPanel::showCurrentPage() {
    for (int i = 0; i < pages_.size(); ++i) pages_[i]->setVisible(i == bar_->currentIndex());
    bar_->raise();
}

}  // namespace mainwindow
