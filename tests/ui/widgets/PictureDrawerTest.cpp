// A picture drawn into the box the page was weighed with: stretched to the
// page's own sides, or, while its box is still a guess, at its own
// proportions within it.
#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QTextDocument>
#include <QTextObject>

#include "ui/widgets/PictureDrawer.h"

namespace {

const QColor kPictureColour(200, 30, 30);

// The document drawn onto white, with a 320 x 240 picture in a 160 x 160
// box as both of its pictures, then a box whose picture is not there;
// `unsized` names the one whose box is a guess.
QImage drawn(const QString& unsized) {
    QTextDocument document;
    document.setDocumentMargin(0);
    QPixmap picture(320, 240);
    picture.fill(kPictureColour);
    const QStringList names{QStringLiteral("guessed.png"), QStringLiteral("given.png")};
    ui::PictureDrawer drawer(
        [&](const QString& name) { return names.contains(name) ? QVariant(picture) : QVariant(); },
        [unsized](const QString& name) { return name == unsized; }, nullptr);
    document.documentLayout()->registerHandler(QTextFormat::ImageObject, &drawer);
    // Set after the drawer: a page shown anew keeps it.
    document.setHtml(QStringLiteral("<p>placeholder</p>"));
    document.setHtml(
        QStringLiteral("<p><img src=\"guessed.png\" width=\"160\" height=\"160\"></p>"
                       "<p><img src=\"given.png\" width=\"160\" height=\"160\"></p>"
                       "<p><img src=\"absent.png\" width=\"160\" height=\"160\"></p>"));
    QImage page(200, int(document.size().height()), QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    document.drawContents(&painter);
    return page;
}

// The top of the picture in the paragraph block `block` of `page`.
int topOf(const QImage& page, int block) {
    int seen = -1;
    for (int y = 0; y < page.height(); ++y) {
        const bool picture = page.pixelColor(80, y) == kPictureColour;
        const bool above = y == 0 || page.pixelColor(80, y - 1) != kPictureColour;
        if (picture && above && ++seen == block) return y;
    }
    return -1;
}

TEST(PictureDrawerTest, APictureInAGuessedBoxKeepsItsProportionsAndOneInAGivenBoxFillsIt) {
    const QImage page = drawn(QStringLiteral("guessed.png"));
    const int guessed = topOf(page, 0);
    ASSERT_GE(guessed, 0);
    // 160 x 120 at the top left of its 160 x 160 box; the rest left blank.
    EXPECT_EQ(page.pixelColor(80, guessed + 118), kPictureColour);
    EXPECT_EQ(page.pixelColor(80, guessed + 140), QColor(Qt::white));
    EXPECT_EQ(page.pixelColor(158, guessed + 60), kPictureColour);
    const int given = topOf(page, 1);
    ASSERT_GT(given, guessed);
    // To the page's own sides, as a browser draws it.
    EXPECT_EQ(page.pixelColor(80, given + 158), kPictureColour);
    // Nothing where the picture is not there.
    EXPECT_EQ(page.pixelColor(80, page.height() - 80), QColor(Qt::white));
}

TEST(PictureDrawerTest, APictureIsPlacedWithinItsBox) {
    const struct {
        QRectF box;
        QSizeF picture;
        bool keep;
        QRectF placed;
    } cases[] = {
        {{10, 20, 160, 160}, {320, 240}, true, {10, 20, 160, 120}},
        {{10, 20, 160, 160}, {240, 320}, true, {10, 20, 120, 160}},
        {{0, 0, 160, 120}, {320, 240}, true, {0, 0, 160, 120}},
        {{0, 0, 1, 1}, {120, 90}, true, {0, 0, 1, 0.75}},
        {{0, 0, 160, 160}, {320, 240}, false, {0, 0, 160, 160}},
        {{0, 0, 160, 160}, {0, 0}, true, {0, 0, 160, 160}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ui::PictureDrawer::placeIn(c.box, c.picture, c.keep), c.placed)
            << c.picture.width() << "x" << c.picture.height() << " in " << c.box.width() << "x"
            << c.box.height();
}

}  // namespace
