// PNGs decoded a row at a time straight down to the size shown: interlaced
// or not, of any size a pass may leave empty, they come out as the same
// picture.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include "PictureBytes.h"
#include "kits/QStringPrinter.h"
#include "ui/widgets/PngRows.h"

namespace {

const std::vector<QRgb> kQuarterColours = {qRgb(200, 0, 0), qRgb(0, 150, 0), qRgb(0, 0, 220),
                                           qRgba(0, 0, 0, 0)};

// Red, green; blue, transparent: the quarter a pixel is in.
uchar quarterOf(QSize size, int x, int y) {
    return uchar((y < size.height() / 2 ? 0 : 2) + (x < size.width() / 2 ? 0 : 1));
}

QByteArray interlacedQuarters(QSize size) {
    return testing_support::interlacedPalettePng(size, kQuarterColours,
                                                 [size](int x, int y) { return quarterOf(size, x, y); });
}

QByteArray plainQuarters(QSize size) {
    QImage picture(size, QImage::Format_Indexed8);
    picture.setColorTable(QList<QRgb>(kQuarterColours.begin(), kQuarterColours.end()));
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) picture.setPixel(x, y, quarterOf(size, x, y));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return png;
}

bool always() { return true; }

}  // namespace

// Each corner keeps its quarter's colour, at any size, whichever passes
// the picture's size leaves empty, down or (with fewer odd rows than are
// shown) up.
TEST(PngRowsTest, InterlacedOrNotEachQuarterKeepsItsColour) {
    const struct {
        QSize full;
        QSize wanted;
    } cases[] = {
        {{64, 48}, {16, 12}}, {{64, 48}, {64, 48}}, {{17, 20}, {17, 20}},
        {{17, 20}, {5, 6}},   {{3, 4}, {3, 4}},     {{2, 20}, {2, 20}},
    };
    for (const auto& c : cases) {
        for (const bool interlaced : {true, false}) {
            const QByteArray png = interlaced ? interlacedQuarters(c.full) : plainQuarters(c.full);
            const ui::PngRowsDecoded decoded = ui::decodePngRows(png, c.wanted, always);
            const QString name = QStringLiteral("%1 x %2 to %3 x %4%5")
                                     .arg(c.full.width())
                                     .arg(c.full.height())
                                     .arg(c.wanted.width())
                                     .arg(c.wanted.height())
                                     .arg(interlaced ? " interlaced" : "");
            EXPECT_EQ(decoded.problem, QString()) << name;
            ASSERT_EQ(decoded.picture.size(), c.wanted) << name;
            const QImage pixels = decoded.picture.convertToFormat(QImage::Format_ARGB32);
            const int right = c.wanted.width() - 1;
            const int bottom = c.wanted.height() - 1;
            EXPECT_EQ(pixels.pixel(0, 0), kQuarterColours[0]) << name;
            EXPECT_EQ(pixels.pixel(right, 0), kQuarterColours[1]) << name;
            EXPECT_EQ(pixels.pixel(0, bottom), kQuarterColours[2]) << name;
            EXPECT_EQ(qAlpha(pixels.pixel(right, bottom)), 0) << name;
        }
    }
}

// Where the shown pixels stand for whole blocks of one colour, an
// interlaced picture, of which half the rows are read, comes out as the
// same picture read whole.
TEST(PngRowsTest, AnInterlacedPictureComesOutAsThePlainOne) {
    const QSize full(640, 480);
    const QSize wanted(160, 120);
    const ui::PngRowsDecoded interlaced = ui::decodePngRows(interlacedQuarters(full), wanted, always);
    const ui::PngRowsDecoded plain = ui::decodePngRows(plainQuarters(full), wanted, always);
    ASSERT_EQ(interlaced.picture.size(), wanted) << interlaced.problem;
    EXPECT_EQ(interlaced.picture, plain.picture);
}

TEST(PngRowsTest, WhatCannotBeReadIsRefusedWithWhy) {
    const QByteArray interlaced = interlacedQuarters(QSize(64, 48));
    const struct {
        const char* name;
        QByteArray bytes;
        QSize wanted;
        QString problem;
    } cases[] = {
        {"not a PNG", "GIF89a", {4, 4}, "not a PNG"},
        {"cut short", interlaced.left(interlaced.size() - 40), {16, 12}, "the file ends inside the picture"},
        {"one interlaced row", interlacedQuarters(QSize(9, 1)), {9, 1}, "an interlaced PNG of one row"},
        {"larger than it is", interlaced, {65, 48}, "not decoded down to 65 x 48"},
    };
    for (const auto& c : cases) {
        const ui::PngRowsDecoded decoded = ui::decodePngRows(c.bytes, c.wanted, always);
        EXPECT_TRUE(decoded.picture.isNull()) << c.name;
        EXPECT_EQ(decoded.problem, c.problem) << c.name;
    }
}
