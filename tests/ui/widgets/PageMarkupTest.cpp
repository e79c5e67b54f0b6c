// The page markup the rich-text reader gets.
#include <gtest/gtest.h>

#include <QTextDocument>

#include "kits/QStringPrinter.h"
#include "ui/widgets/PageMarkup.h"

namespace {

// Each input is compared whole, so apart from the closing slash and the space before it,
// everything must come back as written: tag case, quote style, neighbouring markup. A ">" inside a
// quoted attribute does not end the tag, and "<linked>" merely begins like a link, so it stays.
TEST(PageMarkupTest, LinkTagsBecomeEmptyElements) {
    const struct {
        QString html;
        QString written;
    } cases[] = {
        {"<p>a</p><link rel=\"stylesheet\" href=\"s.css\"><p>b</p>",
         "<p>a</p><link rel=\"stylesheet\" href=\"s.css\" /><p>b</p>"},
        {"<LINK HREF='s.css'>", "<LINK HREF='s.css' />"},
        {"<link href=\"a>b.css\" rel=stylesheet>", "<link href=\"a>b.css\" rel=stylesheet />"},
        {"<link href=\"s.css\"/>", "<link href=\"s.css\" />"},
        {"<link>", "<link />"},
        {"<linked>and <a href=\"x\">links</a>", "<linked>and <a href=\"x\">links</a>"},
    };
    for (const auto& c : cases) EXPECT_EQ(ui::withEmptyLinkElements(c.html), c.written) << c.html;
}

// What the reader makes of it: nothing after a link goes missing.
TEST(PageMarkupTest, TextAfterALinkOutsideTheHeadIsShown) {
    // The link stands once between paragraphs and once in the middle of one.
    for (const QString& html :
         {QStringLiteral("<p>before</p><link rel=\"stylesheet\" href=\"s.css\"><p>after</p>"),
          QStringLiteral("<p>before <link href=\"s.css\"> after</p><p>more</p>")}) {
        QTextDocument document;
        document.setHtml(ui::withEmptyLinkElements(html));
        // Plain text carries no tags or attributes, so "after" is found only if the reader kept
        // the text behind the link.
        EXPECT_TRUE(document.toPlainText().contains(QStringLiteral("after"))) << html;
    }
}

}  // namespace
