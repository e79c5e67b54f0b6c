/*
 * Builds HTML pages as strings, along with the style sheets and pictures that some of them link
 * to. Small builders make the parts (prose, tables, long runs of rules or tags), wrappers put
 * those parts into page frames, and three functions gather the results into lists of NamedPage for
 * ordinary, costly and overflowing input. Text and numbers come from loop counters and fixed word
 * lists, never from chance or the clock, so a page is the same on every run. The only state kept
 * between calls is two constant word lists, so the functions can be called in any order, and each
 * call builds its pages anew.
 */
#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <ostream>

// Pages for the viewers' tests: ordinary ones that must come through whole,
// and ones that would cost the rich-text reader long to lay out.
namespace testing_support {

// Tables nested `depth` deep, each cell naming its level.
inline QString nestedTables(int depth) {
    QString html;
    // The cells are left open here and closed by the second loop, so each table lies inside the
    // cell before it. A depth of 2 gives "level 0", then a table with "level 1", then two sets of
    // end tags; a depth of 0 gives an empty string.
    for (int i = 0; i < depth; ++i) html += QStringLiteral("<table border=\"1\"><tr><td>level %1 ").arg(i);
    for (int i = 0; i < depth; ++i) html += QStringLiteral("</td></tr></table>");
    return html;
}

// Class rules, one a line, up to `length` characters.
inline QString classRules(qsizetype length) {
    QString css;
    // The size is checked before a rule is added, and a rule is added whole, so the text may end a
    // little past `length` but never inside a rule. With 25, the first rule's 24 characters are
    // too few, a second follows, and the result has 48.
    for (int i = 0; css.size() < length; ++i) css += QStringLiteral(".c%1 { color: #123456; }\n").arg(i);
    return css;
}

// `count` empty elements, every one of which each rule is tried on, and
// "end" after them.
inline QString shortElements(int count) {
    QString html;
    for (int i = 0; i < count; ++i) html += QStringLiteral("<b></b>");
    return html + QStringLiteral("end");
}

// `count` words of ordinary prose, the same for the same `seed`.
inline QString prose(int count, int seed) {
    static const QStringList words = QStringLiteral(
                                         "the session timer now shows who booked the slot and what each "
                                         "member works on during the hour")
                                         .split(QLatin1Char(' '));
    QStringList chosen;
    // Steps through the 18 words by 13, with one more step every third word so that the order does
    // not simply repeat after 18. Seed 0 starts with words 0, 13, 8 and 4: "the works slot shows".
    // Seeds that differ by 18 give the same text. The sum must not be negative, as the remainder
    // would then index before the list.
    for (int i = 0; i < count; ++i) chosen << words[(seed * 7 + i * 13 + i / 3) % words.size()];
    return chosen.join(QLatin1Char(' '));
}

// A page and what must be served for it to load fully. `name` is a borrowed pointer that must
// outlive the page; the lists below pass string literals. `files` comes last and has a default, so
// a page that links to nothing can be written as just a name and its HTML.
struct NamedPage {
    const char* name;
    QString html;
    // Served beside the page under these names (its style sheets).
    QList<QPair<QString, QByteArray>> files = {};
};

// A page as a test case names it.
inline void PrintTo(const NamedPage& page, std::ostream* out) { *out << page.name; }

// A changelog table of `rows` rows and `columns` columns, as release notes
// write it, with its own look.
inline QString changelogTable(int rows, int columns) {
    // Version and Date take the first two columns and the repeated heading fills the rest, so
    // `columns` should be at least 2: with fewer, nothing is repeated, but each row still has its
    // two fixed cells.
    QString table = QStringLiteral(
                        "<table class=\"log\" border=\"1\" cellpadding=\"3\"><tr><th>Version</th>"
                        "<th>Date</th>") +
                    QStringLiteral("<th>What changed</th>").repeated(columns - 2) + QStringLiteral("</tr>\n");
    for (int i = 0; i < rows; ++i) {
        // Row 129 reads 1.12.9 and 2026-10-18. The day stays within 1 to 28, so the date exists in
        // whatever month it falls, and both parts are padded to two digits.
        table += QStringLiteral("<tr><td>1.%1.%2</td><td>2026-%3-%4</td>")
                     .arg(i / 10)
                     .arg(i % 10)
                     .arg(i % 12 + 1, 2, 10, QLatin1Char('0'))
                     .arg(i % 28 + 1, 2, 10, QLatin1Char('0'));
        // The seed is row plus column, so neighbouring cells differ, while column 3 of one row has
        // the same text as column 2 of the next.
        for (int column = 2; column < columns; ++column)
            table += QStringLiteral("<td>%1</td>").arg(prose(8, i + column));
        table += QStringLiteral("</tr>\n");
    }
    return table + QStringLiteral("</table>");
}

// `inner` in a layout table of one cell, or of a menu cell and one for it.
inline QString inLayoutTable(const QString& inner, bool withMenu = false) {
    const QString menu = withMenu ? QStringLiteral("<td width=\"120\">Menu<br>News<br>Help</td>") : QString();
    // `inner` is joined on rather than put in with arg(), so a percent sign followed by a digit in
    // it could not be taken for a place marker.
    return QStringLiteral("<table width=\"100%\"><tr>") + menu + QStringLiteral("<td>") + inner +
           QStringLiteral("</td></tr></table>");
}

// Puts `body` between a heading and a closing line. The style rule reaches only tables of class
// "log", the class changelogTable() gives its tables; rename one and the other must follow, or the
// header cells lose their background.
inline QString notesPage(const QString& body) {
    return QStringLiteral(
               "<html><head><style>table.log th { background: #d6eaf8 }</style></head><body>"
               "<h1>Release notes</h1>") +
           body + QStringLiteral("<p>End of the notes.</p></body></html>");
}

// Release notes in another script with a Latin product word every few
// words, as translated notes are written: `items` items of a list under a
// heading every ten.
inline QString mixedScriptNotes(const QStringList& words, const QString& joiner, int items) {
    static const QStringList latin = {QStringLiteral("Quorvane"), QStringLiteral("Focus"),
                                      QStringLiteral("Timer"), QStringLiteral("API"),
                                      QStringLiteral("Linux")};
    QString notes = QStringLiteral("<html><body><h1>Quorvane</h1>");
    for (int item = 0; item < items; ++item) {
        // A heading and a new list start at items 0, 10, 20 and so on, and the list is closed
        // after items 9, 19, 29. Item 25 therefore stands under "1.2".
        if (item % 10 == 0) notes += QStringLiteral("<h2>1.%1</h2><ul>").arg(item / 10);
        QStringList sentence;
        for (int word = 0; word < 18; ++word) {
            // Each item takes 18 words from `words`, which must not be empty because its size is
            // the divisor. A Latin word follows every third one, so an item has 24 words in all;
            // item 0 gets "Timer" first and "Quorvane" next.
            sentence << words[(item * 7 + word * 3) % words.size()];
            if (word % 3 == 2) sentence << latin[(item + word) % latin.size()];
        }
        notes += QStringLiteral("<li>") + sentence.join(joiner) + QStringLiteral("</li>");
        if (item % 10 == 9) notes += QStringLiteral("</ul>");
    }
    // The list's end tag is for a count that ten does not divide: with 25 items, the loop leaves
    // the third list open.
    return notes + QStringLiteral("</ul><p>End of the notes.</p></body></html>");
}

// Release notes that give the download's checksum and signature: runs of
// 128 and 344 characters without a space, which must copy as they are.
inline QString checksumNotes() {
    const QString sum = QStringLiteral(
        "cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce"
        "47d0d13c5d85f2b0ff8318d2877eec2f63b931bd47417a81a538327af927da3e");
    const QString signature =
        QStringLiteral("UXVvcnZhbmUgMS4yLjAgc2lnbmVkIGZvciB0aGUgc2Vzc2lvbiB0aW1lciB1cGRhdGUu").repeated(5) +
        QStringLiteral("Zm9jdXM=");
    // One arg() call with three strings fills all markers in a single pass. The sum therefore
    // lands in both places marked %2, and nothing inside the inserted text is read as a marker.
    return QStringLiteral(
               "<h1>Quorvane 1.2.0</h1><p>%1</p><h2>SHA-512</h2><pre>%2  Quorvane-1.2.0.zip</pre>"
               "<p>Or: <code>%2</code></p><h2>Signature</h2><p>%3</p>")
        .arg(prose(40, 3), sum, signature);
}

// An English article of about 150 KB, as a plain browser lays out in a
// tenth of a second.
inline QString longArticle() {
    QString article = QStringLiteral("<html><body><h1>Working together, apart</h1>");
    // The length is checked before each paragraph, so the article ends just past 150000
    // characters, with its last paragraph whole. The text is plain ASCII, so characters and UTF-8
    // bytes are the same number.
    for (int i = 0; article.size() < 150000; ++i) {
        if (i % 12 == 0) article += QStringLiteral("<h2>Part %1</h2>").arg(i / 12 + 1);
        article += QStringLiteral("<p>%1.</p>\n").arg(prose(70, i));
    }
    return article + QStringLiteral("<p>The end of the article.</p></body></html>");
}

// Pages a plain text browser lays out in a few milliseconds.
inline QList<NamedPage> ordinaryPages() {
    QString changelog = QStringLiteral(
        "<html><body><h1>Changes</h1><table border=\"1\" cellpadding=\"3\"><tr><th>Version</th>"
        "<th>Date</th><th>What changed</th></tr>\n");
    // The prose goes in last, after the numbers. Row 99 reads 1.99.0 and 2026-04-16.
    for (int i = 0; i < 100; ++i)
        changelog += QStringLiteral("<tr><td>1.%1.0</td><td>2026-%2-%3</td><td>%4</td></tr>\n")
                         .arg(i)
                         .arg(i % 12 + 1, 2, 10, QLatin1Char('0'))
                         .arg(i % 28 + 1, 2, 10, QLatin1Char('0'))
                         .arg(prose(14, i));
    changelog += QStringLiteral("</table><p>End of changes.</p></body></html>");

    QString slotRows;
    for (int i = 0; i < 40; ++i)
        slotRows += QStringLiteral("<tr><td>%1</td><td>%2</td></tr>").arg(i).arg(prose(12, i));
    // The percent signs in the widths are followed by a quote, not a digit, so arg() leaves them
    // alone and replaces only %1 with the rows built above.
    const QString layout =
        QStringLiteral(
            "<html><body><table width=\"100%\"><tr><td width=\"30%\"><ul><li>Start</li>"
            "<li>Booking</li><li>Timer</li></ul></td><td><h2>Slots</h2><table border=\"1\">"
            "%1</table><p>Read about booking.</p></td></tr></table></body></html>")
            .arg(slotRows);

    QString plain = QStringLiteral("<table>");
    // A single arg() replaces both places marked %1, so the first and third cells of a row carry
    // the same number.
    for (int i = 0; i < 80; ++i)
        plain += QStringLiteral("<tr><td>%1</td><td>row</td><td>value %1</td></tr>").arg(i);
    plain += QStringLiteral("</table><p>last row done</p>");

    // Opens three tables and leaves the innermost one ready for rows. The closing text after the
    // loop must end exactly these three, or "after tables" would land inside a cell.
    QString deep =
        QStringLiteral("<table border=1><tr><td>outer<table border=1><tr><td>middle<table border=1>");
    for (int i = 0; i < 20; ++i)
        deep += QStringLiteral("<tr><td>r%1</td><td>cell</td><td>text</td></tr>").arg(i);
    deep += QStringLiteral("</table></td></tr></table></td></tr></table><p>after tables</p>");

    // The whole article sits in one cell, so a single table row is as tall as all its paragraphs
    // together.
    QString article = QStringLiteral("<html><body><table width=\"100%\"><tr><td><h1>Article</h1>");
    for (int i = 0; article.size() < 55000; ++i) article += QStringLiteral("<p>%1</p>\n").arg(prose(60, i));
    article += QStringLiteral("<p>The end of the article.</p></td></tr></table></body></html>");

    QString article92 = QStringLiteral("<h1>Article</h1>");
    for (int i = 0; i < 40; ++i)
        article92 += QStringLiteral("<h2>Part %1</h2><p>%2</p>").arg(i).arg(prose(120, i));
    QString threeDeep = changelogTable(25, 3);
    // Each turn wraps the result of the last one, so the 25-row changelog ends up as the third
    // level of tables.
    for (int i = 0; i < 2; ++i)
        threeDeep =
            QStringLiteral("<table border=\"1\"><tr><td>") + threeDeep + QStringLiteral("</td></tr></table>");
    // Joins four shapes in one page: a bare table, a table in a layout table, a table at the third
    // level, and long text in a layout table.
    const QString helpPage = notesPage(changelogTable(250, 3) + inLayoutTable(changelogTable(60, 3)) +
                                       threeDeep + inLayoutTable(article92));

    // The Japanese notes pass an empty joiner, so each item is one run without spaces and has to
    // be broken between characters, while the Russian ones break at spaces. Their 440 and 1150
    // items make 44 and 115 lists.
    return {{"changelog table of 100 rows", changelog},
            {"release notes: 200-row changelog in a layout table",
             notesPage(inLayoutTable(changelogTable(200, 3)))},
            {"release notes: 300-row changelog in a layout table",
             notesPage(inLayoutTable(changelogTable(300, 3)))},
            {"update notes: 130-row, 4-column changelog beside a menu",
             notesPage(inLayoutTable(changelogTable(130, 4), true))},
            {"help page of ordinary tables and text", helpPage},
            {"layout table around a 40-row table", layout},
            {"plain table of 80 rows", plain},
            {"three tables deep", deep},
            {"55 KB article in a layout table", article},
            {"Russian release notes with Latin product words",
             mixedScriptNotes(QStringLiteral("сессия таймер участник слот бронирование окно работа время "
                                             "задача сообщение исправлено добавлено теперь показывает")
                                  .split(QLatin1Char(' ')),
                              QStringLiteral(" "), 440)},
            {"release notes with a SHA-512 sum and a base64 signature", checksumNotes()},
            {"150 KB English article", longArticle()},
            {"Japanese release notes with English terms",
             mixedScriptNotes(QStringLiteral("セッション タイマー の 表示 を 改善 しました 予約 した "
                                             "メンバー が 作業 時間 を 確認 できます")
                                  .split(QLatin1Char(' ')),
                              QString(), 1150)}};
}

// Every element has class "a", so each of the 160 parts of a selector matches and no rule can be
// dismissed early. That makes 195 x 9990 = 1948050 pairs of rule and element, or about 312 million
// class tests if every part is tried. The colours are padded to six hex digits, so the last rule,
// number 194, gives #0000c2.
inline QString manyClassRules() {
    const QString selector = QStringLiteral(".a").repeated(160);
    QString html = QStringLiteral("<style>");
    for (int i = 0; i < 195; ++i)
        html += selector + QStringLiteral(" { color: #%1 }\n").arg(i, 6, 16, QLatin1Char('0'));
    return html + QStringLiteral("</style>") + QStringLiteral("<b class=\"a\">x</b> ").repeated(9990) +
           QStringLiteral("<p>end</p>");
}

// Puts all the attributes into one start tag, each with a name of its own, so none repeats
// another. At 30000 attributes they take 258890 characters before the tag closes. A count of 0
// gives a plain paragraph.
inline QString manyAttributes(int count) {
    QString html = QStringLiteral("<p");
    for (int i = 0; i < count; ++i) html += QStringLiteral(" a%1=1").arg(i);
    return html + QStringLiteral(">end</p>");
}

inline QString elementsOfManyClasses() {
    QString rules;
    QStringList classes;
    for (int i = 0; i < 1024; ++i) rules += QStringLiteral(".c%1 { color: red }\n").arg(i);
    // The elements carry c0 to c1022, one class fewer than there are rules, so the rule for c1023
    // matches none of them and can be ruled out only by going through the whole class list. In
    // all, 1024 rules meet 190 elements, which is 194560 pairs.
    for (int i = 0; i < 1023; ++i) classes << QStringLiteral("c%1").arg(i);
    return QStringLiteral("<style>") + rules + QStringLiteral("</style>") +
           QStringLiteral("<span class=\"%1\">x</span> ").arg(classes.join(QLatin1Char(' '))).repeated(190) +
           QStringLiteral("<p>end</p>");
}

// `count` spans, each naming a font family of its own: each family is looked
// up in the system's fonts the first time a process lays it out.
inline QString distinctFonts(int count) {
    QString html = QStringLiteral("<p>");
    for (int i = 0; i < count; ++i)
        html += QStringLiteral("<span style=\"font-family:'Quorvane Face %1'\">f%1</span> ").arg(i);
    return html + QStringLiteral("</p><p>end</p>");
}

// Pages whose text or markup the rich-text reader would take seconds on.
inline QList<NamedPage> costlyPages() {
    QString rules;
    // The page has no u0 to u199 element, so each rule fits a div inside another div and fails
    // only at its leftmost part. The 200 nested divs hold 19900 such pairs, so a matcher that
    // tries them all goes through 3980000 for the 200 rules.
    for (int i = 0; i < 200; ++i) rules += QStringLiteral("u%1 div div { color: red }\n").arg(i);
    const QString descendant = QStringLiteral("<style>") + rules + QStringLiteral("</style>") +
                               QStringLiteral("<div>").repeated(200) + QStringLiteral("deep") +
                               QStringLiteral("</div>").repeated(200);
    QString spans = QStringLiteral("<table border=1>");
    // A table is as wide as its widest row, so 200 cells in all make a grid of 1199 columns. The
    // spans differ from row to row and cover 219900 columns together.
    for (int i = 0; i < 200; ++i) spans += QStringLiteral("<tr><td colspan=\"%1\">c</td></tr>").arg(1000 + i);
    spans += QStringLiteral("</table><p>end</p>");
    QString mixed;
    // Latin and Hebrew letters run in opposite directions, so switching at every character gives
    // 99967 runs of one letter each, with no space to break the line at. The count is odd, so the
    // text ends in a Latin letter and "end" joins that last run.
    for (int i = 0; i < 99967; ++i) mixed += i % 2 == 0 ? QChar(QLatin1Char('a')) : QChar(0x05D0);
    // Many of the nested pages never close their tags, which leaves that to the reader. The linked
    // sheets are stored once however many links name them: 300 links to 1 MB come to 300 MB if
    // each is read afresh. The page that imports itself does so only when it is served under the
    // name page.html.
    return {{"200 descendant rules over 200 nested divs", descendant},
            {"wide spans, one cell a row", spans},
            {"b nested 30000 deep", QStringLiteral("<b>").repeated(30000) + QStringLiteral("end")},
            {"dl dd nested 19000 deep", QStringLiteral("<dl><dd>").repeated(19000) + QStringLiteral("end")},
            {"ol li nested 19000 deep", QStringLiteral("<ol><li>").repeated(19000) + QStringLiteral("end")},
            {"ul li nested 19000 deep", QStringLiteral("<ul><li>").repeated(19000) + QStringLiteral("end")},
            {"div nested 19000 deep", QStringLiteral("<div>").repeated(19000) + QStringLiteral("end")},
            {"one line of Latin and Hebrew", QStringLiteral("<p>") + mixed + QStringLiteral("end</p>")},
            {"4300 pictures without a source",
             QStringLiteral("<img width=9 height=9>").repeated(4300) + QStringLiteral("<p>end</p>")},
            {"300 links to one 1 MB sheet",
             QStringLiteral("<html><head>") +
                 QStringLiteral("<link rel=\"stylesheet\" href=\"big.css\">").repeated(300) +
                 QStringLiteral("</head><body><p>end</p></body></html>"),
             {{QStringLiteral("big.css"), classRules(1000000).toUtf8()}}},
            {"100 links to a 1 MB sheet of semicolons",
             QStringLiteral("<html><head>") +
                 QStringLiteral("<link rel=\"stylesheet\" href=\"semi.css\">").repeated(100) +
                 QStringLiteral("</head><body><p>end</p></body></html>"),
             {{QStringLiteral("semi.css"), QByteArray(1000000, ';')}}},
            {"300 imports of the page itself",
             QStringLiteral("<html><head><style>") + QStringLiteral("@import 'page.html';").repeated(300) +
                 QStringLiteral("</style></head><body><p>end</p></body></html>")},
            {"195 rules of 160 classes over 9990 elements", manyClassRules()},
            {"one paragraph of 30000 attributes", manyAttributes(30000)},
            {"50000 open elements, 50000 end tags of another", QStringLiteral("<b>").repeated(50000) +
                                                                   QStringLiteral("</q>").repeated(50000) +
                                                                   QStringLiteral("<p>end</p>")},
            {"1024 class rules over 190 elements of 1023 classes", elementsOfManyClasses()},
            {"99990 combining marks on one letter",
             QStringLiteral("<p>a") + QString(99990, QChar(0x0301)) + QStringLiteral("</p><p>end</p>")},
            {"69900 tables each in the last one's cell",
             QStringLiteral("<table><tr><td>").repeated(69900) + QStringLiteral("end")},
            {"9990 spans, each of a font family of its own", distinctFonts(9990)}};
}

// A PNG `width` pixels wide and `height` high, of one colour: a few dozen
// bytes however long.
inline QByteArray tallPng(int height, int width = 1) {
    // One byte a pixel keeps even the largest picture used here, 56 x 285000, to about 16 MB in
    // memory. Both sides must be above zero: otherwise the image is null, saving fails, and the
    // result is empty.
    QImage picture(width, height, QImage::Format_Grayscale8);
    picture.fill(0x80);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // For PNG, a low quality value asks for stronger compression, not for a poorer picture, so 9
    // gives a small file with the same pixels.
    picture.save(&buffer, "PNG", 9);
    return bytes;
}

// Pages of a few hundred bytes whose lengths add up past what the
// rich-text lay-out can: as written, it never finishes laying them out.
inline QList<NamedPage> overflowingPages() {
    const QString words = QStringLiteral("session timer member slot booking focus window");
    // The lengths add up in different ways: 4 margins of 20000000 make 80000000 pixels, 50 lines
    // of 1000000 make 50000000, and 10000 margins of 1000 make 10000000. A picture given only a
    // width keeps its proportions, so 1 x 2000 drawn 4096 wide becomes 8192000 high, and two of 1
    // x 1000 reach the same height together. Forty pictures of 285000 make 11400000.
    return {
        {"four paragraphs of 20000000px margins",
         QStringLiteral("<p style=\"margin-bottom:20000000px\">%1</p>").arg(words).repeated(4)},
        {"a sheet's 20000000px margins over four paragraphs",
         QStringLiteral("<style>p { margin-bottom: 20000000px }</style>") +
             QStringLiteral("<p>%1</p>").arg(words).repeated(4)},
        {"cellspacing of 40000000",
         QStringLiteral("<table cellspacing=\"40000000\"><tr><td>%1</td><td>end</td></tr></table>")
             .arg(words)},
        {"cell padding of 40000000px",
         QStringLiteral("<table><tr><td style=\"padding:40000000px\">%1</td></tr></table>").arg(words)},
        {"fifty paragraphs of 1000000px line height",
         QStringLiteral("<p style=\"line-height:1000000px\">%1</p>").arg(words).repeated(50)},
        {"ten thousand paragraphs of 1000px margins, each within bounds",
         QStringLiteral("<p style=\"margin-bottom:1000px\">x</p>").repeated(10000)},
        {"a picture whose page gives only its width, of 1 x 2000 pixels",
         QStringLiteral("<p>%1</p><img src=\"tall2000.png\" width=\"4096\"><p>end</p>").arg(words),
         {{QStringLiteral("tall2000.png"), tallPng(2000)}}},
        {"two pictures given only their width, of 1 x 1000 pixels",
         QStringLiteral("<p>%1</p><img src=\"tall1000.png\" width=\"4096\"><img src=\"tall1000.png?again\" "
                        "width=\"4096\"><p>end</p>")
             .arg(words),
         {{QStringLiteral("tall1000.png"), tallPng(1000)}}},
        {"forty pictures of no given size, of 56 x 285000 pixels",
         QStringLiteral("<p>%1</p>").arg(words) + QStringLiteral("<img src=\"long.png?%1\">").repeated(40) +
             QStringLiteral("<p>end</p>"),
         {{QStringLiteral("long.png"), tallPng(285000, 56)}}}};
}

}  // namespace testing_support
