#pragma once

#include <QString>

namespace Tarn {

// The running application's version, as the program sets it at start.
struct AppVersionParts {
    qint64 MajorVersion = 0;
    qint64 MinorVersion = 0;
    qint64 BugVersion = 0;
    qint64 StageCode = 0;  // 0 development, 1 alpha, 2 beta, 3 final
    qint64 NonReleaseVersion = 0;
};
void SetAppVersion(const AppVersionParts& parts);
const AppVersionParts& AppVersion();

// A version text as a number: "1.2.3b4" gives 1002003.2004. Empty gives 0;
// a text that is no version raises TarnException. The number keeps the
// order of versions only while minor, bug and stage number stay below 1000
// (a larger one carries into the next place) and digit runs stay short
// enough for a double: compare versions with CompareVersions.
double VersionToDouble(const QString& version);

// Orders two version texts: negative, zero or positive as a is older than,
// the same as or newer than b. Major, minor, bug and stage number are
// compared as numbers of any length, then the stage (development, alpha,
// beta, final). Where VersionToDouble keeps the order, the two agree. Raises
// TarnException as VersionToDouble does.
int CompareVersions(const QString& a, const QString& b);

// The version text of five numbers: (1, 2, 3, 2, 4) gives "1.2.3b4".
QString VersionStringFor(qint64 major, qint64 minor, qint64 bug, qint64 stage, qint64 nonRelease);

// The running application's version text.
QString AppVersionString();

}  // namespace Tarn
