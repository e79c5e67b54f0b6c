#include "bugreport/ReportFile.h"

#include <QSaveFile>

namespace BugReporter {

bool writeReportFile(const QString& path, const QStringList& lines) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    // Before a byte is written: the report may hold the member's details.
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) return false;
    for (const QString& line : lines) {
        const QByteArray bytes = line.toUtf8() + '\n';
        if (file.write(bytes) != bytes.size()) return false;
    }
    return file.commit();
}

}  // namespace BugReporter
