/*
 * Compares two version texts by cutting each into digit runs and walking both lists from the left
 * until one pair differs.
 */
#include "feedupdater/VersionRule.h"

#include <QStringList>

namespace feedupdater {
namespace {

// The digit runs of text, leading zeros dropped ("007" gives "7", "000" gives "").
QStringList numbersOf(const QString& text) {
    QStringList numbers;
    QString current;
    // Kept apart from current, because a run of zeros leaves current empty and still counts as a
    // number.
    bool reading = false;
    auto finish = [&] {
        if (!reading) return;
        numbers.append(current);
        current.clear();
        reading = false;
    };
    for (const QChar c : text) {
        if (c.unicode() >= '0' && c.unicode() <= '9') {
            reading = true;
            if (!current.isEmpty() || c != QLatin1Char('0')) current.append(c);
        } else {
            finish();
        }
    }
    // A text that ends in a digit has no separator to close its last run.
    finish();
    return numbers;
}

// <0, 0, >0 as a is smaller, equal or larger; both are digit runs without leading zeros.
int compareNumbers(const QString& a, const QString& b) {
    // Without leading zeros the longer run is the larger number: "10" beats "9", though it sorts
    // first as text.
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    return QString::compare(a, b, Qt::CaseSensitive);
}

}  // namespace

bool VersionIsNewer(const QString& current, const QString& candidate) {
    const QStringList ours = numbersOf(current);
    const QStringList theirs = numbersOf(candidate);
    const qsizetype count = std::max(ours.size(), theirs.size());
    for (qsizetype i = 0; i < count; ++i) {
        const QString a = i < ours.size() ? ours[i] : QString();
        const QString b = i < theirs.size() ? theirs[i] : QString();
        const int order = compareNumbers(a, b);
        if (order < 0) return true;
        if (order > 0) return false;
    }
    // "1.2" against "1.2.0" ties, since a zero is stored as empty like the padding; three numbers
    // beat two.
    return theirs.size() > ours.size();
}

}  // namespace feedupdater
