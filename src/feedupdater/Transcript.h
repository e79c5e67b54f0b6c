#pragma once

#include <QByteArray>
#include <QString>

namespace feedupdater {

// The debug text of a failed transfer as the transcript holds it: UTF-8
// when its bytes are valid UTF-8, each byte read as Latin-1 otherwise, with
// every line end (CR, LF or CR LF) made this platform's ("\n").
QString transcriptText(const QByteArray& debugData);

// Replaces "Updater.log" in folder with the transcript of debugData. A
// failure to write it is ignored; true when it was written.
bool writeTranscript(const QString& folder, const QByteArray& debugData);

}  // namespace feedupdater
