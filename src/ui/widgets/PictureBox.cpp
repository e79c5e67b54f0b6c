/*
 * Turns what a page writes about a picture's sides into a pixel box. sidesOf picks each side's
 * text from the style or the attribute and has lengthOf parse it; of then fills in what is missing
 * from the picture's own size, applies the maximum width and bounds the result. Nothing is kept
 * between calls, and text that cannot be parsed counts as a side not given.
 */
#include "ui/widgets/PictureBox.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace ui {
namespace {

// Clamped before rounding, so a huge length cannot overflow the int: 0.3 gives 1 and 9000 gives
// 4096.
int bounded(double side) { return int(std::lround(std::clamp(side, 1.0, double(PictureBox::kLongestSide)))); }

// The value of the last declaration of `property` in a style attribute,
// without "!important"; null when there is none.
QString declared(const QString& style, QLatin1String property) {
    QString value;
    for (const QString& declaration : style.split(QLatin1Char(';'))) {
        const qsizetype colon = declaration.indexOf(QLatin1Char(':'));
        // The whole name is compared, so "max-width" is not taken for "width".
        if (colon < 0 || declaration.left(colon).trimmed().compare(property, Qt::CaseInsensitive) != 0)
            continue;
        value = declaration.mid(colon + 1).trimmed();
        static const QRegularExpression important(QStringLiteral("\\s*!\\s*important$"),
                                                  QRegularExpression::CaseInsensitiveOption);
        value.remove(important);
    }
    return value;
}

bool sizesPicture(const QString& declaration) {
    // Anchored at the start, so "border-width" is kept while "max-width" is dropped.
    static const QRegularExpression side(QStringLiteral("^\\s*(min-|max-)?(width|height)\\s*:"),
                                         QRegularExpression::CaseInsensitiveOption);
    return side.match(declaration).hasMatch();
}

}  // namespace

QString PictureBox::withoutSides(const QString& style) {
    QStringList kept = style.split(QLatin1Char(';'));
    kept.removeIf(sizesPicture);
    return kept.join(QLatin1Char(';'));
}

std::optional<double> PictureBox::lengthOf(const QString& value, double percentOf) {
    QString text = value.trimmed();
    bool percent = false;
    if (text.endsWith(QLatin1Char('%'))) {
        percent = true;
        text.chop(1);
    } else if (text.endsWith(QLatin1String("px"), Qt::CaseInsensitive)) {
        text.chop(2);
    }
    bool isNumber = false;
    const double length = text.trimmed().toDouble(&isNumber);
    if (!isNumber || !std::isfinite(length) || length < 0) return std::nullopt;
    if (!percent) return length;
    // Written as a negation so that NaN is refused along with zero and negative widths.
    if (!(percentOf > 0)) return std::nullopt;
    return length * percentOf / 100;
}

PictureBox::Sides PictureBox::sidesOf(const QString& width, const QString& height, const QString& style,
                                      double percentOf) {
    Sides sides;
    const QString styleWidth = declared(style, QLatin1String("width"));
    const QString styleHeight = declared(style, QLatin1String("height"));
    const QString widthText = styleWidth.isEmpty() ? width : styleWidth;
    const QString maxWidthText = declared(style, QLatin1String("max-width"));
    sides.width = lengthOf(widthText, percentOf);
    // Passing 0 makes a percentage height come out as not given, so it follows the width instead.
    sides.height = lengthOf(styleHeight.isEmpty() ? height : styleHeight, 0);
    sides.maxWidth = lengthOf(maxWidthText, percentOf);
    // Judged from the text, not the parsed lengths, so it holds even when percentOf is unknown and
    // the percentage gave no length.
    sides.relative =
        widthText.trimmed().endsWith(QLatin1Char('%')) || maxWidthText.endsWith(QLatin1Char('%'));
    return sides;
}

QSize PictureBox::of(const Sides& sides, const QSize& natural) {
    // One pixel square stands in for an unknown or empty size, which also keeps the divisions
    // below from dividing by zero.
    const QSizeF own = natural.isValid() && !natural.isEmpty() ? QSizeF(natural) : QSizeF(1, 1);
    std::optional<double> wide = sides.width;
    std::optional<double> high = sides.height;
    if (!wide && !high) {
        wide = own.width();
        high = own.height();
    } else if (!wide) {
        wide = *high * own.width() / own.height();
    } else if (!high) {
        high = *wide * own.height() / own.width();
    }
    if (sides.maxWidth && *wide > *sides.maxWidth) {
        // Needs the old width, so it comes before the width is replaced: a 400 x 200 picture given
        // width 800 is 800 x 400, and a maximum of 600 makes it 600 x 300.
        if (!sides.height) *high *= *sides.maxWidth / *wide;
        wide = sides.maxWidth;
    }
    return {bounded(*wide), bounded(*high)};
}

}  // namespace ui
