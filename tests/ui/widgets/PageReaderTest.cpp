// The page reader: what it keeps of a page, what it bounds, and how.
#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <cmath>

#include "kits/QStringPrinter.h"
#include "ui/widgets/FontFamilies.h"
#include "ui/widgets/PageReading.h"
#include "ui/widgets/PageRebuild.h"
#include "ui/widgets/PageWeigher.h"
#include "ui/widgets/StyleRules.h"

namespace {

using ui::ReaderLimits;
using ui::rebuildPage;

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

// Every picture is written with both its sides, so that its arrival never
// changes the lay-out: those the page gives (bounded; in its attributes or
// style, in pixels or in percent of the text's width), the others from its
// own size in its proportions, or as its one-pixel placeholder while that
// is not known; each side within the longest a length may be.
TEST(PageReaderTest, EveryPictureIsWrittenWithBothSides) {
    ui::PicturesKnown known;
    known.sizes = {
        {"tall.png", QSize(1, 2000)}, {"wide.png", QSize(40, 10)}, {"huge.png", QSize(100000, 100000)}};
    known.textWidth = 300;
    const struct {
        const char* img;
        const char* box;
        bool unsized;
        bool relative;
    } cases[] = {
        {"<img src=\"wide.png\" width=\"7\" height=\"9\">", "width=\"7\" height=\"9\"", false, false},
        {"<img src=\"wide.png\">", "width=\"40\" height=\"10\"", true, false},
        {"<img src=\"wide.png\" height=\"20\">", "width=\"80\" height=\"20\"", true, false},
        {"<img src=\" wide.png \" width=\"20\">", "width=\"20\" height=\"5\"", true, false},
        {"<img src=\"tall.png\" width=\"4096\">", "width=\"4096\" height=\"4096\"", true, false},
        {"<img src=\"huge.png\">", "width=\"4096\" height=\"4096\"", true, false},
        {"<img src=\"wide.png\" width=\"100000\" height=\"0\">", "width=\"4096\" height=\"1\"", false, false},
        {"<img src=\"unknown.png\" width=\"30\">", "width=\"30\" height=\"30\"", true, false},
        {"<img src=\"unknown.png\">", "width=\"1\" height=\"1\"", true, false},
        // Lengths as a browser reads them.
        {"<img src=\"wide.png\" width=\"320px\">", "width=\"320\" height=\"80\"", true, false},
        {"<img src=\"wide.png\" width=\"150px\" height=\"100PX\">", "width=\"150\" height=\"100\"", false,
         false},
        {"<img src=\"wide.png\" width=\"100%\">", "width=\"300\" height=\"75\"", true, true},
        {"<img src=\"wide.png\" width=\"50%\">", "width=\"150\" height=\"38\"", true, true},
        {"<img src=\"wide.png\" height=\"50%\">", "width=\"40\" height=\"10\"", true, false},
        {"<img src=\"wide.png\" width=\"9\" style=\"width: 60px\">", "width=\"60\" height=\"15\"", true,
         false},
        {"<img src=\"wide.png\" style=\"width:60px; height:30px !important\">", "width=\"60\" height=\"30\"",
         false, false},
        {"<img src=\"huge.png\" style=\"max-width:100%\">", "width=\"300\" height=\"300\"", true, true},
        {"<img src=\"wide.png\" width=\"320\" style=\"max-width: 50%\">", "width=\"150\" height=\"38\"", true,
         true},
        {"<img src=\"wide.png\" width=\"320\" height=\"20\" style=\"max-width:100px\">",
         "width=\"100\" height=\"20\"", false, false},
    };
    for (const auto& c : cases) {
        const ui::RebuiltPage page = rebuildPage(QString::fromUtf8(c.img), ReaderLimits(), known);
        EXPECT_TRUE(page.body.contains(QString::fromUtf8(c.box) + " />"))
            << c.img << ": " << page.body.toStdString();
        EXPECT_EQ(page.unsizedPictures.size(), c.unsized ? 1 : 0) << c.img;
        EXPECT_EQ(page.widthDependent, c.relative) << c.img;
        QTextDocument shown;
        shown.setHtml(page.body);
        QTextCursor picture(&shown);
        picture.movePosition(QTextCursor::NextCharacter);
        const QTextImageFormat format = picture.charFormat().toImageFormat();
        // The box is what the lay-out takes: nothing in the style sizes it again.
        const QString box = QStringLiteral("width=\"%1\" height=\"%2\"")
                                .arg(qRound(format.width()))
                                .arg(qRound(format.height()));
        EXPECT_EQ(box, QString::fromUtf8(c.box)) << c.img;
    }
}

// Each font family a page names costs a reader looking it up the first
// time; past the first few dozen a page's families are left out, their
// text kept in the font around it. A page of a few keeps them all.
TEST(PageReaderTest, APageNamesAtMostItsFirstFontFamilies) {
    QString many = QStringLiteral("<p>");
    for (int i = 0; i < 60; ++i)
        many += QStringLiteral(
                    "<span style=\"color:red; font-family:'Family %1'\">word%1</span> "
                    "<font face=\"Face %1\">face%1</font> ")
                    .arg(i);
    const ui::RebuiltPage page = rebuildPage(many + QStringLiteral("</p>"), ReaderLimits());
    QTextDocument shown;
    shown.setHtml(page.body);
    QSet<QStringList> families;
    for (QTextBlock block = shown.begin(); block.isValid(); block = block.next())
        for (auto piece = block.begin(); !piece.atEnd(); ++piece)
            families.insert(piece.fragment().charFormat().font().families());
    EXPECT_LE(families.size(), ui::FontFamilies::kMost + 1);  // and the viewer's own
    EXPECT_TRUE(shown.toPlainText().contains(QStringLiteral("word59"))) << shown.toPlainText().toStdString();
    EXPECT_TRUE(shown.toPlainText().contains(QStringLiteral("face59")));
    EXPECT_TRUE(page.body.contains(QStringLiteral("color:red"))) << page.body.left(300).toStdString();
    EXPECT_EQ(page.simplified.filter(QStringLiteral("font families past the first 24 left out")).size(), 1);

    const ui::RebuiltPage few = rebuildPage(
        QStringLiteral("<p><span style=\"font-family:serif\">a</span><font face=\"Mono\">b</font></p>"),
        ReaderLimits());
    EXPECT_TRUE(few.body.contains(QStringLiteral("font-family:serif"))) << few.body.toStdString();
    EXPECT_TRUE(few.body.contains(QStringLiteral("face=\"Mono\""))) << few.body.toStdString();
    EXPECT_TRUE(few.simplified.isEmpty());
}

// Where a browser starts a line: inline content after a block's end, which
// the rich-text reader would add to that block's last line, and a picture
// as wide as the text after text of its own block, whose line the reader
// would make as tall as the picture.
TEST(PageReaderTest, PicturesAndTextAfterABlockStartLinesAsInABrowser) {
    ui::PicturesKnown known;
    known.textWidth = 300;
    const struct {
        const char* html;
        const char* first;  // text of the first line, which is a line of text high
        const char* after;  // the first line of the block after the first, "" when none
    } cases[] = {
        {"<p>short</p><img src=\"x.png\" width=\"100\" height=\"120\">", "short", "\ufffc"},
        {"<p>before</p>after", "before", "after"},
        {"<div>before</div>after", "before", "after"},
        {"<ul><li>item</li></ul>after<b>bold</b><p>next</p>", "item", "afterbold"},
        {"<p>Text <img src=\"x.png\" width=\"100%\" height=\"120\"></p>", "Text ", ""},
        {"<div><p>inner</p><img src=\"x.png\" width=\"40\" height=\"120\"></div>", "inner", "\ufffc"},
    };
    for (const auto& c : cases) {
        const ui::RebuiltPage page = rebuildPage(QString::fromUtf8(c.html), ReaderLimits(), known);
        QTextDocument shown;
        shown.setTextWidth(known.textWidth + 8);
        // The page's margin is every block's, that after a block's end too.
        shown.setHtml(QStringLiteral("<html><head><style>body { margin: 40px }</style></head><body>") +
                      page.body + QStringLiteral("</body></html>"));
        (void)shown.documentLayout()->documentSize();
        const auto firstLine = [](const QTextBlock& block) {
            const QTextLine line = block.layout()->lineAt(0);
            return block.text().mid(line.textStart(), line.textLength()).remove(QChar(0x2028));
        };
        ASSERT_GE(shown.begin().layout()->lineCount(), 1) << c.html;
        EXPECT_EQ(firstLine(shown.begin()), QString::fromUtf8(c.first))
            << c.html << " -> " << page.body.toStdString();
        EXPECT_LT(shown.begin().layout()->lineAt(0).height(), 60)
            << c.html << " -> " << page.body.toStdString();
        const QTextBlock next = shown.begin().next();
        EXPECT_EQ(next.isValid() ? firstLine(next) : QString(), QString::fromUtf8(c.after))
            << c.html << " -> " << page.body.toStdString();
        if (next.isValid()) {
            EXPECT_EQ(next.blockFormat().leftMargin(), shown.begin().blockFormat().leftMargin())
                << c.html << " -> " << page.body.toStdString();
        }
    }
    // Nothing is added where a line starts anyway.
    const ui::RebuiltPage plain =
        rebuildPage(QStringLiteral("<p>one</p>\n<p>two <img src=\"x.png\" width=\"20\" height=\"20\"></p>"),
                    ReaderLimits(), known);
    EXPECT_FALSE(plain.body.contains(QStringLiteral("<br"))) << plain.body.toStdString();
    EXPECT_FALSE(plain.body.contains(QStringLiteral("<div"))) << plain.body.toStdString();
}

// A picture that cannot be had shows its alt text in its place, as in a
// browser; one without an alt text keeps its box.
TEST(PageReaderTest, AMissingPictureShowsItsAltText) {
    const QString html = QStringLiteral(
        "<p>before <img src=\"gone.png\" alt=\" A  diagram &amp; its parts \"> <img src=\"bare.png\" "
        "width=\"30\" height=\"20\"> after</p>");
    ui::PicturesKnown known;
    const ui::RebuiltPage waiting = rebuildPage(html, ReaderLimits(), known);
    EXPECT_EQ(waiting.picturesWithAlt, QStringList{"gone.png"});
    EXPECT_TRUE(waiting.body.contains("src=\"gone.png\"")) << waiting.body.toStdString();

    known.missing = {"gone.png", "bare.png"};
    const ui::RebuiltPage missing = rebuildPage(html, ReaderLimits(), known);
    QTextDocument shown;
    shown.setHtml(missing.body);
    EXPECT_EQ(shown.toPlainText(), QStringLiteral("before A diagram & its parts \ufffc after"));
    EXPECT_FALSE(missing.body.contains("gone.png")) << missing.body.toStdString();
    EXPECT_TRUE(missing.body.contains("src=\"bare.png\" width=\"30\" height=\"20\""))
        << missing.body.toStdString();
}

// Each bound, met by a page made to pass it, and what the page keeps.
TEST(PageReaderTest, EachBoundKeepsThePageWellFormedAndItsTextInPlace) {
    ReaderLimits limits;
    limits.deepestElements = 8;
    limits.deepestTables = 2;
    limits.mostElements = 50;
    limits.mostTableCells = 30;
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
        {"nested cells, twice over",
         "<table><tr><td><table>" + QStringLiteral("<tr><td>a</td><td>b</td><td>c</td></tr>").repeated(6) +
             "</table></td></tr></table>",
         "", "cut at tables of more than 30 cells", 6},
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
        QStringLiteral("<p>one two three four</p><p>five six</p><p>\u2026 [cut, 32 characters in all]</p>"));
    EXPECT_EQ(page.cuts, QStringList{"cut at text past 30 characters"});
    // What the next cut is a share of: the text kept, not its markup.
    EXPECT_EQ(page.textKept, 26);
}

// A page is weighed again only while another, cheaper round could change
// what is shown of it: not once it is within its budget (a page read at
// 0.9 budgets was weighed four times over), nor when its length cuts it as
// much (a page 1.69 times too long at its narrowest was weighed four
// times, 2.6 s of its reader's time, and then cut all the same).
// Nor once its rounds agree closely enough that another would not bring it
// under (a page 6 % over, its rounds 0.8 % apart, was weighed four times,
// 2.6 s of its reader's time, and cut all the same).
// A reading's first round, cold, is weighed again whatever it came out
// short of being stopped: on a loaded machine the first round of a page at
// its budget came out 1.42 budgets, and the page was cut to half, where
// its other rounds came out 0.89-1.03 and it was kept.
TEST(PageCutTest, APageIsWeighedAgainOnlyWhenThatCouldChangeWhatIsShown) {
    const std::optional<double> first;
    const bool cold = true;
    const struct {
        double costOver;
        double lengthOver;
        std::optional<double> spread;
        bool cold;
        bool again;
    } cases[] = {
        {1.1, 0, first, !cold, true},    {1.3, 0.5, first, !cold, true}, {1.2, 1.1, first, !cold, true},
        {0.9, 0, first, !cold, false},   {1.0, 0, first, !cold, false},  {1.1, 1.69, first, !cold, false},
        {1.2, 1.2, first, !cold, false}, {1.5, 0, first, !cold, false},  {NAN, 0, first, !cold, false},
        {1.06, 0, 0.008, !cold, false},  {1.06, 0, 0.04, !cold, true},   {1.01, 0, 0.008, !cold, true},
        {1.2, 0, 0.07, !cold, false},    {1.1, 0, 0.07, !cold, true},    {0.99, 0, 0.2, !cold, false},
        {1.42, 0, first, cold, true},    {1.42, 0, first, !cold, false}, {1.99, 0, first, cold, true},
        {2.5, 0, first, cold, false},    {0.99, 0, first, cold, false},  {1.5, 1.6, first, cold, false},
        {NAN, 0, first, cold, false}};
    for (const auto& c : cases)
        EXPECT_EQ(ui::worthAnotherRound(c.costOver, c.lengthOver, c.spread, c.cold), c.again)
            << c.costOver << " " << c.lengthOver << " " << c.spread.value_or(-1) << " " << c.cold;
}

// A trial stopped early stands for all of the page: what it laid out, for
// its share, and what it spent on all of the page at once. A page of
// nested tables that took 400 ms to read into the viewer and 6 ms to lay
// out 4.9 % of its blocks came out 43 times over its 193 ms, and was cut
// to 20 elements, where all of it cost 2.2 budgets.
TEST(PageCutTest, WhatAStoppedTrialSpentOnAllOfThePageIsNotCountedForItsShare) {
    const struct {
        qint64 costMs;
        qint64 wholePageMs;
        qint64 narrowestCostMs;
        double share;
        double over;
    } cases[] = {{406, 400, 0, 0.049, 2.71}, {406, 0, 0, 0.049, 42.93}, {400, 0, 0, 0.5, 4.15},
                 {193, 0, 0, 1, 1},          {100, 0, 600, 0.5, 3.11},  {400, 300, 0, 1, 2.07}};
    for (const auto& c : cases) {
        ui::TrialWeight weight;
        weight.costNs = c.costMs * 1000000;
        weight.wholePageNs = c.wholePageMs * 1000000;
        weight.narrowestCostNs = c.narrowestCostMs * 1000000;
        weight.laidOutShare = c.share;
        EXPECT_NEAR(ui::timesOverBudget(weight, 193000000), c.over, 0.01) << c.costMs << " " << c.share;
    }
}

// The rounds after a page's first lay it out at the viewer's narrowest only
// when that could decide whether it is over: a table of 69,900 nested ones
// was laid out again at its narrowest in each of four rounds, a third of
// their cost, at a fifth of what its lay-out at the viewer's width cost.
TEST(PageCutTest, RoundsLayAPageOutAtItsNarrowestOnlyWhereThatCouldDecide) {
    const struct {
        qint64 costNs;
        qint64 narrowestCostNs;
        bool narrowest;
    } cases[] = {{766, 225, false}, {516, 252, false}, {543, 479, false},
                 {401, 482, true},  {100, 100, true},  {100, 300, true}};
    for (const auto& c : cases) {
        ui::TrialWeight weight;
        weight.costNs = c.costNs;
        weight.narrowestCostNs = c.narrowestCostNs;
        EXPECT_EQ(ui::narrowestDecides(weight), c.narrowest) << c.costNs << " " << c.narrowestCostNs;
    }
}

// A page just over what it may cost loses about what is over, not half of
// itself; pages over by about as much keep the same share, so that a page
// is cut at the same place from one reading to the next; each share lays
// out within the budget, with room to spare.
TEST(PageCutTest, APageKeepsAShareInStepWithHowFarOverItIs) {
    const struct {
        double over;
        double share;
    } cases[] = {{1.0, 1},
                 {1.02, 0.875},
                 {1.03, 0.875},
                 {1.1, 0.875},
                 {1.2, 0.75},
                 {1.5, 0.5},
                 {1.7, 0.4},
                 {2, 0.4},
                 {3, 0.2},
                 {4, 0.2},
                 {4.1, 0.1},
                 {1e9, 0.8 / (1 << 20)},
                 {NAN, 0.8 / (1 << 20)}};
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(ui::keptShare(c.over), c.share) << c.over;
    for (double over = 1.001; over < 100; over *= 1.001) {
        EXPECT_LE(over * ui::keptShare(over), 0.9625) << over;
        EXPECT_GE(over * ui::keptShare(over), 0.4) << over;
    }
    ReaderLimits limits;
    const ReaderLimits next = ui::limitsAfter(limits, 1000, 890000, ui::keptShare(1.03));
    EXPECT_EQ(next.mostElements, 875);
    EXPECT_EQ(next.longestText, 778750);
    // A retry parses the page again for its share of the time, as it keeps
    // only its start.
    EXPECT_EQ(next.longestParseMs, int(limits.longestParseMs * 0.875));
    EXPECT_EQ(ui::limitsAfter(limits, 1000, 890000, ui::keptShare(1e9)).longestParseMs, 100);
}

// The text is written as it is, however long its runs without a space up
// to a run longer than any line (the next test): the lay-out wraps a run
// that does not fit anywhere, and what the run costs is weighed by the
// trial. A checksum copied from the page must check.
TEST(PageReaderTest, TextIsWrittenAsItIs) {
    const QString checksum =
        QStringLiteral("9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08").repeated(2);
    const QString signature = QStringLiteral("QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVo0NTY3ODkrLw==").repeated(6);
    QString hebrewAndLatin;
    for (int i = 0; i < 20000; ++i) hebrewAndLatin += QStringLiteral("a\u05d0 ");
    const struct {
        const char* name;
        QString text;
    } cases[] = {
        {"a SHA-512 sum", checksum},
        {"a base64 signature", signature},
        {"an emoji after 64 letters", QString(64, QLatin1Char('x')) + QStringLiteral("x\U0001F600")},
        {"a flag", QString(70, QLatin1Char('a')) + QStringLiteral("\U0001F1EB\U0001F1F7")},
        {"Japanese", QStringLiteral("\u65E5\u672C\u8A9E\u306E\u30C6\u30AD\u30B9\u30C8").repeated(20)},
        {"Devanagari", QStringLiteral("\u0915\u093F\u0924\u093E\u092C").repeated(200)},
        {"Thai",
         QStringLiteral("\u0E2A\u0E27\u0E31\u0E2A\u0E14\u0E35\u0E04\u0E23\u0E31\u0E1A").repeated(100)},
        {"Latin and Hebrew in turn", hebrewAndLatin},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rebuildPage("<p>" + c.text + "</p>", ReaderLimits()).body, "<p>" + c.text + "</p>")
            << c.name;
        QTextDocument shown;
        shown.setHtml(rebuildPage("<p>" + c.text + "</p>", ReaderLimits()).body);
        EXPECT_EQ(shown.toPlainText(), c.text) << c.name;
    }
    // A preformatted line stays one line.
    const QString line(2500, QLatin1Char('x'));
    EXPECT_EQ(rebuildPage("<pre>" + line + "</pre>", ReaderLimits()).body, "<pre>" + line + "</pre>");
}

// A run with no place to break, of more letters than the longest line ever
// holds, goes on in a block of its own every 2,048: the lay-out's cost of
// such a run grows with the square of its length, and a block is where a
// trial can stop. Every letter is kept, in order, and a cut falls where a
// block ends rather than leaving the whole run out.
TEST(PageReaderTest, ARunTooLongToBreakGoesOnInBlocksOfItsOwn) {
    const QString run = QStringLiteral("a\u05d0").repeated(5000);
    QTextDocument shown;
    shown.setHtml(rebuildPage("<p>" + run + "</p>", ReaderLimits()).body);
    const QStringList blocks = shown.toPlainText().split(QLatin1Char('\n'));
    EXPECT_EQ(blocks.join(QString()), run);
    ASSERT_EQ(blocks.size(), 5);
    for (const QString& block : blocks) EXPECT_LE(block.size(), 2048);

    ReaderLimits limits;
    limits.longestText = 9000;
    QTextDocument cut;
    cut.setHtml(rebuildPage("<p>" + run + "</p>", limits).body);
    const QStringList cutBlocks = cut.toPlainText().split(QLatin1Char('\n'));
    ASSERT_EQ(cutBlocks.size(), 5);
    EXPECT_EQ(cutBlocks.mid(0, 4).join(QString()), run.left(8192));
    EXPECT_TRUE(cutBlocks.at(4).startsWith("\u2026 [cut, ")) << cutBlocks.at(4).toStdString();
    EXPECT_FALSE(rebuildPage("<p>" + run + "</p>", limits).body.contains("<div></div></p>"));
}

// A line break is a place the line breaks: lines of hexadecimal digits,
// each far shorter than a run that goes on in a block of its own, are
// written as they are however many there are, and copy as they were.
TEST(PageReaderTest, ALineBreakEndsARunWithNoPlaceToBreak) {
    QStringList lines;
    for (int i = 0; i < 40; ++i) lines << QStringLiteral("%1").arg(i, 2, 16, QLatin1Char('0')).repeated(32);
    const QString body = "<p>" + lines.join("<br />") + "</p>";
    const QString rebuilt = rebuildPage(body, ReaderLimits()).body;
    EXPECT_EQ(rebuilt, body);
    QTextDocument shown;
    shown.setHtml(rebuilt);
    EXPECT_EQ(shown.toPlainText(), lines.join(QLatin1Char('\n')));
}

// A cut falls between whole characters: after the last space, else where
// the line may break; a run with no such place is left out whole.
TEST(PageReaderTest, ACutFallsBetweenCharacters) {
    ReaderLimits limits;
    limits.longestText = 10;
    const QString marks = QString(30, QChar(0x0301));
    const struct {
        const char* name;
        QString text;
        QString kept;
    } cases[] = {
        {"after a space", QStringLiteral("one two three"), QStringLiteral("one two")},
        {"between Japanese letters",
         QStringLiteral("\u65E5\u672C\u8A9E\u306E\u30C6\u30AD\u30B9\u30C8").repeated(2),
         QStringLiteral("\u65E5\u672C\u8A9E\u306E\u30C6\u30AD\u30B9\u30C8\u65E5\u672C")},
        {"a run too long for a word", QString(25, QLatin1Char('b')), QString()},
    };
    for (const auto& c : cases) {
        const QString body = rebuildPage("<p>" + c.text + "</p>", limits).body;
        EXPECT_TRUE(body.startsWith("<p>" + c.kept + "</p>")) << c.name << ": " << body.toStdString();
    }
    // No script writes thirty marks on one letter: such a pile keeps its
    // first 64 code units.
    EXPECT_EQ(rebuildPage("<p>a" + marks.repeated(3) + " b</p>", ReaderLimits()).body,
              "<p>a" + marks.repeated(3).left(63) + " b</p>");
}

// The page as the viewers put it together: the rebuilt body inside the
// kept <html> and <body> start tags.
QString shownDocument(const ui::RebuiltPage& page, const QString& css = {}) {
    return "<html" + page.htmlAttributes + "><head><style>" + css + "</style></head><body" +
           page.bodyAttributes + ">" + page.body + "</body></html>";
}

TEST(PageReaderTest, KeepsTheDirectionLanguageAndColoursOfHtmlAndBody) {
    const QString longStyle = QStringLiteral("margin:0; ").repeated(110);
    const struct {
        QString html;
        const char* htmlAttributes;
        const char* bodyAttributes;
    } cases[] = {
        {"<html dir=\"rtl\" lang=\"he\" onload=\"x()\"><body>a", " dir=\"rtl\" lang=\"he\"", ""},
        {"<body bgcolor=\"#ffeedd\" style=\"margin:0\" text=\"#336699\" onload=\"x()\">a", "",
         " bgcolor=\"#ffeedd\" text=\"#336699\" style=\"color:#336699; margin:0\""},
        {"<body text=\"red;background:url(x)\" style='font-family:\"A&amp;B\"'>a", "",
         " text=\"red;background:url(x)\" style=\"font-family:&quot;A&amp;B&quot;\""},
        {"<html style=\"" + longStyle + "\"><body text=\"navy\">a", "",
         " text=\"navy\" style=\"color:navy\""},
        {"<p>a", "", ""},
    };
    for (const auto& c : cases) {
        const ui::RebuiltPage page = rebuildPage(c.html, ReaderLimits());
        EXPECT_EQ(page.htmlAttributes, QString::fromUtf8(c.htmlAttributes)) << c.html;
        EXPECT_EQ(page.bodyAttributes, QString::fromUtf8(c.bodyAttributes)) << c.html;
    }
}

// Laid out as the viewers lay it out: right to left, on its background, in
// its colour.
TEST(PageReaderTest, APageIsLaidOutWithItsDirectionAndColours) {
    const ui::RebuiltPage page = rebuildPage(
        QStringLiteral(
            "<html dir=\"rtl\"><body bgcolor=\"#ffeedd\" text=\"#336699\"><p>\u05e9\u05dc\u05d5\u05dd a</p>"),
        ReaderLimits());
    QTextDocument shown;
    shown.setHtml(shownDocument(page));
    shown.setTextWidth(600);
    const QTextBlock block = shown.begin();
    EXPECT_EQ(block.textDirection(), Qt::RightToLeft);
    EXPECT_EQ(shown.rootFrame()->frameFormat().background().color(), QColor(0xff, 0xee, 0xdd));
    QTextCursor cursor(block);
    cursor.movePosition(QTextCursor::NextCharacter);
    EXPECT_EQ(cursor.charFormat().foreground().color(), QColor(0x33, 0x66, 0x99));
}

// The rich-text reader gives h1 to h5 its own sizes whatever a page says; a
// heading the page sizes in pixels or points is written as a block that
// looks like one, at that size.
TEST(PageReaderTest, HeadingsAreShownAtTheSizeThePageGivesThem) {
    const struct {
        const char* html;
        const char* body;
        int pixels;     // the heading's text, or -1
        double points;  // when not in pixels
        bool bold;
    } cases[] = {
        {"<style>h1 { font-size: 16px; color: red }</style><h1 class=\"t\">A</h1>",
         "<div style=\"font-weight:bold; margin-top:18px; margin-bottom:12px; font-size: 16px; color: red\" "
         "class=\"t\">A</div>",
         16, 0, true},
        {"<style>h3, p { font-size: 11px }</style><h3 style=\"font-size:12pt\">A</h3>",
         "<div style=\"font-weight:bold; margin-top:14px; margin-bottom:12px; font-size: 11px; "
         "font-size:12pt\">"
         "A</div>",
         -1, 12, true},
        {"<h2 style=\"font: bold 20px serif\">A</h2>",
         "<div style=\"font-weight:bold; margin-top:16px; margin-bottom:12px; font: bold 20px "
         "serif\">A</div>",
         20, 0, true},
        // Sizes in words the reader shows on a heading as it is.
        {"<h1 style=\"font-size:small\">A</h1>", "<h1 style=\"font-size:small\">A</h1>", -1, 7.2, true},
        {"<style>h2 { color: red }</style><h2>A</h2>", "<h2>A</h2>", -1, 13.5, true},
        {"<h6 style=\"font-size:16px\">A</h6>", "<h6 style=\"font-size:16px\">A</h6>", 16, 0, false},
    };
    for (const auto& c : cases) {
        const ui::RebuiltPage page = rebuildPage(QString::fromUtf8(c.html), ReaderLimits());
        EXPECT_EQ(page.body, QString::fromUtf8(c.body)) << c.html;
        QTextDocument shown;
        QFont nine;
        nine.setPointSizeF(9);
        shown.setDefaultFont(nine);
        const QString css = page.sheets.empty() ? QString() : page.sheets.front().text;
        shown.setHtml(shownDocument(page, css));
        QTextCursor cursor(shown.begin());
        cursor.movePosition(QTextCursor::NextCharacter);
        const QFont font = cursor.charFormat().font();
        EXPECT_EQ(font.pixelSize(), c.pixels) << c.html;
        if (c.pixels < 0) {
            EXPECT_DOUBLE_EQ(font.pointSizeF(), c.points) << c.html;
        }
        EXPECT_EQ(font.bold(), c.bold) << c.html;
    }
}

TEST(PageReaderTest, WhatIsLeftOutIsSaidOnce) {
    const ui::RebuiltPage page =
        rebuildPage(QStringLiteral("<script>a()</script><p>x</p><script>b()</script><iframe src=f></iframe>"
                                   "<h1 style=\"font-size:9px\">h</h1><h2 style=\"font-size:9px\">h</h2>"),
                    ReaderLimits());
    EXPECT_EQ(page.simplified, (QStringList{"headings with a size of their own written as blocks",
                                            "left out with what they hold: iframe, script"}));
    EXPECT_TRUE(page.cuts.isEmpty());
    EXPECT_TRUE(rebuildPage(QStringLiteral("<h1>a</h1><p>b</p>"), ReaderLimits()).simplified.isEmpty());
}

TEST(StyleRulesTest, KeepsRulesWhoseSelectorsTheReaderMatches) {
    const struct {
        const char* css;
        const char* kept;
        const char* imports;
        const char* simplified;
    } cases[] = {
        {"h1 { color: red } .note{font-weight:bold}", "h1 {color: red}\n.note {font-weight:bold}\n", "", ""},
        {"td.price, #top, div p, ul > li, a:hover { color: blue }",
         "td.price, #top, div p, ul > li {color: blue}\n", "", "selectors with pseudo-classes left out"},
        {"table.log  th,\ndiv>p, a[href], td[align=\"left\"] { x: 1 }",
         "table.log th, div>p, a[href], td[align=\"left\"] {x: 1}\n", "", ""},
        {"h2 + p, h2 ~ ul { color: red } b { x: 1 }", "b {x: 1}\n", "",
         "selectors with sibling combinators left out"},
        {"div >, > p, p..x, p !, #, td[a=] { x: 1 }", "", "", "selectors the reader does not read left out"},
        {"@import url(\"base.css\"); @import 'more.css'; @charset \"utf-8\"; p { margin: 0 }",
         "p {margin: 0}\n", "base.css more.css", ""},
        {"@media screen { p { color: red } } b { color: green }", "b {color: green}\n", "",
         "@-rules other than @import left out"},
        {"/* { */ i { color: red } p { content: \"}\" }", "i {color: red}\np {content: \"}\"}\n", "", ""},
        {"p { color: red } </style><script>x()</script>", "p {color: red}\n", "", ""},
        {"p { color: red", "", "", ""},
    };
    for (const auto& c : cases) {
        ui::StyleBudget budget{100, 10000};
        const ui::KeptRules kept = ui::keepSimpleRules(QString::fromUtf8(c.css), budget);
        EXPECT_EQ(kept.css, QString::fromUtf8(c.kept)) << c.css;
        EXPECT_EQ(kept.imports.join(' '), QString::fromUtf8(c.imports)) << c.css;
        EXPECT_EQ(kept.simplified.join('|'), QString::fromUtf8(c.simplified)) << c.css;
        EXPECT_FALSE(kept.cut) << c.css;
    }
}

// A selector costs its parts, the tests it makes of them and the walks its
// combinators make.
TEST(StyleRulesTest, EachSelectorCostsWhatItLooksAt) {
    const struct {
        const char* selector;
        int cost;
    } cases[] = {
        {"td", 1},
        {"*", 1},
        {".note", 2},
        {"td.price#top", 3},
        {"table.log td", 7},
        {"ul li", 6},
        {"div > p", 4},
        {"a[href][title]", 3},
        {"div div div x span", 21},
        {".a.a.a.a.a.a.a.a.a.a", 11},
    };
    for (const auto& c : cases) {
        const QString rule = QString::fromUtf8(c.selector) + QStringLiteral(" { x: 1 }");
        ui::StyleBudget exact{c.cost, 10000};
        EXPECT_FALSE(ui::keepSimpleRules(rule, exact).css.isEmpty()) << c.selector;
        EXPECT_EQ(exact.selectorsLeft, 0) << c.selector;
        ui::StyleBudget short1{c.cost - 1, 10000};
        const ui::KeptRules kept = ui::keepSimpleRules(rule, short1);
        EXPECT_TRUE(kept.css.isEmpty()) << c.selector;
        EXPECT_TRUE(kept.cut) << c.selector;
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

// An element keeps its first sixteen classes: every class rule is tried on
// each of them.
TEST(PageReaderTest, AnElementKeepsItsFirstClasses) {
    QStringList classes;
    for (int i = 0; i < 40; ++i) classes << QStringLiteral("c%1").arg(i);
    const ui::RebuiltPage many = rebuildPage("<p class=\"" + classes.join(' ') + "\">x</p>", ReaderLimits());
    EXPECT_EQ(many.body, "<p class=\"" + classes.mid(0, 16).join(' ') + "\">x</p>");
    EXPECT_EQ(many.simplified, QStringList{"classes past the first 16 of an element left out"});
    const ui::RebuiltPage few = rebuildPage(QStringLiteral("<p class=\"note  wide\">x</p>"), ReaderLimits());
    EXPECT_EQ(few.body, QStringLiteral("<p class=\"note  wide\">x</p>"));
    EXPECT_TRUE(few.simplified.isEmpty());
}

}  // namespace
