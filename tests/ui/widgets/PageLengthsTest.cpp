// The lengths a page sets, bounded where the page reader writes them: past
// 8,388,607 px of height Qt's layout never finishes a document.
#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTextDocument>
#include <algorithm>

#include "CostlyPages.h"
#include "MeasuredBeside.h"
#include "ThreadCpuTime.h"
#include "kits/QStringPrinter.h"
#include "ui/widgets/PageLengths.h"
#include "ui/widgets/PageRebuild.h"
#include "ui/widgets/StyleRules.h"

namespace {

using ui::boundedAttribute;
using ui::boundedDeclarations;

const QString kNarrowed = QStringLiteral("lengths past what the layout can add up narrowed");
const QString kLeftOut = QStringLiteral("style declarations with lengths the reader cannot read left out");

// Each unit with a value ordinary pages write, one far past any cap, and
// that one as each kind of property is capped: margins and the like,
// widths and heights, font sizes, line heights, indent steps.
struct UnitCase {
    const char* ordinary;
    const char* hostile;
    const char* length;
    const char* extent;
    const char* fontSize;
    const char* lineHeight;
    const char* indent;
};

const UnitCase kUnitCases[] = {
    {"12px", "20000000px", "10000px", "10000px", "200px", "400px", "32px"},
    {"9pt", "1e7pt", "7500pt", "7500pt", "150pt", "300pt", "32pt"},
    {"1pc", "1e7pc", "625pc", "625pc", "12.5pc", "25pc", "32pc"},
    {"0.5in", "1e7in", "104.16in", "104.16in", "2.08in", "4.16in", "32in"},
    {"1cm", "1e7cm", "264.58cm", "264.58cm", "5.29cm", "10.58cm", "32cm"},
    {"5mm", "1e7mm", "2645.83mm", "2645.83mm", "52.91mm", "105.83mm", "32mm"},
    {"4q", "1e7Q", "10583.33Q", "10583.33Q", "211.66Q", "423.33Q", "32Q"},
    {"1.5em", "1e7em", "40em", "40em", "10em", "4em", "32em"},
    {"2ex", "1E7EX", "40EX", "40EX", "10EX", "4EX", "32EX"},
    {"1rem", "1e7rem", "40rem", "40rem", "10rem", "4rem", "32rem"},
    {"3ch", "1e7ch", "40ch", "40ch", "10ch", "4ch", "32ch"},
    {"25%", "1000000%", "10000%", "1000%", "1000%", "400%", "32%"},
    {"2", "20000000", "10000", "10000", "200", "4", "32"},
    {"-0.5em", "-1e7px", "-10000px", "-10000px", "-200px", "-400px", "-32px"},
};

enum class Kind { Length, Extent, FontSize, LineHeight, Indent };

const struct {
    const char* property;
    Kind kind;
} kProperties[] = {
    {"margin", Kind::Length},
    {"margin-top", Kind::Length},
    {"margin-right", Kind::Length},
    {"margin-bottom", Kind::Length},
    {"margin-left", Kind::Length},
    {"padding", Kind::Length},
    {"padding-top", Kind::Length},
    {"padding-right", Kind::Length},
    {"padding-bottom", Kind::Length},
    {"padding-left", Kind::Length},
    {"border", Kind::Length},
    {"border-top", Kind::Length},
    {"border-right", Kind::Length},
    {"border-bottom", Kind::Length},
    {"border-left", Kind::Length},
    {"border-width", Kind::Length},
    {"border-top-width", Kind::Length},
    {"border-right-width", Kind::Length},
    {"border-bottom-width", Kind::Length},
    {"border-left-width", Kind::Length},
    {"border-spacing", Kind::Length},
    {"text-indent", Kind::Length},
    {"letter-spacing", Kind::Length},
    {"word-spacing", Kind::Length},
    {"width", Kind::Extent},
    {"height", Kind::Extent},
    {"min-width", Kind::Extent},
    {"max-width", Kind::Extent},
    {"min-height", Kind::Extent},
    {"max-height", Kind::Extent},
    {"font-size", Kind::FontSize},
    {"line-height", Kind::LineHeight},
    {"-qt-block-indent", Kind::Indent},
    {"-qt-list-indent", Kind::Indent},
};

const char* capOf(const UnitCase& unit, Kind kind) {
    switch (kind) {
        case Kind::Length:
            return unit.length;
        case Kind::Extent:
            return unit.extent;
        case Kind::FontSize:
            return unit.fontSize;
        case Kind::LineHeight:
            return unit.lineHeight;
        case Kind::Indent:
            return unit.indent;
    }
    return "";
}

// Every property in every unit: an ordinary value comes through byte for
// byte, with nothing noted; one past its cap is written as the cap, in its
// unit, and noted, and is within the cap when read again.
TEST(PageLengthsTest, EachPropertyInEachUnitIsCappedAndOrdinaryValuesKept) {
    for (const auto& property : kProperties) {
        for (const UnitCase& unit : kUnitCases) {
            const QString name = QString::fromUtf8(property.property);
            const QString ordinary = QStringLiteral("color: red; %1: %2").arg(name, unit.ordinary);
            const ui::BoundedText kept = boundedDeclarations(ordinary);
            EXPECT_EQ(kept.text, ordinary);
            EXPECT_FALSE(kept.narrowed || kept.leftOut) << ordinary;
            const QString hostile = QStringLiteral("%1:%2 ; color: red").arg(name, unit.hostile);
            const ui::BoundedText capped = boundedDeclarations(hostile);
            EXPECT_EQ(capped.text,
                      QStringLiteral("%1:%2 ; color: red").arg(name, capOf(unit, property.kind)));
            EXPECT_TRUE(capped.narrowed) << hostile;
            EXPECT_FALSE(capped.leftOut) << hostile;
            // The cap reads back as itself: bounding it again changes nothing.
            const ui::BoundedText again = boundedDeclarations(capped.text);
            EXPECT_EQ(again.text, capped.text);
            EXPECT_FALSE(again.narrowed || again.leftOut) << hostile;
        }
    }
}

// Shorthands bound each length in them; colours, names and font weights
// are no lengths.
TEST(PageLengthsTest, ShorthandsBoundEachOfTheirLengths) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"margin: 40px auto", "margin: 40px auto"},
        {"margin: 0 0 8px; padding-left: 18px", "margin: 0 0 8px; padding-left: 18px"},
        {"margin: 1px 2e7px 3px 1e9em", "margin: 1px 10000px 3px 40em"},
        {"padding:1e9px,2e9px/3e9px", "padding:10000px,10000px/10000px"},
        {"border: 3e7px solid red", "border: 10000px solid red"},
        {"border: 1px solid #123456; border-top: thick double rgb(255, 0, 0)",
         "border: 1px solid #123456; border-top: thick double rgb(255, 0, 0)"},
        {"border-width: 1px 2px 3px 4000000px", "border-width: 1px 2px 3px 10000px"},
        {"font: 700 12px/1.5 'Times New Roman', \\5b8b\\4f53, serif",
         "font: 700 12px/1.5 'Times New Roman', \\5b8b\\4f53, serif"},
        {"font: italic bold 1e7px/1e7 Georgia", "font: italic bold 200px/4 Georgia"},
        {"font: 1000pt / 20000px serif", "font: 150pt / 200px serif"},
        // A comment's slash is no line height's: the size stays a font size's.
        {"font:/**/20000000px serif", "font:/**/200px serif"},
        {"line-height: 1.5; font-size: 13px; -qt-block-indent: 1",
         "line-height: 1.5; font-size: 13px; -qt-block-indent: 1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(boundedDeclarations(QString::fromUtf8(c.in)).text, QString::fromUtf8(c.out)) << c.in;
}

// Numbers as Qt reads them however they are written: exponents, infinity,
// a unit in another case, names with escapes, comments about the colon.
TEST(PageLengthsTest, NumbersAreBoundedHoweverTheyAreWritten) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"margin-bottom: infpx", "margin-bottom: 10000px"},
        {"margin-bottom: -INF", "margin-bottom: -10000px"},
        {"line-height: nan", "line-height: 400px"},
        {"letter-spacing: infem", "letter-spacing: 10000px"},
        {"margin-bottom: 1e400px", "margin-bottom: 10000px"},
        {"margin-bottom: .5e8PX", "margin-bottom: 10000PX"},
        {"margin-bottom: 1e+7px", "margin-bottom: 10000px"},
        {"margin-bottom: 0e+99999999px", "margin-bottom: 10000px"},
        {"margin-bottom: 1e7.5px", "margin-bottom: 10000px"},
        {"margin-bottom: 1e7/**/px", "margin-bottom: 10000/**/px"},
        {"margin-bottom: 1e7 px", "margin-bottom: 10000 px"},
        // A colour's name ends where Qt's does: ".5e9px" after it is a length.
        {"border: 1px solid #abc.5e9px", "border: 1px solid #abc10000px"},
        {"margin-bottom: 00000000000000000000000000001e7px", "margin-bottom: 10000px"},
        {"-qt-block-indent: 2147483647", "-qt-block-indent: 32"},
        {"MARGIN-BOTTOM: 1e7px", "MARGIN-BOTTOM: 10000px"},
        {"margin-botto\\m: 1e7px", "margin-botto\\m: 10000px"},
        {"\\6d argin-bottom: 1e7px", "\\6d argin-bottom: 10000px"},
        {"margin-bottom/* x */ : 1e7px", "margin-bottom/* x */ : 10000px"},
        {"x: 1; /* ; */ margin-bottom: 1e7px", "x: 1; /* ; */ margin-bottom: 10000px"},
        {"color: red} p {margin-bottom: 1e7px", "color: red} p {margin-bottom: 10000px"},
        // Qt reads a function's arguments on past a ';', and the value after them.
        {"margin: url(a;b) 1e7px", "margin: url(a;b) 10000px"},
        {"margin: f(a;b) 2e7px; padding: 0", "margin: f(a;b) 10000px; padding: 0"},
        {"margin-bottom: 3px x: 1e7px", "margin-bottom: 3px x: 10000px"},
        {"margin-bottom: 1e7px !important", "margin-bottom: 10000px !important"},
        {"margin-bottom: /* 1e7px */ 1px", "margin-bottom: /* 10000px */ 1px"},
        // In quotes Qt reads a string, which holds no declaration.
        {"font-family: '; margin-bottom: 1e7px'", "font-family: '; margin-bottom: 1e7px'"},
        {"background: url(a.png); margin-top: 2px", "background: url(a.png); margin-top: 2px"},
        // Not read as lengths.
        {"z-index: 99999; font-weight: 900; -qt-stroke-width: 1e7px",
         "z-index: 99999; font-weight: 900; -qt-stroke-width: 1e7px"},
    };
    for (const auto& c : cases) {
        const ui::BoundedText bounded = boundedDeclarations(QString::fromUtf8(c.in));
        EXPECT_EQ(bounded.text, QString::fromUtf8(c.out)) << c.in;
        EXPECT_EQ(bounded.narrowed, bounded.text != QString::fromUtf8(c.in)) << c.in;
        EXPECT_FALSE(bounded.leftOut) << c.in;
    }
}

// What the reader cannot read for certain, it leaves out: a length in
// quotes or url() (Qt reads those whole), escapes that read as one, two
// properties in one declaration, a name for an indent, what follows a
// quote never closed.
TEST(PageLengthsTest, DeclarationsThatCannotBeReadForCertainAreLeftOut) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"color: red; margin-bottom: '1e7px'; padding: 1px", "color: red;; padding: 1px"},
        {"margin: 1px \"1000 em\"", ""},
        {"line-height: url(20)", ""},
        {"margin-bottom: url( \" 1e7 px\" )", ""},
        {"margin-bottom: \\31 e7px; color: red", "; color: red"},
        {"width: 1px height: 2px", ""},
        // Past a quote never closed, no declaration that names a length is kept.
        {"margin: 1px; x: \"a; padding: 1e7px", "; x: \"a;"},
        {"x: \"a; margin-bottom: 1e7px", "x: \"a;"},
        // Qt reads a name as an indent by the number it knows it by: "none" is 39.
        {"-qt-block-indent: none; color: red", "; color: red"},
    };
    for (const auto& c : cases) {
        const ui::BoundedText bounded = boundedDeclarations(QString::fromUtf8(c.in));
        EXPECT_EQ(bounded.text, QString::fromUtf8(c.out)) << c.in;
        EXPECT_TRUE(bounded.leftOut) << c.in;
    }
    // Within its cap, a quoted length or an escaped name stays as written.
    const QString ordinary = QStringLiteral("margin: 1px '2px'; font: 12px \\5b8b\\4f53; width: url(3)");
    EXPECT_EQ(boundedDeclarations(ordinary).text, ordinary);
}

TEST(PageLengthsTest, LengthAttributesAreCapped) {
    const struct {
        const char* element;
        const char* attribute;
        const char* in;
        const char* out;
    } cases[] = {
        {"table", "cellspacing", "40000000", "10000"}, {"table", "cellpadding", " 1e9 ", "10000"},
        {"table", "border", "inf", "10000"},           {"table", "border", "-1e7", "-10000"},
        {"table", "width", "1e7%", "1000%"},           {"table", "width", "20000000 %", "1000%"},
        {"table", "height", "20000000", "10000"},      {"td", "width", "5e9", "10000"},
        {"hr", "width", "1e7px", "10000px"},           {"img", "width", "1e7", "4096"},
        {"img", "height", "100000", "4096"},           {"img", "height", "0", "1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(boundedAttribute(c.element, c.attribute, QString::fromUtf8(c.in)).text,
                  QString::fromUtf8(c.out))
            << c.element << ' ' << c.attribute << '=' << c.in;
    const struct {
        const char* element;
        const char* attribute;
        const char* value;
    } kept[] = {
        {"table", "border", "1"},        {"table", "cellpadding", "3"}, {"table", "width", "100%"},
        {"td", "width", "120"},          {"td", "width", "30%"},        {"img", "width", "4096"},
        {"img", "height", "20"},         {"table", "width", "wide"},    {"font", "size", "1000000"},
        {"table", "cellspacing", "1e3"},
    };
    for (const auto& k : kept) {
        const ui::BoundedText bounded = boundedAttribute(k.element, k.attribute, QString::fromUtf8(k.value));
        EXPECT_EQ(bounded.text, QString::fromUtf8(k.value)) << k.element << ' ' << k.attribute;
        EXPECT_FALSE(bounded.narrowed) << k.element << ' ' << k.attribute;
    }
}

// Kept sheet rules are bounded as they are kept, and the reader says so.
TEST(PageLengthsTest, SheetRulesAreBoundedAsTheyAreKept) {
    ui::StyleBudget budget{100, 10000};
    const ui::KeptRules kept = ui::keepSimpleRules(
        QStringLiteral("p { margin-bottom: 20000000px } h1 { font-size: 1e9pt; line-height: 300 }\n"
                       "td { padding: 4px; border: 1px solid #ccc } li { margin: 2e7px '1e7px' }"),
        budget);
    EXPECT_EQ(kept.css, QStringLiteral("p {margin-bottom: 10000px}\nh1 {font-size: 150pt; line-height: 4}\n"
                                       "td {padding: 4px; border: 1px solid #ccc}\nli {}\n"));
    EXPECT_EQ(kept.simplified, (QStringList{kNarrowed, kLeftOut}));
    // A rule that ends in a backslash would escape its '}', and Qt would
    // read the rules after it as its declarations.
    ui::StyleBudget escapeBudget{100, 10000};
    const ui::KeptRules escaped = ui::keepSimpleRules(
        QStringLiteral("p { x: \\ } .a { color: red }\n.b { margin: 1px \\\\}"), escapeBudget);
    EXPECT_EQ(escaped.css, QStringLiteral(".a {color: red}\n.b {margin: 1px \\\\}\n"));
    EXPECT_EQ(escaped.simplified, QStringList{"rules whose '}' is escaped left out"});
    ui::StyleBudget ordinaryBudget{100, 10000};
    EXPECT_TRUE(
        ui::keepSimpleRules(QStringLiteral("body { margin: 40px auto; line-height: 1.5 }"), ordinaryBudget)
            .simplified.isEmpty());
}

// Style attributes on every element, on <html> and <body>, a heading
// written as a block, and the length attributes, noted once for the page.
TEST(PageLengthsTest, ThePageReaderBoundsWhatItWrites) {
    const ui::RebuiltPage page = ui::rebuildPage(
        QStringLiteral(
            "<html style=\"margin: 1e9px\"><body style=\"line-height: 1000\">"
            "<style>h2 { font-size: 1e7px }</style><h2 style=\"margin-top: 3e7px\">T</h2>"
            "<p style=\"margin-bottom:20000000px\">a</p><span style=\"letter-spacing: 1e8px\">b</span>"
            "<table cellspacing=\"40000000\" border=\"1\"><tr><td width=\"1e9\">c</td></tr></table>"
            "<img src=\"a.png\" width=\"1e7\" height=\"30\">"),
        ui::ReaderLimits());
    EXPECT_EQ(page.htmlAttributes, QStringLiteral(" style=\"margin: 10000px\""));
    EXPECT_EQ(page.bodyAttributes, QStringLiteral(" style=\"line-height: 4\""));
    EXPECT_EQ(page.body,
              QStringLiteral("<div style=\"font-weight:bold; margin-top:16px; margin-bottom:12px; "
                             "font-size: 200px; margin-top: 10000px\">T</div>"
                             "<p style=\"margin-bottom:10000px\">a</p>"
                             "<div><span style=\"letter-spacing: 10000px\">b</span></div>"
                             "<table cellspacing=\"10000\" border=\"1\"><tr><td width=\"10000\">c</td>"
                             "</tr></table><div><img src=\"a.png\" width=\"4096\" height=\"30\" /></div>"));
    EXPECT_EQ(page.simplified.count(kNarrowed), 1);
}

// Every number a page holds, at most `most`: read as Qt reads them, with
// their exponents.
void expectNumbersAtMost(const QString& text, double most, const char* name) {
    static const QRegularExpression number(QStringLiteral("[0-9]*\\.?[0-9]+(?:[eE][+-]?[0-9]+)?"));
    for (auto match = number.globalMatch(text); match.hasNext();) {
        const QString found = match.next().captured();
        EXPECT_LE(found.toDouble(), most) << name << ": " << found.toStdString();
    }
}

// The hostile pages laid out as a viewer lays them out: each comes out
// shorter than half the height the layout can add up. The values are
// checked first: were a length left unbounded, the test fails there
// rather than in a layout that would never finish.
TEST(PageLengthsTest, HostilePagesLayOut) {
    const QString words = QStringLiteral("session timer member slot booking focus window");
    const struct {
        const char* name;
        QString html;
    } pages[] = {
        {"margins", QStringLiteral("<p style=\"margin-bottom:20000000px\">%1</p>").arg(words).repeated(4)},
        {"sheet margins", QStringLiteral("<style>p { margin-bottom: 20000000px }</style>") +
                              QStringLiteral("<p>%1</p>").arg(words).repeated(4)},
        {"cellspacing",
         QStringLiteral("<table cellspacing=\"40000000\"><tr><td>%1</td></tr></table>").arg(words)},
        {"padding",
         QStringLiteral("<table><tr><td style=\"padding:40000000px\">%1</td></tr></table>").arg(words)},
        {"line height", QStringLiteral("<p style=\"line-height:1000000px\">%1</p>").arg(words).repeated(50)},
    };
    for (const auto& page : pages) {
        const ui::RebuiltPage rebuilt = ui::rebuildPage(page.html, ui::ReaderLimits());
        QString rules;
        for (const ui::PageSheet& sheet : rebuilt.sheets) {
            ui::StyleBudget budget{100, 10000};
            rules += ui::keepSimpleRules(sheet.text, budget).css;
        }
        const QString document = QStringLiteral("<html><head><style>") + rules +
                                 QStringLiteral("</style></head><body>") + rebuilt.body +
                                 QStringLiteral("</body></html>");
        ASSERT_NO_FATAL_FAILURE(expectNumbersAtMost(document, 10000, page.name));
        ASSERT_FALSE(HasFailure()) << page.name << ": not laid out, a length is past its cap";
        for (const int width : {200, 343, 631}) {
            QTextDocument shown;
            shown.setTextWidth(width);
            shown.setHtml(document);
            EXPECT_LT(shown.documentLayout()->documentSize().height(), 4194304)
                << page.name << " at " << width;
        }
    }
}

// The pages to come through with their lengths as written: the test pages
// of ordinary help and release notes, and the stand-in's site.
QList<testing_support::NamedPage> ordinaryPages() {
    QList<testing_support::NamedPage> pages = testing_support::ordinaryPages();
    for (QDirIterator files(QStringLiteral(QUORVANE_STANDIN_SITE),
                            {QStringLiteral("*.html"), QStringLiteral("*.php")}, QDir::Files,
                            QDirIterator::Subdirectories);
         files.hasNext();) {
        QFile file(files.next());
        if (file.open(QIODevice::ReadOnly)) pages.append({"site page", QString::fromUtf8(file.readAll())});
    }
    return pages;
}

// Each style and length attribute the reader wrote, unescaped.
QStringList writtenLengths(const QString& markup) {
    static const QRegularExpression written(
        QStringLiteral("\\b(?:style|width|height|border|cellspacing|cellpadding)=\"([^\"]*)\""));
    QStringList values;
    for (auto match = written.globalMatch(markup); match.hasNext();) {
        QString value = match.next().captured(1);
        value.replace(QStringLiteral("&quot;"), QStringLiteral("\""))
            .replace(QStringLiteral("&lt;"), QStringLiteral("<"));
        values << value.replace(QStringLiteral("&gt;"), QStringLiteral(">"))
                      .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    }
    return values;
}

// A style the reader made for a heading written as a block: after its own
// three declarations, the page's, each as the page wrote it.
QStringList pageDeclarations(const QString& style) {
    static const QString made = QStringLiteral("font-weight:bold; margin-top:");
    if (!style.startsWith(made)) return {style};
    return style.section(QStringLiteral("; "), 3).split(QStringLiteral("; "));
}

TEST(PageLengthsTest, OrdinaryPagesKeepTheirLengthsAsWritten) {
    int lengths = 0;
    for (const testing_support::NamedPage& page : ordinaryPages()) {
        const ui::RebuiltPage rebuilt = ui::rebuildPage(page.html, ui::ReaderLimits());
        EXPECT_FALSE(rebuilt.simplified.contains(kNarrowed) || rebuilt.simplified.contains(kLeftOut))
            << page.name;
        const QString source = page.html.simplified();
        for (const QString& value :
             writtenLengths(rebuilt.htmlAttributes + rebuilt.bodyAttributes + rebuilt.body)) {
            for (const QString& declarations : pageDeclarations(value)) {
                EXPECT_TRUE(source.contains(declarations.simplified()))
                    << page.name << ": " << value.toStdString();
                ++lengths;
            }
        }
        for (const ui::PageSheet& sheet : rebuilt.sheets) {
            ui::StyleBudget budget{1000, 65536};
            const ui::KeptRules kept = ui::keepSimpleRules(sheet.text, budget);
            EXPECT_TRUE(kept.simplified.isEmpty()) << page.name;
            for (const QString& rule : kept.css.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
                const QString block = rule.section(QLatin1Char('{'), 1).chopped(1);
                EXPECT_TRUE(sheet.text.simplified().contains(block))
                    << page.name << ": " << rule.toStdString();
                ++lengths;
            }
        }
    }
    EXPECT_GE(lengths, 40);
}

// The processor time of reading text as a declaration and after one, at
// least a nanosecond for the ratio below.
qint64 readingNs(const QString& text) {
    const qint64 start = testing_support::threadCpuNs();
    boundedDeclarations(text);
    boundedDeclarations(QStringLiteral("margin: ") + text);
    return std::max<qint64>(testing_support::threadCpuNs() - start, 1);
}

// Whatever a declaration holds, reading it costs in step with its length:
// a kept sheet's 64 KiB of unclosed quotes, comments, url( or escapes
// costs the reader about what as many ordinary declarations do, where
// reading each from its start to the end costs it several times more. The
// two are measured in one process, in turn, which holds on a slow or busy
// machine and under the sanitizers alike, where a fixed bound does not
// (quiet, under ThreadSanitizer, the dearest piece 1.7 times the ordinary).
TEST(PageLengthsTest, ReadingCostsInStepWithTheText) {
    constexpr int kLength = 65536;
    const QString ordinary = QStringLiteral("margin:1px 2px 3px 4px;");
    const QString ordinaryText = ordinary.repeated(kLength / ordinary.size());
    const char* const pieces[] = {
        "'",     "\"",    "/* ",           "url(",     "url(1 ",    "margin:",     "a/**/:",  "\\",
        "\\31 ", "'a\\'", "margin:1e7px ", "margin:'", "margin:\"", "margin:1111", "url( ' ", "margin: /* "};
    for (const char* piece : pieces) {
        const QString unit = QString::fromUtf8(piece);
        const QString pieceText = unit.repeated(kLength / unit.size());
        // The least of three of each, in turn.
        const auto [pieceNs, ordinaryNs] = testing_support::leastInTurn(
            3, [&] { return readingNs(pieceText); }, [&] { return readingNs(ordinaryText); });
        EXPECT_LT(pieceNs, 3 * ordinaryNs)
            << piece << ": " << pieceNs / 1000 << " us, ordinary declarations " << ordinaryNs / 1000 << " us";
    }
}

}  // namespace
