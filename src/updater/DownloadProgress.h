#pragma once

#include <QtGlobal>

namespace Tarn {

// A download's progress as the update window's bar shows it: a total above
// 1000 is divided down to between 1000 and 1999, and the bytes received with
// it, in whole numbers. A total of 1000 or less is used as it comes; a
// negative one means the server gave no length.
struct ProgressScale {
    qint64 maximum = 0;
    qint64 value = 0;
};

ProgressScale ScaleProgress(qint64 bytesReceived, qint64 totalBytes);

}  // namespace Tarn
