#include "feedupdater/Transcript.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <QTemporaryFile>
#include <cstdio>

namespace feedupdater {

QString transcriptText(const QByteArray& debugData) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(debugData);
    if (utf8.hasError()) text = QString::fromLatin1(debugData);
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

bool writeTranscript(const QString& folder, const QByteArray& debugData) {
    if (!QDir().mkpath(folder)) return false;
    // Written beside and renamed over the old one, so a link planted under
    // the name is replaced, never followed.
    const QString target = QDir(folder).filePath(QStringLiteral("Updater.log"));
    QTemporaryFile file(target + QStringLiteral(".XXXXXX"));
    if (!file.open()) return false;
    const QByteArray bytes = transcriptText(debugData).toUtf8();
    if (file.write(bytes) != bytes.size() || !file.flush()) return false;
    if (std::rename(QFile::encodeName(file.fileName()).constData(), QFile::encodeName(target).constData()) !=
        0)
        return false;
    file.setAutoRemove(false);
    return true;
}

}  // namespace feedupdater
