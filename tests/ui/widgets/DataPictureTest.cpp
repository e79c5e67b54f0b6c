// Pictures a page carries itself: their bytes, within the most a picture
// may bring, and nothing for what is not one.
#include <gtest/gtest.h>

#include "kits/QStringPrinter.h"
#include "ui/widgets/DataPicture.h"

namespace {

// The limit counts decoded bytes and includes its own value: the four bytes 00 01 02 03 pass with
// a most of 4 and are refused with 3, though their address is far longer. Scheme and base64 mark
// are matched in either case.
TEST(DataPictureTest, BytesComeAsWrittenWithinTheMost) {
    const struct {
        const char* address;
        qint64 most;
        // No value means refused: too long, bad base64, no comma, or another scheme.
        std::optional<QByteArray> bytes;
    } cases[] = {
        {"data:image/png;base64,AAECAw==", 4, QByteArray("\x00\x01\x02\x03", 4)},
        {"DATA:image/png;BASE64,AAECAw==", 4, QByteArray("\x00\x01\x02\x03", 4)},
        {"data:image/svg+xml,%3Csvg%3E", 5, QByteArray("<svg>")},
        {"data:image/png;base64,AAECAw==", 3, std::nullopt},
        {"data:image/svg+xml,%3Csvg%3E", 4, std::nullopt},
        {"data:image/png;base64,not*base64", 100, std::nullopt},
        {"data:image/png;base64", 100, std::nullopt},
        {"https://127.0.0.1/a.png", 100, std::nullopt},
    };
    for (const auto& c : cases) {
        const QUrl address(QString::fromLatin1(c.address));
        EXPECT_EQ(ui::dataPictureBytes(address, c.most), c.bytes) << c.address;
    }
    // A data: address that names no media type still counts.
    EXPECT_TRUE(ui::isDataPicture(QUrl("data:,x")));
    EXPECT_FALSE(ui::isDataPicture(QUrl("picture.png")));
}

}  // namespace
