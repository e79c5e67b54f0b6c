/*
 * Finds the running program through Linux's /proc/self/exe link, resolved to the real file, unless
 * SetTrueExecutableFileForTesting has set another path.
 */
#include "updater/TrueExecutable.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace Tarn {
namespace {

QString& executableOverride() {
    static QString path;
    return path;
}

}  // namespace

QString TrueExecutableFile() {
    if (!executableOverride().isEmpty()) return executableOverride();
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

void SetTrueExecutableFileForTesting(const QString& path) { executableOverride() = path; }

}  // namespace Tarn
