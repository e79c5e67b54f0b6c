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

// A version text as a comparable number: "1.2.3b4" gives 1002003.2004.
// Empty gives 0; a text that is no version raises TarnException, and so
// does one whose parts would overflow their place in the number (major,
// minor or bug of 1000 or more, a stage number of 10000 or more).
double VersionToDouble(const QString& version);

// The version text of five numbers: (1, 2, 3, 2, 4) gives "1.2.3b4".
QString VersionStringFor(qint64 major, qint64 minor, qint64 bug, qint64 stage, qint64 nonRelease);

// The running application's version text.
QString AppVersionString();

}  // namespace Tarn
