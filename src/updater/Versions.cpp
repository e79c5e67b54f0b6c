#include "updater/Versions.h"

#include <QRegularExpression>
#include <QStringList>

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

// More digits than this cannot be held exactly, and would carry anyway.
constexpr qsizetype kLongestNumber = 18;
constexpr qint64 kPlaceLimit = 1000;
constexpr qint64 kStageNumberLimit = 10000;

[[noreturn]] void notFormatted(const QString& version) {
    throw TarnException(QStringLiteral("Version is not properly formatted: ") + version,
                        QStringLiteral("Tarn.VersionToDouble"));
}

// The number of one part, or -1 when it is too long to be one.
qint64 partNumber(const QString& digits) {
    if (digits.isEmpty()) return 0;
    if (digits.size() > kLongestNumber) return -1;
    return digits.toLongLong();
}

double stageWeight(const QString& stage) {
    if (stage.compare(QLatin1String("d"), Qt::CaseInsensitive) == 0) return 0.0;
    if (stage.compare(QLatin1String("a"), Qt::CaseInsensitive) == 0) return 0.1;
    if (stage.compare(QLatin1String("b"), Qt::CaseInsensitive) == 0) return 0.2;
    return 0.4;
}

}  // namespace

void SetAppVersion(const AppVersionParts& parts) { appVersionParts() = parts; }

const AppVersionParts& AppVersion() { return appVersionParts(); }

double VersionToDouble(const QString& version) {
    if (version.isEmpty()) return 0;
    const QRegularExpressionMatch match = versionPattern().match(version);
    if (!match.hasMatch()) notFormatted(version);

    QStringList parts = match.captured(1).split(QLatin1Char('.'));
    parts.resize(3);
    double value = 0;
    for (const QString& part : parts) {
        const qint64 number = partNumber(part);
        if (number < 0 || number >= kPlaceLimit) notFormatted(version);
        value = value * 1000 + static_cast<double>(number);
    }
    value += stageWeight(match.captured(2));
    const qint64 stageNumber = partNumber(match.captured(3));
    if (stageNumber < 0 || stageNumber >= kStageNumberLimit) notFormatted(version);
    return static_cast<double>(stageNumber) / 10000 + value;
}

QString VersionStringFor(qint64 major, qint64 minor, qint64 bug, qint64 stage, qint64 nonRelease) {
    QStringList parts{QString::number(major), QString::number(minor)};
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
