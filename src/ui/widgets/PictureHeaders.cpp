/*
 * Fetches a page's pictures in background work started by the constructor and keeps only the sizes
 * their headers give. The names and addresses are settled before the work starts; the work then
 * fills in the sizes, which sizes() hands out once it has ended.
 */
#include "ui/widgets/PictureHeaders.h"

#include <QList>

#include "ui/widgets/PagePicture.h"
#include "ui/widgets/PageSheets.h"
#include "ui/widgets/ResourceBatch.h"

namespace ui {
namespace {

// The header is read where the picture arrived; only its size is kept.
void keepHeaderSize(HelpPageResult& result, const platform::BackgroundWork::CancelFlag&) {
    const QSize size = headerSize(result.bytes);
    // Emptied here so that the batch does not hold every picture's bytes until the last one is in.
    result.bytes.clear();
    result.pictureSize = size;
}

}  // namespace

// Names and addresses run in parallel: the result at place 2 belongs to name 2. No lock guards the
// sizes, so they are read only after waiting for the work.
struct PictureHeaders::Reading {
    QStringList names;
    QList<QUrl> addresses;
    PictureSizes sizes;
};

PictureHeaders::PictureHeaders(const QStringList& names, const std::function<QUrl(const QUrl&)>& resolve,
                               const QString& caFile, const platform::BackgroundWork::CancelFlag& cancelled)
    : reading_(std::make_shared<Reading>()) {
    for (const QString& name : names) {
        const QUrl address = resolve(QUrl(name));
        if (address.isEmpty()) continue;
        reading_->names << name;
        reading_->addresses << address;
    }
    if (reading_->addresses.isEmpty()) return;
    // Counted from construction, so a late start of the work shortens the fetch, not the page's
    // wait.
    const auto deadline = std::chrono::steady_clock::now() + PageSheets::kLongestWait;
    work_ = platform::BackgroundWork::owner().start(
        QStringLiteral("picture headers"),
        [reading = reading_, caFile, deadline, &cancelled](const platform::BackgroundWork::CancelFlag&) {
            // The reading's flag ends the wait; this work is always waited for.
            const ResourceBatch::Results results = ResourceBatch::fetch(
                reading->addresses, caFile, deadline, cancelled, keepHeaderSize, kMostBytes);
            for (size_t place = 0; place < results.size(); ++place) {
                const auto& result = results[place];
                if (result && result->shown() && result->pictureSize.isValid())
                    reading->sizes.insert(reading->names.at(qsizetype(place)), result->pictureSize);
            }
        });
}

// The work holds a reference to the caller's cancel flag, so it must end before this does.
PictureHeaders::~PictureHeaders() { work_.wait(); }

PictureSizes PictureHeaders::sizes() {
    work_.wait();
    return reading_->sizes;
}

}  // namespace ui
