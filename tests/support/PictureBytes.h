#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QSize>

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
