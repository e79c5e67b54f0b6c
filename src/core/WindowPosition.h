#pragma once

#include <QString>
#include <cstdint>

namespace core {

// A saved window geometry: left, top, width, height and a fifth number
// whose meaning belongs to the window.
struct WindowRect {
    qint64 left = 0;
    qint64 top = 0;
    qint64 width = 0;
    qint64 height = 0;
    qint64 fifth = 0;
};

// "left,top,width,height,fifth" in decimal.
QString formatWindowPos(const WindowRect& geometry);

// Restores the fields the text gives into geometry; fields it does not give
// keep their values. An empty text, or one of fewer than four fields (a
// hand-edited file), changes nothing. A field is read as a decimal number
// cut toward zero; a field that does not start with a number reads 0.
void parseWindowPos(const QString& text, WindowRect& geometry);

// The number at the start of a text, cut toward zero; 0 when there is none.
qint64 leadingInteger(const QString& text);

}  // namespace core
