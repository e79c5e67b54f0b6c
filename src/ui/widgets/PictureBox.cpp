#include "ui/widgets/PictureBox.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace ui {
namespace {

// As the rich-text reader reads a picture's width or height attribute.
std::optional<double> sideOf(const QString& value) {
    bool isNumber = false;
    const double side = value.toDouble(&isNumber);
    if (!isNumber || !std::isfinite(side)) return std::nullopt;
    return side;
}

int bounded(double side) { return int(std::lround(std::clamp(side, 1.0, double(PictureBox::kLongestSide)))); }

}  // namespace

bool PictureBox::isGiven(const QString& value) { return !value.isNull() && sideOf(value).has_value(); }

QSize PictureBox::of(const QString& width, const QString& height, const QSize& header) {
    const QSizeF natural = header.isValid() && !header.isEmpty() ? QSizeF(header) : QSizeF(1, 1);
    std::optional<double> wide = width.isNull() ? std::nullopt : sideOf(width);
    std::optional<double> high = height.isNull() ? std::nullopt : sideOf(height);
    if (!wide && !high) {
        wide = natural.width();
        high = natural.height();
    } else if (!wide) {
        wide = *high * natural.width() / natural.height();
    } else if (!high) {
        high = *wide * natural.height() / natural.width();
    }
    return {bounded(*wide), bounded(*high)};
}

}  // namespace ui
