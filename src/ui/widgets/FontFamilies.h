#pragma once

#include <QSet>
#include <QString>

namespace ui {

// The font families a rebuilt page may name: the first kMost distinct ones.
// Each family a page names is looked up the first time a process lays it
// out, tens of milliseconds each for the scripts of its text; real pages
// name a handful. A family past them is left out, and its text is shown in
// the font around it.
class FontFamilies {
public:
    static constexpr int kMost = 24;

    // Whether `family` (a face attribute, or a font or font-family value)
    // may be named: one named before, or a new one while there is room.
    bool admit(const QString& family);
    // `style` without the declarations that name a family left out.
    QString within(const QString& style);
    // Some family was left out.
    bool leftOut() const { return leftOut_; }

private:
    QSet<QString> named_;
    bool leftOut_ = false;
};

}  // namespace ui
