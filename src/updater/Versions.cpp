/*
 * Reads, compares and writes version texts, and holds the running program's version. versionParts
 * is the one parser: VersionToDouble folds its result into a single number, while CompareVersions
 * goes through it part by part on the digit texts, so their length does not matter there.
 * VersionStringFor works the other way, from numbers to text. SetAppVersion has to come before the
 * first use of AppVersionString, as the shared parts start at zero.
 */
#include "updater/Versions.h"

#include <QRegularExpression>
#include <QStringList>
#include <array>
#include <cstdlib>

#include "updater/TarnException.h"

namespace Tarn {
namespace {

AppVersionParts& appVersionParts() {
    static AppVersionParts parts;
    return parts;
}

const QRegularExpression& versionPattern() {
    // Group 2 is the stage letter or the blank of "(n)", group 3 its number.
    static const QRegularExpression pattern(
        QStringLiteral(R"(^([\d.]+)(?|([dab])(\d+)|( )\((\d+)\))?$)"),
        QRegularExpression::MultilineOption | QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

[[noreturn]] void notFormatted(const QString& version) {
    throw TarnException(QStringLiteral("Version is not properly formatted: ") + version,
                        QStringLiteral("Tarn.VersionToDouble"));
}

// A version text taken apart: three digit runs, the stage and its number.
struct VersionParts {
    std::array<QString, 3> places;
    QString stage;  // "d", "a", "b", " " or empty
    QString stageNumber;
};

VersionParts versionParts(const QString& version) {
    VersionParts parts;
    if (version.isEmpty()) {
        parts.stage = QStringLiteral("d");  // the empty text is 0, as 0d0 is
        return parts;
    }
    const QRegularExpressionMatch match = versionPattern().match(version);
    if (!match.hasMatch()) notFormatted(version);
    const QStringList places = match.captured(1).split(QLatin1Char('.'));
    // A missing place stays empty and counts as zero, as the third does in "1.2"; a fourth and
    // later ones are dropped.
    for (qsizetype i = 0; i < qsizetype(parts.places.size()) && i < places.size(); ++i)
        parts.places[size_t(i)] = places[i];
    parts.stage = match.captured(2);
    parts.stageNumber = match.captured(3);
    return parts;
}

// A run of digits as a double; an overlong one becomes infinity.
double digitsValue(const QString& digits) {
    if (digits.isEmpty()) return 0;
    return std::strtod(digits.toLatin1().constData(), nullptr);
}

int stageRank(const QString& stage) {
    if (stage.compare(QLatin1String("d"), Qt::CaseInsensitive) == 0) return 0;
    if (stage.compare(QLatin1String("a"), Qt::CaseInsensitive) == 0) return 1;
    if (stage.compare(QLatin1String("b"), Qt::CaseInsensitive) == 0) return 2;
    // Both "1.2" and "1.2 (5)" end up here, as an empty or blank stage ranks as final; their stage
    // numbers then tell them apart.
    return 3;
}

double stageWeight(const QString& stage) {
    static constexpr double kWeights[] = {0.0, 0.1, 0.2, 0.4};
    return kWeights[stageRank(stage)];
}

// Compares two runs of digits as numbers, however long.
int compareDigits(const QString& a, const QString& b) {
    // Leading zeros are dropped first, so "007" equals "7" and "0" equals an empty run.
    const auto significant = [](const QString& digits) {
        qsizetype start = 0;
        while (start < digits.size() && digits.at(start) == QLatin1Char('0')) ++start;
        return QStringView(digits).sliced(start);
    };
    const QStringView left = significant(a);
    const QStringView right = significant(b);
    // Without leading zeros the longer run is the larger number, so 10 beats 9 here; only runs of
    // equal length need the comparison digit by digit.
    if (left.size() != right.size()) return left.size() < right.size() ? -1 : 1;
    return left.compare(right);
}

int sign(int value) { return (value > 0) - (value < 0); }

}  // namespace

void SetAppVersion(const AppVersionParts& parts) { appVersionParts() = parts; }

const AppVersionParts& AppVersion() { return appVersionParts(); }

double VersionToDouble(const QString& version) {
    if (version.isEmpty()) return 0;
    const VersionParts parts = versionParts(version);
    double value = 0;
    // For "1.2 (5)" the value runs through 1, 1002 and 1002000, then gains 0.4 for the stage and 5
    // / 10000, giving 1002000.4005.
    for (const QString& place : parts.places) value = value * 1000 + digitsValue(place);
    value += stageWeight(parts.stage);
    return digitsValue(parts.stageNumber) / 10000 + value;
}

int CompareVersions(const QString& a, const QString& b) {
    const VersionParts left = versionParts(a);
    const VersionParts right = versionParts(b);
    for (size_t i = 0; i < left.places.size(); ++i) {
        if (const int order = compareDigits(left.places[i], right.places[i])) return sign(order);
    }
    // The stage outranks its number: 1.2b9 comes before 1.2 because rank 2 is below rank 3.
    if (const int order = stageRank(left.stage) - stageRank(right.stage)) return sign(order);
    return sign(compareDigits(left.stageNumber, right.stageNumber));
}

QString VersionStringFor(qint64 major, qint64 minor, qint64 bug, qint64 stage, qint64 nonRelease) {
    QStringList parts{QString::number(major), QString::number(minor)};
    // A bug number of zero is left out: (1, 2, 0, 3, 5) gives "1.2 (5)", which compares equal to
    // "1.2.0 (5)".
    if (bug > 0) parts << QString::number(bug);
    QString text = parts.join(QLatin1Char('.'));
    switch (stage) {
        case 0:
            return text + QLatin1Char('d') + QString::number(nonRelease);
        case 1:
            return text + QLatin1Char('a') + QString::number(nonRelease);
        case 2:
            return text + QLatin1Char('b') + QString::number(nonRelease);
        case 3:
            if (nonRelease > 0) text += QStringLiteral(" (") + QString::number(nonRelease) + QLatin1Char(')');
            return text;
        default:
            return text;
    }
}

QString AppVersionString() {
    const AppVersionParts& app = AppVersion();
    return VersionStringFor(app.MajorVersion, app.MinorVersion, app.BugVersion, app.StageCode,
                            app.NonReleaseVersion);
}

}  // namespace Tarn
