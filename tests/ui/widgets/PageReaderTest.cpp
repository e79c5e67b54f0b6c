// The page reader: what it keeps of a page, what it bounds, and how.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTextDocument>

#include "kits/QStringPrinter.h"
#include "ui/widgets/PageRebuild.h"
#include "ui/widgets/StyleRules.h"

namespace {

using ui::ReaderLimits;
using ui::rebuildPage;

const QChar kBreak(0x200B);

TEST(PageReaderTest, KeepsWhatPagesNeedInWellFormedMarkup) {
    const struct {
        const char* html;
        const char* body;
    } cases[] = {
        {"<p>short</p>", "<p>short</p>"},
        {"<h1 class=\"t\" onclick=\"x()\">Title</h1><p>One<br>two",
         "<h1 class=\"t\">Title</h1><p>One<br />two</p>"},
        {"<script>alert(1)</script><p>after</p>", "<p>after</p>"},
        {"<ul><li>a<li>b</ul>", "<ul><li>a</li><li>b</li></ul>"},
        {"<a href=\"x.html?a=1&amp;b=2\" target=_blank>link</a>", "<a href=\"x.html?a=1&amp;b=2\">link</a>"},
        {"<section><strike>old</strike> <ins>new</ins></section>", "<div><s>old</s> <u>new</u></div>"},
        {"<custom-tag>kept text</custom-tag>", "kept text"},
        {"<img src=\"a.png\" width=\"100000\" height=\"20\"><img>",
         "<img src=\"a.png\" width=\"4096\" height=\"20\" />"},
        {"<p>&lt;b&gt; &amp; &quot;</p>", "<p>&lt;b&gt; &amp; &quot;</p>"},
        {"<table><tr><td colspan=\"1000\">wide</td></tr></table>",
         "<table><tr><td colspan=\"32\">wide</td></tr></table>"},
    };
    for (const auto& c : cases) {
        const ui::RebuiltPage page = rebuildPage(QString::fromUtf8(c.html), ReaderLimits());
        EXPECT_EQ(page.body, QString::fromUtf8(c.body)) << c.html;
    }
}

TEST(PageReaderTest, StyleSheetsAndNewWindowLinksAreTakenInOrder) {
    const ui::RebuiltPage page = rebuildPage(
        QStringLiteral(
            "<head><style>h1 { color: red }</style><link rel=\"Alternate Stylesheet\" href=\"a.css\">"
            "<link rel=\"icon\" href=\"i.png\"></head><body><a href=\"n.html\" target=\"_blank\">n</a>"
            "<a href=\"s.html\" target=\"_self\">s</a><a href=\"o.html\" target=\"other\">o</a>"),
        ReaderLimits());
    ASSERT_EQ(page.sheets.size(), 2u);
    EXPECT_FALSE(page.sheets[0].linked);
    EXPECT_EQ(page.sheets[0].text, QStringLiteral("h1 { color: red }"));
    EXPECT_TRUE(page.sheets[1].linked);
    EXPECT_EQ(page.sheets[1].text, QStringLiteral("a.css"));
    EXPECT_EQ(page.newWindowLinks, (QStringList{"n.html", "o.html"}));
}

// Each bound, met by a page made to pass it, and what the page keeps.
TEST(PageReaderTest, EachBoundKeepsThePageWellFormedAndItsTextInPlace) {
    ReaderLimits limits;
    limits.deepestElements = 8;
    limits.deepestTables = 2;
    limits.mostElements = 50;
    limits.mostTableCells = 30;
    limits.mostPictures = 3;
    limits.mostScriptRuns = 40;
    const struct {
        const char* name;
        QString html;
        QString textAfter;  // the text the shown page must still hold
        QString cut;        // what the log is told, "" for nothing
        int deepest;        // elements nested at most in the body
    } cases[] = {
        {"deep elements", QStringLiteral("<b>").repeated(100) + "deep text", "deep text",
         "elements nested deeper than 8 kept as text", 8},
        {"deep tables", QStringLiteral("<table><tr><td>").repeated(5) + "inner", "inner",
         "tables nested deeper than 2 shown flat", 7},
        {"many elements", QStringLiteral("<p>x</p>").repeated(80), "", "cut at more than 50 elements", 1},
        {"many cells",
         "<table>" + QStringLiteral("<tr><td>c</td></tr>").repeated(5) + "<tr>" +
             QStringLiteral("<td>w</td>").repeated(10) + "</tr></table>",
         "", "cut at tables of more than 30 cells", 4},
        {"nested cells, four times over",
         "<table><tr><td><table>" + QStringLiteral("<tr><td>a</td><td>b</td><td>c</td></tr>").repeated(3) +
             "</table></td></tr></table>",
         "", "cut at tables of more than 30 cells", 6},
        {"many changes of script", "<p>before</p><p>" + QStringLiteral("a\u05d0").repeated(100) + "</p>",
         "before", "cut at more than 40 changes of script", 1},
        {"many pictures", QStringLiteral("<img src=a.png>").repeated(5) + "after", "after",
         "pictures past the first 3 left out", 1},
    };
    for (const auto& c : cases) {
        const ui::RebuiltPage page = rebuildPage(c.html, limits);
        EXPECT_EQ(page.cuts.value(0), c.cut) << c.name;
        QTextDocument shown;
        shown.setHtml(page.body);
        EXPECT_TRUE(shown.toPlainText().contains(c.textAfter)) << c.name;
        // Written back as it was read: every start tag is ended.
        int depth = 0;
        int deepest = 0;
        for (qsizetype at = page.body.indexOf('<'); at >= 0; at = page.body.indexOf('<', at + 1)) {
            const qsizetype end = page.body.indexOf('>', at);
            if (page.body.at(at + 1) == '/') {
                --depth;
            } else if (page.body.at(end - 1) != '/') {
                deepest = std::max(deepest, ++depth);
            }
        }
        EXPECT_EQ(depth, 0) << c.name;
        EXPECT_LE(deepest, c.deepest) << c.name;
    }
}

TEST(PageReaderTest, APageIsCutBetweenWordsWithANote) {
    ReaderLimits limits;
    limits.longestText = 30;
    const ui::RebuiltPage page =
        rebuildPage(QStringLiteral("<p>one two three four</p><p>five six seven</p>"), limits);
    EXPECT_EQ(
        page.body,
        QStringLiteral("<p>one two three four</p><p>five six</p><p>\u2026 [cut, 46 characters in all]</p>"));
    EXPECT_EQ(page.cuts, QStringList{"cut at text past 30 characters"});
}

TEST(PageReaderTest, LongRunsGetPlacesToBreakAndManyScriptsNewParagraphs) {
    ReaderLimits limits;
    limits.longestUnbrokenRun = 10;
    const QString run(25, QLatin1Char('a'));
    EXPECT_EQ(rebuildPage("<p>" + run + "</p>", limits).body,
              "<p>" + run.left(10) + kBreak + run.mid(10, 10) + kBreak + run.right(5) + "</p>");
    // A preformatted line does not wrap: it is ended instead.
    const QString line(2500, QLatin1Char('x'));
    EXPECT_EQ(rebuildPage("<pre>" + line + "</pre>", limits).body,
              "<pre>" + line.left(1000) + '\n' + line.mid(1000, 1000) + '\n' + line.right(500) + "</pre>");
    // Latin and Hebrew in turn: a paragraph every 500 runs.
    QString mixed;
    for (int i = 0; i < 2000; ++i) mixed += QStringLiteral("a\u05d0 ");
    const QString body = rebuildPage("<p>" + mixed + "</p>", ReaderLimits()).body;
    EXPECT_EQ(body.count(QChar(QChar::ParagraphSeparator)), 7);
    EXPECT_EQ(QString(body).remove(QChar(QChar::ParagraphSeparator)), "<p>" + mixed + "</p>");
}

// A place to break goes before a whole character: never between the two
// halves of an emoji, nor between a letter and its marks.
TEST(PageReaderTest, PlacesToBreakFallBetweenCharacters) {
    ReaderLimits limits;
    limits.longestUnbrokenRun = 10;
    const QString nine(9, QLatin1Char('a'));
    const QString marks = QString(30, QChar(0x0301));
    const struct {
        const char* name;
        QString text;
        QString shown;
    } cases[] = {
        {"emoji", nine + QStringLiteral("\U0001F600bbb"), nine + kBreak + QStringLiteral("\U0001F600bbb")},
        {"flag", nine.left(8) + QStringLiteral("\U0001F1EB\U0001F1F7"),
         nine.left(8) + kBreak + QStringLiteral("\U0001F1EB\U0001F1F7")},
        {"Devanagari", nine + QStringLiteral("\u0915\u093F"), nine + kBreak + QStringLiteral("\u0915\u093F")},
        {"Thai", nine + QStringLiteral("\u0E01\u0E35"), nine + kBreak + QStringLiteral("\u0E01\u0E35")},
        // No script writes thirty marks on one letter: such a pile is broken
        // between its code points, as other text is.
        {"a pile of marks", QLatin1Char('a') + marks,
         QLatin1Char('a') + marks.left(9) + kBreak + marks.mid(9, 10) + kBreak + marks.mid(19, 10) + kBreak +
             marks.right(1)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rebuildPage("<p>" + c.text + "</p>", limits).body, "<p>" + c.shown + "</p>") << c.name;
    // At the reader's own length: an emoji after 63 letters stays one.
    const QString letters(63, QLatin1Char('x'));
    EXPECT_EQ(rebuildPage(letters + QStringLiteral("\U0001F600"), ReaderLimits()).body,
              "<p>" + letters + kBreak + QStringLiteral("\U0001F600</p>"));
}

// Long paragraphs of scripts that write marks over and under their letters
// and no spaces between words: every break is before a letter.
TEST(PageReaderTest, LongParagraphsKeepTheirMarksWithTheirLetters) {
    const struct {
        const char* name;
        QString word;
    } cases[] = {
        {"Thai", QStringLiteral("\u0E2A\u0E27\u0E31\u0E2A\u0E14\u0E35\u0E04\u0E23\u0E31\u0E1A")},
        {"Devanagari", QStringLiteral("\u0915\u093F\u0924\u093E\u092C")},
    };
    for (const auto& c : cases) {
        QString paragraph;
        while (paragraph.size() < 900) paragraph += c.word;
        const QString body = rebuildPage("<p>" + paragraph + "</p>", ReaderLimits()).body;
        EXPECT_EQ(QString(body).remove(kBreak), "<p>" + paragraph + "</p>") << c.name;
        const QStringList runs = body.mid(3, body.size() - 7).split(kBreak);
        EXPECT_GE(runs.size(), 900 / 64) << c.name;
        for (const QString& run : runs) {
            EXPECT_LE(run.size(), 64) << c.name;
            EXPECT_FALSE(run.front().isMark()) << c.name << ": a run starts with a mark";
        }
    }
}

TEST(StyleRulesTest, KeepsOnlyRulesWithSimpleSelectors) {
    const struct {
        const char* css;
        const char* kept;
        const char* imports;
    } cases[] = {
        {"h1 { color: red } .note{font-weight:bold}", "h1 {color: red}\n.note {font-weight:bold}\n", ""},
        {"td.price, #top, div p, a:hover, ul > li { color: blue }", "td.price, #top {color: blue}\n", ""},
        {"div div div x span { color: red }", "", ""},
        {"@import url(\"base.css\"); @import 'more.css'; p { margin: 0 }", "p {margin: 0}\n",
         "base.css more.css"},
        {"@media screen { p { color: red } } b { color: green }", "b {color: green}\n", ""},
        {"/* { */ i { color: red } p { content: \"}\" }", "i {color: red}\np {content: \"}\"}\n", ""},
        {"p { color: red } </style><script>x()</script>", "p {color: red}\n", ""},
        {"p { color: red", "", ""},
    };
    for (const auto& c : cases) {
        ui::StyleBudget budget{100, 10000};
        const ui::KeptRules kept = ui::keepSimpleRules(QString::fromUtf8(c.css), budget);
        EXPECT_EQ(kept.css, QString::fromUtf8(c.kept)) << c.css;
        EXPECT_EQ(kept.imports.join(' '), QString::fromUtf8(c.imports)) << c.css;
        EXPECT_FALSE(kept.cut) << c.css;
    }
}

TEST(StyleRulesTest, RulesAreKeptWholeWhileTheBudgetLasts) {
    ui::StyleBudget budget{3, 10000};
    const ui::KeptRules kept =
        ui::keepSimpleRules(QStringLiteral("a, b { x: 1 } i { y: 2 } u { z: 3 }"), budget);
    EXPECT_EQ(kept.css, QStringLiteral("a, b {x: 1}\ni {y: 2}\n"));
    EXPECT_TRUE(kept.cut);
    EXPECT_EQ(budget.selectorsLeft, 0);
}

}  // namespace

namespace {

// The stand-in's site pages are ordinary pages: read whole, as written.
TEST(PageReaderTest, TheSitesPagesComeThroughWhole) {
    const QDir site(QStringLiteral(QUORVANE_STANDIN_SITE));
    int pages = 0;
    for (QDirIterator files(site.path(), {QStringLiteral("*.html"), QStringLiteral("*.php")}, QDir::Files,
                            QDirIterator::Subdirectories);
         files.hasNext();) {
        QFile file(files.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString html = QString::fromUtf8(file.readAll());
        const ui::RebuiltPage page = rebuildPage(html, ReaderLimits());
        EXPECT_TRUE(page.cuts.isEmpty()) << file.fileName() << page.cuts.join(';');
        QTextDocument asWritten;
        asWritten.setHtml(html);
        QTextDocument shown;
        shown.setHtml(page.body);
        EXPECT_EQ(shown.toPlainText().simplified(), asWritten.toPlainText().simplified()) << file.fileName();
        ++pages;
    }
    EXPECT_GT(pages, 0);
}

}  // namespace
