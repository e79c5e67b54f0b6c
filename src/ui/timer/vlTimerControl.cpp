#include "ui/timer/vlTimerControl.h"

#include <QGroupBox>
#include <QLabel>
#include <QResizeEvent>

#include "ui/timer/AnchoredLayout.h"

namespace ui {

namespace {
constexpr QSize kDesignSize(516, 126);
}

vlTimerControl::vlTimerControl(QWidget* parent)
    : QWidget(parent), anchors_(std::make_unique<AnchoredLayout>()) {
    setObjectName(QStringLiteral("vlTimerControl"));
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    resize(kDesignSize);

    GroupBox1_ = new QGroupBox(this);
    GroupBox1_->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox1_->setGeometry(0, 0, 516, 124);
    GroupBox1_->setToolTip(QStringLiteral("1"));

    lblTimer_ = new QLabel(QStringLiteral("00:00"), this);
    lblTimer_->setObjectName(QStringLiteral("lblTimer"));
    lblTimer_->setGeometry(0, 0, 516, 124);
    lblTimer_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    lblTimer_->setTextInteractionFlags(Qt::NoTextInteraction);
    lblTimer_->setStyleSheet(QStringLiteral("color: black; background: transparent;"));
    lblTimer_->setToolTip(QStringLiteral("1"));

    const unsigned allEdges = kLeft | kTop | kRight | kBottom;
    anchors_->add(GroupBox1_, allEdges);
    anchors_->add(lblTimer_, allEdges);
    anchors_->capture(kDesignSize);
}

vlTimerControl::~vlTimerControl() = default;

void vlTimerControl::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    anchors_->apply(event->size());
}

}  // namespace ui
