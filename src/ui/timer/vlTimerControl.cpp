/*
 * Places a frame and a time label at fixed design coordinates, then registers both with the edge
 * locks. Nothing here changes the text after its initial 00:00.
 */
#include "ui/timer/vlTimerControl.h"

#include <QGroupBox>
#include <QLabel>

#include "platform/EdgeLocks.h"

namespace ui {

namespace {
constexpr QSize kDesignSize(516, 126);
}

vlTimerControl::vlTimerControl(QWidget* parent) : QWidget(parent), locks_(new platform::EdgeLocks(this)) {
    setObjectName(QStringLiteral("vlTimerControl"));
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    // The children below are placed against this size: they take 124 of its 126 pixels of height,
    // leaving 2 at the bottom.
    resize(kDesignSize);

    GroupBox1_ = new QGroupBox(this);
    GroupBox1_->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox1_->setGeometry(0, 0, 516, 124);
    GroupBox1_->setToolTip(QStringLiteral("1"));

    // Created after the group box, so this sibling is stacked on top; its transparent background
    // lets the frame show through.
    lblTimer_ = new QLabel(QStringLiteral("00:00"), this);
    lblTimer_->setObjectName(QStringLiteral("lblTimer"));
    lblTimer_->setGeometry(0, 0, 516, 124);
    lblTimer_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    lblTimer_->setTextInteractionFlags(Qt::NoTextInteraction);
    lblTimer_->setStyleSheet(QStringLiteral("color: black; background: transparent;"));
    lblTimer_->setToolTip(QStringLiteral("1"));

    locks_->lock(GroupBox1_, platform::LockAllEdges);
    locks_->lock(lblTimer_, platform::LockAllEdges);
}

vlTimerControl::~vlTimerControl() = default;

}  // namespace ui
