#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <functional>

namespace ui {

struct PngRowsDecoded {
    // Null when not decoded.
    QImage picture;
    // Why not, for the log; "" when decoded or stopped.
    QString problem;
};

// Decodes the PNG in `bytes` a row at a time straight down to `wanted`
// (premultiplied ARGB), each pixel the average of those it stands for, so
// that the picture is never held at its full size: Qt's PNG reader does so
// only for eight-bit colour, and reads a picture of a palette, of grey or
// of sixteen bits whole before scaling it. `keepGoing` is asked every few
// rows and stops the decode when it says no. Of an interlaced PNG, whose
// rows come in seven passes over the whole picture, the odd rows (the last
// pass) are what is averaged.
PngRowsDecoded decodePngRows(const QByteArray& bytes, const QSize& wanted,
                             const std::function<bool()>& keepGoing);

// Whether `bytes` start as a PNG does.
bool isPng(const QByteArray& bytes);

}  // namespace ui
