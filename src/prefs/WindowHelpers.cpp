#include "WindowHelpers.h"

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>
#include <unordered_map>

#include "NumberText.h"
#include "StringUtils.h"
#include "ZoHelper.h"
#include "platform/SingleWindows.h"

namespace modShared {
namespace {

constexpr int kLowestControlHeight = 30;

// Tags by control. An entry goes when its control is destroyed, so a new
// control at a reused address never answers with an old tag.
std::unordered_map<const QWidget*, double>& TagTable() {
    static std::unordered_map<const QWidget*, double> table;
    return table;
}

void RaiseToLowestHeight(QWidget* control) {
    if (control->height() >= kLowestControlHeight) return;
    // The minimum also holds the height against a layout; growing the
    // minimum resizes the control at once and keeps its top.
    control->setMinimumHeight(kLowestControlHeight);
    control->resize(control->width(), kLowestControlHeight);
}

}  // namespace

void FixupButtons(QWidget* window) {
    if (!window) return;
    for (QWidget* control : window->findChildren<QWidget*>()) {
        if (qobject_cast<QPushButton*>(control) || qobject_cast<QLineEdit*>(control))
            RaiseToLowestHeight(control);
    }
}

void SetWindowOnTop(QWidget* window, bool onTop) {
    if (!window) return;
    const bool wasVisible = window->isVisible();
    window->setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
    // Changing a window flag hides the window; bring it back.
    if (wasVisible) window->show();
}

QVariant Tag(QWidget* control) {
    if (!control) return {};
    auto& table = TagTable();
    const QString tip = control->toolTip();
    if (!StringUtils::IsEmpty(tip) && NumberText::IsNumeric(tip)) {
        if (!table.contains(control))
            QObject::connect(control, &QObject::destroyed, [control] { TagTable().erase(control); });
        table[control] = NumberText::LeadingDouble(tip);
        control->setToolTip(QString());
    }
    const auto found = table.find(control);
    return found == table.end() ? QVariant() : QVariant(found->second);
}

}  // namespace modShared

namespace ZoHelper {

void Clear(QAbstractItemView* list) {
    if (!list || !list->model()) return;
    QAbstractItemModel* model = list->model();
    while (model->rowCount() > 0) {
        if (!model->removeRow(0)) break;  // a model that refuses would loop forever
    }
}

void InstallWidgetHooks(std::function<void()> showLogWindow) {
    InstallWindowHooks(WindowHooks{std::move(showLogWindow), [] { platform::beep(); }});
}

}  // namespace ZoHelper

int WidgetWindowGeometry::Left() const { return window_->pos().x(); }
int WidgetWindowGeometry::Top() const { return window_->pos().y(); }
int WidgetWindowGeometry::Width() const { return window_->width(); }
int WidgetWindowGeometry::Height() const { return window_->height(); }
void WidgetWindowGeometry::SetLeft(int left) { window_->move(left, window_->pos().y()); }
void WidgetWindowGeometry::SetTop(int top) { window_->move(window_->pos().x(), top); }
