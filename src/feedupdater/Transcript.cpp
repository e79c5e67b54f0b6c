/*
 * Turns the raw debug bytes of a transfer into clean text and replaces the log file with it,
 * always as UTF-8.
 */
#include "feedupdater/Transcript.h"

#include <QDir>
#include <QStringDecoder>

#include "platform/Files.h"

namespace feedupdater {

QString transcriptText(const QByteArray& debugData) {
    // Stateless decoding takes the bytes as complete, so a character cut off at the end is an
    // error too.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(debugData);
    if (utf8.hasError()) text = QString::fromLatin1(debugData);
    // Pairs go first; otherwise each CR LF would become two line ends.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

bool writeTranscript(const QString& folder, const QByteArray& debugData) {
    if (!QDir().mkpath(folder)) return false;
    // Replaced whole, so a link planted under the name is replaced, never followed.
    return platform::replaceFile(QDir(folder).filePath(QStringLiteral("Updater.log")),
                                 transcriptText(debugData).toUtf8());
}

}  // namespace feedupdater
