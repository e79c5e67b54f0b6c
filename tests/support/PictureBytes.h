#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QSize>
#include <algorithm>
#include <functional>
#include <initializer_list>
#include <utility>
#include <vector>

namespace testing_support {

// A picture of one colour as a PNG: a few hundred kilobytes at most on
// the wire, however many pixels it decodes to.
inline QByteArray filledPng(QSize size, QImage::Format format, QColor colour) {
    QImage picture(size, format);
    picture.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return bytes;
}

inline QByteArray solidPng(QSize size, QColor colour = Qt::blue) {
    return filledPng(size, QImage::Format_RGB32, colour);
}

// A screenshot-like PNG of `size` whose first rows are noise enough to take
// it past `bytes` on the wire (noise does not compress: three bytes a
// pixel), the rest plain.
inline QByteArray noisyPng(QSize size, qsizetype bytes) {
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(Qt::white);
    const int noisyRows = std::min(size.height(), int(bytes / (3 * qsizetype(size.width()))) + 1);
    quint32 noise = 2463534242u;
    for (int y = 0; y < noisyRows; ++y) {
        auto* line = reinterpret_cast<quint32*>(picture.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            noise ^= noise << 13;
            noise ^= noise >> 17;
            noise ^= noise << 5;
            line[x] = 0xff000000u | (noise & 0xffffffu);
        }
    }
    QByteArray encoded;
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return encoded;
}

}  // namespace testing_support

namespace testing_support {

// A GIF whose screen is side x side around a frame of one pixel.
inline QByteArray screenGif(quint16 side) {
    QByteArray gif("GIF89a");
    gif += char(side & 0xff);
    gif += char(side >> 8);
    gif += char(side & 0xff);
    gif += char(side >> 8);
    gif += QByteArray("\x80\x00\x00\x00\x00\x00\xff\xff\xff", 9);
    gif += QByteArray(",\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00;", 17);
    return gif;
}

// An icon whose directory says one pixel, around a PNG of `inner` pixels.
inline QByteArray lyingIcon(QSize inner) {
    const QByteArray png = solidPng(inner);
    QByteArray icon("\x00\x00\x01\x00\x01\x00", 6);
    icon += QByteArray("\x01\x01\x00\x00\x01\x00\x20\x00", 8);
    const quint32 length = quint32(png.size());
    const quint32 offset = 22;
    for (quint32 value : {length, offset})
        for (int shift = 0; shift < 32; shift += 8) icon += char((value >> shift) & 0xff);
    return icon + png;
}

// A PNG chunk of `type` holding `data`, with its checksum.
inline QByteArray pngChunk(const QByteArray& type, const QByteArray& data) {
    QByteArray chunk;
    const quint32 length = quint32(data.size());
    for (int shift = 24; shift >= 0; shift -= 8) chunk += char((length >> shift) & 0xff);
    const QByteArray body = type + data;
    quint32 crc = 0xffffffffu;
    for (const char byte : body) {
        crc ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    crc ^= 0xffffffffu;
    chunk += body;
    for (int shift = 24; shift >= 0; shift -= 8) chunk += char((crc >> shift) & 0xff);
    return chunk;
}

// A PNG of nothing but its header, which says `size`: what a decoder knows
// before it decodes a pixel.
inline QByteArray headerOnlyPng(QSize size) {
    QByteArray header;
    for (const int side : {size.width(), size.height()})
        for (int shift = 24; shift >= 0; shift -= 8) header += char((quint32(side) >> shift) & 0xff);
    header += QByteArray("\x08\0\0\0\0", 5);  // 8 bits of grey, no interlace
    // The decoder reads the header up to the first data chunk: one of no pixels.
    const QByteArray noPixels("\x78\x9c\x03\x00\x00\x00\x00\x01", 8);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) + pngChunk("IDAT", noPixels) +
           pngChunk("IEND", {});
}

// A PNG of one pixel carrying compressed text chunks, each of which
// inflates to just under the 8 MB the PNG decoder allows a chunk, up to
// about `bytes` on the wire.
inline QByteArray pngWithTextChunks(qsizetype bytes) {
    const QByteArray plain = solidPng(QSize(1, 1));
    // zlib stream of 7.9 million 'a's, made once.
    static const QByteArray inflated = qCompress(QByteArray(7'900'000, 'a'), 9).mid(4);
    QByteArray chunks;
    for (int i = 0; chunks.size() < bytes; ++i)
        chunks +=
            pngChunk("zTXt", QByteArray("k") + QByteArray::number(i) + QByteArray("\0\0", 2) + inflated);
    // After the 33-byte header: signature and IHDR.
    return plain.left(33) + chunks + plain.mid(33);
}

}  // namespace testing_support

namespace testing_support {

// A half-transparent PNG of one colour.
inline QByteArray translucentPng(QSize size) {
    return filledPng(size, QImage::Format_ARGB32, QColor(0, 0, 255, 128));
}

}  // namespace testing_support

namespace testing_support {

// A grey progressive JPEG of side x side pixels with `scans` scans that each
// skip every block in a few bytes: small on the wire, while the decoder
// walks every block of the picture once per scan (seconds to minutes).
inline QByteArray manyScanJpeg(int side, int scans) {
    const auto marker = [](quint8 code, const QByteArray& body) {
        const int length = int(body.size()) + 2;
        return QByteArray("\xff", 1) + char(code) + char(length >> 8) + char(length & 0xff) + body;
    };
    const auto bytes = [](std::initializer_list<int> values) {
        QByteArray out;
        for (const int value : values) out += char(value);
        return out;
    };
    // Huffman data, one bit at a time; a 0xFF byte is followed by 0x00.
    const auto entropy = [](const std::vector<std::pair<quint32, int>>& codes) {
        QByteArray out;
        quint32 byte = 0;
        int used = 0;
        const auto put = [&](quint32 value, int bits) {
            for (int bit = bits - 1; bit >= 0; --bit) {
                byte = (byte << 1) | ((value >> bit) & 1u);
                if (++used < 8) continue;
                out += char(byte);
                if (byte == 0xff) out += char(0);
                byte = 0;
                used = 0;
            }
        };
        for (const auto& [value, bits] : codes) put(value, bits);
        if (used > 0) put(0xff, 8 - used);  // padded with ones
        return out;
    };
    const int blocks = ((side + 7) / 8) * ((side + 7) / 8);
    QByteArray jpeg("\xff\xd8", 2);
    jpeg += marker(0xdb, QByteArray(1, 0) + QByteArray(64, 1));
    jpeg += marker(0xc2, bytes({8, side >> 8, side & 0xff, side >> 8, side & 0xff, 1, 1, 0x11, 0}));
    // DC table: one code "0" for a difference of nothing; AC table: one code
    // "0" for a run of 2^14 and more empty blocks (14 bits follow).
    jpeg += marker(0xc4, bytes({0x00, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00}));
    jpeg += marker(0xc4, bytes({0x10, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xe0}));
    jpeg += marker(0xda, bytes({1, 1, 0x00, 0, 0, 0}));
    jpeg += entropy(std::vector<std::pair<quint32, int>>(size_t(blocks), {0u, 1}));
    std::vector<std::pair<quint32, int>> runs;
    for (int left = blocks; left > 0;) {
        const int run = std::min(left, 32767);
        runs.push_back({0u, 1});
        runs.push_back({quint32(std::max(run, 16384) - 16384), 14});
        left -= std::max(run, 16384);
    }
    const QByteArray emptyScan = marker(0xda, bytes({1, 1, 0x00, 1, 63, 0})) + entropy(runs);
    for (int scan = 0; scan < scans; ++scan) jpeg += emptyScan;
    return jpeg + QByteArray("\xff\xd9", 2);
}

}  // namespace testing_support

namespace testing_support {

// A black PNG of one bit a pixel: a few kilobytes on the wire (2000 x 8000
// pixels in 2 KB) for a picture of four bytes a pixel once decoded, which
// the decoder inflates and converts fast.
inline QByteArray oneBitPng(QSize size) {
    QByteArray header;
    for (const int side : {size.width(), size.height()})
        for (int shift = 24; shift >= 0; shift -= 8) header += char((side >> shift) & 0xff);
    header += QByteArray("\x01\x00\x00\x00\x00", 5);  // one bit, grey, no interlace
    // Each row: filter byte "none", then its pixels.
    const qsizetype row = 1 + (size.width() + 7) / 8;
    const QByteArray pixels(row * size.height(), '\0');
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) +
           pngChunk("IDAT", qCompress(pixels, 9).mid(4)) + pngChunk("IEND", QByteArray());
}

}  // namespace testing_support

namespace testing_support {

// A PNG of eight-bit palette entries (`colours`, their alpha kept), the
// entry of each pixel given by `entryAt(x, y)`, its rows sent in the seven
// interlaced passes (Adam7) a browser shows coarse to fine.
inline QByteArray interlacedPalettePng(QSize size, const std::vector<QRgb>& colours,
                                       const std::function<uchar(int x, int y)>& entryAt) {
    QByteArray header;
    for (const int side : {size.width(), size.height()})
        for (int shift = 24; shift >= 0; shift -= 8) header += char((side >> shift) & 0xff);
    header += QByteArray("\x08\x03\x00\x00\x01", 5);  // eight bits, palette, interlaced
    QByteArray palette;
    QByteArray alphas;
    for (const QRgb colour : colours) {
        palette += char(qRed(colour));
        palette += char(qGreen(colour));
        palette += char(qBlue(colour));
        alphas += char(qAlpha(colour));
    }
    // Each pass: where its first pixel is, and its steps across and down.
    constexpr int kPasses[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                   {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    QByteArray pixels;
    for (const auto& pass : kPasses) {
        if (pass[0] >= size.width()) continue;  // a pass of no columns has no rows either
        for (int y = pass[1]; y < size.height(); y += pass[3]) {
            pixels += '\0';  // filter "none"
            for (int x = pass[0]; x < size.width(); x += pass[2]) pixels += char(entryAt(x, y));
        }
    }
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) + pngChunk("PLTE", palette) +
           pngChunk("tRNS", alphas) + pngChunk("IDAT", qCompress(pixels, 9).mid(4)) + pngChunk("IEND", {});
}

}  // namespace testing_support
