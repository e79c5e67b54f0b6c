#include "ui/timer/LogTextFill.h"

#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>

namespace ui {

namespace {

constexpr qsizetype kChunkChars = 16 * 1024;

// Appends the lines from `from` on to chunk, each with its line feed, until
// the chunk is full; returns the first line left out.
qsizetype fillChunk(QString& chunk, const QStringList& lines, qsizetype from) {
    qsizetype line = from;
    while (line < lines.size() && chunk.size() < kChunkChars) {
        chunk += lines[line++];
        chunk += QLatin1Char('\n');
    }
    return line;
}

}  // namespace

void replaceLogText(QPlainTextEdit* box, const QStringList& lines) {
    // The first chunk goes through setPlainText() so that the cursor,
    // selection, format and scrolling are reset as for any new text; the
    // rest follows it in the same format. Like setPlainText(), this leaves
    // nothing to undo.
    QTextDocument* document = box->document();
    const bool undoEnabled = document->isUndoRedoEnabled();
    document->setUndoRedoEnabled(false);
    QString chunk;
    const qsizetype rest = fillChunk(chunk, lines, 0);
    box->setPlainText(chunk);
    appendLogText(box, lines, rest);
    document->setUndoRedoEnabled(undoEnabled);
}

void appendLogText(QPlainTextEdit* box, const QStringList& lines, qsizetype firstLine) {
    if (firstLine >= lines.size()) return;
    QTextCursor end(box->document());
    end.movePosition(QTextCursor::End);
    end.beginEditBlock();  // one layout update for the lot
    QString chunk;
    chunk.reserve(kChunkChars);
    for (qsizetype line = firstLine; line < lines.size();) {
        chunk.resize(0);
        line = fillChunk(chunk, lines, line);
        end.insertText(chunk);
    }
    end.endEditBlock();
}

}  // namespace ui
