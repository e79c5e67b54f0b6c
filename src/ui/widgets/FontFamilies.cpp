/*
 * Limits the distinct font names a page may use: within() passes each font declaration's value to
 * admit(), so both draw on one set.
 */
#include "ui/widgets/FontFamilies.h"

#include <QStringList>

namespace ui {

bool FontFamilies::admit(const QString& family) {
    // Case and extra spaces don't count: "Times  New Roman" and "times new roman" share one place.
    const QString key = family.simplified().toLower();
    if (named_.contains(key)) return true;
    // Checked after the lookup, so names already admitted still pass when the set is full.
    if (named_.size() >= kMost) {
        leftOut_ = true;
        return false;
    }
    named_.insert(key);
    return true;
}

QString FontFamilies::within(const QString& style) {
    if (!style.contains(QLatin1String("font"), Qt::CaseInsensitive)) return style;
    QStringList kept;
    for (const QString& declaration : style.split(QLatin1Char(';'))) {
        const qsizetype colon = declaration.indexOf(QLatin1Char(':'));
        const QString property = colon < 0 ? QString() : declaration.left(colon).trimmed().toLower();
        if ((property == QLatin1String("font-family") || property == QLatin1String("font")) &&
            !admit(declaration.mid(colon + 1)))
            continue;
        kept << declaration;
    }
    return kept.join(QLatin1Char(';'));
}

}  // namespace ui
