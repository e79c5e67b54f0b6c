// Bounding what a page costs to lay out, checked against the document the
// rich-text reader makes of the bounded page.
#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <algorithm>

#include "CostlyPages.h"
#include "kits/QStringPrinter.h"
#include "ui/widgets/PageCost.h"
#include "ui/widgets/StyleSheetCost.h"

using testing_support::nestedTables;
using ui::boundPageCost;
using ui::PageLimits;

namespace {

// Follows child frames downwards and adds one for each that is a table; other frames are searched
// but add nothing. A table inside a table's cell gives 2, and a document without tables gives 0.
int tableDepth(QTextFrame* frame) {
    int deepest = 0;
    for (QTextFrame* child : frame->childFrames())
        deepest = std::max(deepest, tableDepth(child) + (qobject_cast<QTextTable*>(child) ? 1 : 0));
    return deepest;
}

// Asks Qt's own rich-text reader for the depth, so the result does not rest on how boundPageCost
// reads tags.
int tableDepthOf(const QString& html) {
    QTextDocument document;
    document.setHtml(html);
    return tableDepth(document.rootFrame());
}

// Changes the table depth alone; the other limits keep their defaults.
PageLimits deepest(int tables) {
    PageLimits limits;
    limits.deepestTables = tables;
    return limits;
}

TEST(PageCostTest, PagesWithinTheLimitsComeBackAsTheyAre) {
    // The stand-in's site pages, and notes as they are usually written.
    QStringList pages{QStringLiteral("<h2>1.1</h2><ul><li>Faster start</li><li>Fixes</li></ul>"),
                      QStringLiteral("<style>td { padding: 2px; }</style><table><tr><td>Old</td><td>New</td>"
                                     "</tr><tr><td><table><tr><td>a</td></tr></table></td></tr></table>"),
                      nestedTables(4)};
    // Takes in every file of the site folder and its subfolders, so a page added there is checked
    // too.
    for (QDirIterator files(QStringLiteral(QUORVANE_STANDIN_SITE), QDir::Files, QDirIterator::Subdirectories);
         files.hasNext();) {
        QFile file(files.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        pages << QString::fromUtf8(file.readAll());
    }
    for (const QString& page : pages) {
        const ui::BoundedPage bounded = boundPageCost(page);
        // Compared character for character: a page that needs no cut must not even be written
        // differently.
        EXPECT_EQ(bounded.html, page);
        EXPECT_TRUE(bounded.cuts.isEmpty()) << bounded.cuts.join('|');
    }
}

TEST(PageCostTest, TablesPastTheDepthAreShownFlatWithAllTheirText) {
    const QString deep = nestedTables(24);
    // Makes sure the input really nests 24 tables; otherwise a depth of 4 below would prove
    // nothing.
    ASSERT_EQ(tableDepthOf(deep), 24);
    const ui::BoundedPage bounded = boundPageCost(deep, deepest(4));
    EXPECT_EQ(tableDepthOf(bounded.html), 4);
    QTextDocument document;
    document.setHtml(bounded.html);
    // The space after the number keeps "level 1 " from being found in "level 12 ", so each of the
    // levels 0 to 23 has to be there itself.
    for (int i = 0; i < 24; ++i)
        EXPECT_TRUE(document.toPlainText().contains(QStringLiteral("level %1 ").arg(i)));
    EXPECT_EQ(bounded.cuts, QStringList{"tables nested deeper than 4 shown flat"});
}

// Each page nests two tables as the reader reads it, however its tags are
// written; with one table allowed, the reader must find no more than one.
TEST(PageCostTest, TagsCountAsTheReaderReadsThem) {
    // The forms vary what a tag scanner could misjudge: spaces, quotes or a character reference in
    // the tag name, a > or a backslash inside an attribute, comments, and cells or rows left open
    // or standing outside a table.
    const char* pages[] = {
        "<table><tr><td>< table><tr><td>x</table></table>",
        "<table><tr><td><\"table\"><tr><td>x</table></table>",
        "<table><tr><td><&#116;able><tr><td>x</table></table>",
        "<table><tr><td><TABLE\n><tr><td>x</table></table>",
        "<table><tr><td><table=a><tr><td>x</table></table>",
        "<table><tr><td><p title='a'><table><tr><td>x</table></table>",
        "<table><tr><td><p title=\"a>b\"><table><tr><td>x</table></table>",
        "<table><tr><td><p title='a\\'>'><table><tr><td>x</table></table>",
        "<table><tr><td><p title=\"a\\\"><table><tr><td>x</table></table>",
        "<table><tr><td><!-- <table> --><table><tr><td>x</table></table>",
        "<table><tr><td><!x <table><table><tr><td>x</table></table>",
        "<table><tr><td><td/><table><tr><td>x</table></table>",
        "<table><tr><td><table><tr><td>a</td></tr><tr><td><table><tr><td>x</table></table></table>",
        "<table><tr><td><table><tr><th><table><tr><td>x</table></table></table>",
        "<table><tr><td><table><tr><td><tr><table><tr><td>x</table></table></table>",
        "<table><tr><td><p><table><tr><td>x<p>y<table><tr><td>z</table></table>",
        "<td><table><tr><td>x</table>",
        "<tr><td><table><tr><td>x</table>",
    };
    for (const char* page : pages) {
        const QString html = QString::fromUtf8(page);
        // A page that Qt did not read as nested would pass the next check whatever the bounding
        // did. At least two, as some of the pages open a third table.
        ASSERT_GE(tableDepthOf(html), 2) << page;
        EXPECT_LE(tableDepthOf(boundPageCost(html, deepest(1)).html), 1) << page;
    }
}

// The work of a sheet is its weight times the number of elements it is matched against, so many
// elements leave room for only part of a long sheet.
TEST(PageCostTest, StyleSheetsKeepWholeRulesWithinWhatTheElementsAllow) {
    const QString css = testing_support::classRules(1000000);
    const QString elements = testing_support::shortElements(5000);
    PageLimits limits;
    // Raised so that the style work, not the page's length, is what forces the cut.
    limits.longestPage = 10000000;
    const ui::BoundedPage bounded =
        boundPageCost(QStringLiteral("<style>") + css + QStringLiteral("</style>") + elements, limits);

    // Seven is the length of "<style>", so kept is the sheet's text alone.
    const qsizetype open = bounded.html.indexOf(QLatin1String("<style>")) + 7;
    const QString kept = bounded.html.mid(open, bounded.html.indexOf(QLatin1String("</style>")) - open);
    EXPECT_TRUE(kept.endsWith(u'}'));
    // Together with the closing brace above, this shows the cut drops rules from the end and
    // leaves no rule half written.
    EXPECT_TRUE(css.startsWith(kept));
    // Rules out meeting the limit by throwing nearly the whole sheet away.
    EXPECT_GT(ui::styleSheetWeight(kept), 100);
    EXPECT_LE(ui::styleSheetWeight(kept) * 5001, limits.mostStyleWork);
    EXPECT_TRUE(bounded.html.endsWith(elements));  // every element stays
    EXPECT_EQ(bounded.cuts.size(), 1);
    // Nothing is left for linked sheets.
    EXPECT_LE(bounded.sheetsLeft.weight, 2 * 5001);

    // A sheet cut for its length alone, and one that fits.
    EXPECT_EQ(ui::cutStyleSheet(QStringLiteral("a{b:c}d{e:f}"), 100, 10).css, QStringLiteral("a{b:c}"));
    // Six characters fit in the 10 allowed. The sheet above has twelve, so its second rule goes
    // whole instead of being cut at the tenth character.
    EXPECT_FALSE(ui::cutStyleSheet(QStringLiteral("a{b:c}"), 100, 10).cut);
}

// Each case must end in the note that tells of the cut, keep an untouched beginning of the page
// before it, and leave the note outside any table.
TEST(PageCostTest, LongOrCostlyPagesAreCutBetweenTagsWithTheirTablesClosed) {
    struct Case {
        const char* what;
        QString page;
        PageLimits limits;
    };
    PageLimits shortPage;
    shortPage.longestPage = 1000;
    PageLimits littleWork;
    littleWork.mostLayoutWork = 20000;
    // Rows of 35 characters are added until the page passes 50,000, which takes 1,429 of them. The
    // layout work is what is limited here, not the length.
    QString grid = QStringLiteral("<table>");
    while (grid.size() < 50000) grid += QStringLiteral("<tr><td>cell</td><td>cell</td></tr>");
    grid += QStringLiteral("</table><p>after</p>");
    const Case cases[] = {
        {"text cut at the length", QStringLiteral("<p>") + QString(5000, u'a'), shortPage},
        {"a tag across the cut", QString(995, u'a') + QStringLiteral("<img src=\"x.png\">"), shortPage},
        {"inside a table", QStringLiteral("<table><tr><td>") + QString(5000, u'a'), shortPage},
        {"a style sheet across the cut",
         QStringLiteral("<p>x</p><style>") + QString(2000, u' ') + QStringLiteral("</style>"), shortPage},
        {"a grid too costly to lay out", grid, littleWork},
    };
    for (const Case& c : cases) {
        const ui::BoundedPage bounded = boundPageCost(c.page, c.limits);
        // The number is the length of the whole page before the cut: 5,003 in the first case, for
        // 5,000 letters and the opening tag.
        const QString note = QStringLiteral("<p>… [cut, %1 characters in all]</p>").arg(c.page.size());
        ASSERT_TRUE(bounded.html.endsWith(note)) << c.what << ": " << bounded.html.right(80);
        QString kept = bounded.html.chopped(note.size());
        // The closing tags are still on kept here, and the 20 leaves room for them past the limit,
        // at eight characters each.
        EXPECT_LE(kept.size(), c.limits.longestPage + 20) << c.what;
        // Closing tags added after the cut are not in the page at that place, so they come off
        // before the comparison. Both kinds are eight characters long, so one chop serves for
        // either.
        while (kept.endsWith(QLatin1String("</table>")) || kept.endsWith(QLatin1String("</style>")))
            kept.chop(8);
        EXPECT_TRUE(c.page.startsWith(kept)) << c.what;
        // With no tag left both searches give -1, which passes, as when only the letters before
        // the image remain.
        EXPECT_GE(kept.lastIndexOf(u'>'), kept.lastIndexOf(u'<')) << c.what << ": never inside a tag";
        QTextDocument document;
        // Reading the result with Qt shows whether the tables were really closed: an open one
        // would take the note into its cell.
        document.setHtml(bounded.html);
        EXPECT_TRUE(document.lastBlock().text().startsWith(QStringLiteral("… [cut"))) << c.what;
        EXPECT_EQ(QTextCursor(document.lastBlock()).currentTable(), nullptr)
            << c.what << ": the note is outside every table";
        // Closing the open tags is not reported as a cut of its own.
        EXPECT_EQ(bounded.cuts.size(), 1) << c.what;
    }
}

}  // namespace
