#pragma once

#include <QString>
#include <QStringList>

namespace BugReporter {

// Writes the report to path, each line followed by a line end, readable by
// the owner only. The file is replaced whole or not at all: on any failure
// an earlier file of that name is left as it was. False when it could not
// be written.
bool writeReportFile(const QString& path, const QStringList& lines);

}  // namespace BugReporter
