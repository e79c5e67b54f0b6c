#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>
#include <algorithm>
#include <vector>

#include "ui/timer/LogTextFill.h"
#include "ui/timer/LogViewSync.h"

namespace {

QStringList numberedLines(int count) {
    QStringList lines;
    for (int i = 0; i < count; ++i)
        lines << QStringLiteral("[2026-05-04 09:30:00] APP GetSessionDetails line %1").arg(i);
    return lines;
}

// Logs that fit one chunk and logs that take many, with the odd lines a
// chunk boundary must not disturb.
struct LogCase {
    const char* name;
    QStringList lines;
};

std::vector<LogCase> logCases() {
    QStringList odd = numberedLines(1500);
    odd.insert(700, QString(40000, QLatin1Char('x')));  // longer than a chunk
    odd.insert(10, QStringLiteral("multi\nline"));
    odd.insert(20, QStringLiteral("ends in a return\r"));
    odd.insert(30, QString());
    return {{"empty", {}}, {"one line", {"[t] a"}}, {"many chunks", numberedLines(5000)}, {"odd lines", odd}};
}

// The box must end exactly as a plain edit given the joined text does:
// same text, blocks, formats and cursor.
void expectSameAsSetPlainText(QPlainTextEdit& box, const QStringList& lines, const char* name) {
    QPlainTextEdit plain;
    plain.setPlainText(ui::renderLogText(lines));
    EXPECT_EQ(box.toPlainText(), plain.toPlainText()) << name;
    ASSERT_EQ(box.document()->blockCount(), plain.document()->blockCount()) << name;
    for (QTextBlock got = box.document()->begin(), want = plain.document()->begin(); got.isValid();
         got = got.next(), want = want.next()) {
        ASSERT_EQ(got.blockFormat(), want.blockFormat()) << name << " block " << got.blockNumber();
        ASSERT_EQ(got.charFormat(), want.charFormat()) << name << " block " << got.blockNumber();
        const auto gotFormats = got.textFormats();
        const auto wantFormats = want.textFormats();
        ASSERT_EQ(gotFormats.size(), wantFormats.size()) << name << " block " << got.blockNumber();
        for (qsizetype i = 0; i < gotFormats.size(); ++i) {
            ASSERT_EQ(gotFormats[i].start, wantFormats[i].start) << name;
            ASSERT_EQ(gotFormats[i].length, wantFormats[i].length) << name;
            ASSERT_EQ(gotFormats[i].format, wantFormats[i].format) << name;
        }
    }
    EXPECT_EQ(box.textCursor().position(), plain.textCursor().position()) << name;
    EXPECT_FALSE(box.textCursor().hasSelection()) << name;
}

TEST(LogTextFill, ReplacingEndsAsSetPlainTextDoes) {
    for (const LogCase& c : logCases()) {
        QPlainTextEdit box;
        box.setPlainText(QStringLiteral("shown before\nand replaced"));
        QTextCursor selection(box.document());
        selection.select(QTextCursor::Document);
        box.setTextCursor(selection);
        ui::replaceLogText(&box, c.lines);
        expectSameAsSetPlainText(box, c.lines, c.name);
        EXPECT_FALSE(box.document()->isUndoAvailable()) << c.name;  // a new text, a new history
        EXPECT_TRUE(box.document()->isUndoRedoEnabled()) << c.name;
    }
}

TEST(LogTextFill, AppendingEndsAsSetPlainTextOfTheWholeLog) {
    for (const LogCase& c : logCases()) {
        // The window appends only to a text it has shown: at least one line.
        const qsizetype size = c.lines.size();
        for (const qsizetype shown : {std::min<qsizetype>(size, std::max<qsizetype>(1, size / 3)), size}) {
            QPlainTextEdit box;
            box.setPlainText(ui::renderLogText(c.lines.mid(0, shown)));
            ui::appendLogText(&box, c.lines, shown);
            expectSameAsSetPlainText(box, c.lines, c.name);
        }
    }
}

}  // namespace
