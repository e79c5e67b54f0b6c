/*
 * Weighs a sheet character by character and, when it passes either limit, cuts it back to the last
 * '}' that fits, using the same weights.
 */
#include "ui/widgets/StyleSheetCost.h"

namespace ui {
namespace {

qint64 weightAt(QStringView css, qsizetype i) {
    const QChar c = css.at(i);
    if (c == u'{' || c == u',' || c == u';') return 1;
    // The '&' of "&#" carries the weight and its '#' adds none.
    return c == u'&' && i + 1 < css.size() && css.at(i + 1) == u'#' ? 1 : 0;
}

}  // namespace

qint64 styleSheetWeight(QStringView css) {
    qint64 weight = 0;
    for (qsizetype i = 0; i < css.size(); ++i) weight += weightAt(css, i);
    return weight;
}

StyleSheetCut cutStyleSheet(const QString& css, qint64 mostWeight, qsizetype longest) {
    StyleSheetCut result;
    const qint64 whole = styleSheetWeight(css);
    if (whole <= mostWeight && css.size() <= longest) {
        result.css = css;
        result.weight = whole;
        return result;
    }
    // With mostWeight 3, "a{b:c;}d{e:f;}" reaches 4 at its second ';', so `keep` stays 7 and
    // "a{b:c;}" comes back with weight 2. When no '}' fits, the text is empty.
    qint64 weight = 0;
    qsizetype keep = 0;
    qint64 keptWeight = 0;
    const qsizetype last = std::min(css.size(), longest);
    for (qsizetype i = 0; i < last; ++i) {
        weight += weightAt(css, i);
        if (weight > mostWeight) break;
        if (css.at(i) == u'}') {
            keep = i + 1;
            keptWeight = weight;
        }
    }
    result.css = css.left(keep);
    result.weight = keptWeight;
    result.cut = true;
    return result;
}

}  // namespace ui
