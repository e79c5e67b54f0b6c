#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <memory>

#include "platform/BackgroundWork.h"
#include "ui/widgets/PictureBox.h"

namespace ui {

// Reads the sizes of a page's pictures from their headers, so that each
// picture's box is known before the page is weighed. The pictures are
// fetched together (ResourceBatch) by the page fetch's rules, on a thread
// of their own from the moment this is made, while the page's sheets are
// read, and waited for as long as the sheets are. A picture whose header
// did not come by then, or says no size, keeps the box its page gives it.
class PictureHeaders {
public:
    // What all the pictures of a page may bring to be read, as they may
    // take when shown.
    static constexpr qint64 kMostBytes = 64LL * 1024 * 1024;

    // `names` as the page writes them; `resolve` gives the address fetched
    // for a name, or an empty one when none is allowed. `cancelled` must
    // outlive this.
    PictureHeaders(const QStringList& names, const std::function<QUrl(const QUrl&)>& resolve,
                   const QString& caFile, const platform::BackgroundWork::CancelFlag& cancelled);
    ~PictureHeaders();
    PictureHeaders(const PictureHeaders&) = delete;
    PictureHeaders& operator=(const PictureHeaders&) = delete;

    // Waits for the reading to end, then gives what was read, by name.
    PictureSizes sizes();

private:
    struct Reading;
    std::shared_ptr<Reading> reading_;
    platform::BackgroundWork::Handle work_;
};

}  // namespace ui
