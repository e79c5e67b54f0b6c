#pragma once

#include <QByteArray>
#include <QUrl>
#include <optional>

namespace ui {

// Whether `name` is a picture written into the page itself
// ("data:[type][;base64],…"), which is never fetched.
bool isDataPicture(const QUrl& name);

// The bytes a data: address carries, decoded (base64 or percent-encoded);
// none when it is not one, or when they would be more than `mostBytes`.
std::optional<QByteArray> dataPictureBytes(const QUrl& address, qint64 mostBytes);

}  // namespace ui
