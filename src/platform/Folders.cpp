#include "Folders.h"

#include <sys/stat.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>

namespace platform {

QString applicationDataFolder() {
    const QString xdg = qEnvironmentVariable("XDG_DATA_HOME");
    if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg)) return QDir::cleanPath(xdg);
    return QDir::homePath() + QStringLiteral("/.local/share");
}

bool makeOwnerOnlyFolder(const QString& path) {
    const QString clean = QDir::cleanPath(path);
    if (!QDir().mkpath(QFileInfo(clean).path())) return false;
    if (::mkdir(QFile::encodeName(clean).constData(), S_IRWXU) == 0) return true;
    return errno == EEXIST && QFileInfo(clean).isDir();
}

QString executableFolder() {
    if (QCoreApplication::instance()) return QCoreApplication::applicationDirPath();
    return QDir::currentPath();
}

}  // namespace platform
