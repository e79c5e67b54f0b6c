#include "ui/widgets/PageResources.h"

#include <QImage>
#include <QPixmap>
#include <QTextBlock>
#include <QTextDocument>

#include "platform/AppLog.h"
#include "platform/BackgroundResult.h"
#include "ui/widgets/DataPicture.h"
#include "ui/widgets/HelpPageFetch.h"
#include "ui/widgets/PageAddress.h"
#include "ui/widgets/PagePicture.h"

namespace ui {
namespace {

// Decodes the picture where it was fetched, off the thread that lays out;
// an abandoned fetch stops decoding soon.
HelpPageFetch::WorkerStep pictureDecoder(std::shared_ptr<PictureAllowance> allowance, int largestWidth) {
    return [allowance = std::move(allowance), largestWidth](
               HelpPageResult& result, const platform::BackgroundWork::CancelFlag& cancelled) {
        DecodedPicture decoded =
            decodePicture(result.bytes, *allowance, largestWidth, DecodeStop{&cancelled});
        result.picture = std::move(decoded.picture);
        result.pictureSize = decoded.size;
        result.problem = decoded.problem;
        result.bytes.clear();
    };
}

// A picture the page carries itself: its bytes, as a fetch would bring them.
HelpPageResult dataPicture(const QUrl& address) {
    HelpPageResult result;
    const std::optional<QByteArray> bytes = dataPictureBytes(address, HelpPageFetch::kLargestPictureBytes);
    if (!bytes) return result;
    result.status = 200;
    result.bytes = *bytes;
    return result;
}

}  // namespace

PageResources::PageResources(QObject* parent)
    : QObject(parent),
      allowance_(std::make_shared<PictureAllowance>()),
      door_(std::make_shared<platform::ResultDoor>(this)) {}

PageResources::~PageResources() { abandonAll(); }

void PageResources::reset(const QUrl& base, const QUrl& site) {
    abandonAll();
    door_ = std::make_shared<platform::ResultDoor>(this);
    pending_.clear();
    waiting_.clear();
    running_ = 0;
    known_.clear();
    sizes_.clear();
    addressByName_.clear();
    notShown_ = 0;
    notShownTold_ = 0;
    allowance_ = std::make_shared<PictureAllowance>();
    base_ = base;
    site_ = site;
}

// Nothing of the page reaches this object afterwards, and nothing waits.
void PageResources::abandonAll() {
    door_->close();
    for (platform::BackgroundWork::Handle& fetch : fetches_) fetch.abandon();
    fetches_.clear();
}

QVariant PageResources::lookup(int type, const QUrl& name) {
    // Style sheets are the page reader's (PageSheets), read before the page
    // is shown.
    if (type != QTextDocument::ImageResource) return {};
    return knownOrFetched(addressOf(name));
}

QVariant PageResources::picture(const QString& name) {
    auto address = addressByName_.constFind(name);
    if (address == addressByName_.constEnd()) address = addressByName_.insert(name, addressOf(QUrl(name)));
    return knownOrFetched(address.value());
}

QVariant PageResources::knownOrFetched(const QUrl& url) {
    if (url.isEmpty()) return {};
    const auto known = known_.constFind(url);
    if (known != known_.constEnd()) return known.value();
    fetch(url);
    return {};
}

QUrl PageResources::addressOf(const QUrl& name) const {
    if (isDataPicture(name)) return name;
    return resourceAddress(name, base_, site_);
}

void PageResources::fetch(const QUrl& url) {
    if (pending_.contains(url)) return;
    pending_.insert(url);
    waiting_.push_back(url);
    startWaiting();
}

void PageResources::startWaiting() {
    while (running_ < kMostAtOnce && !waiting_.empty()) {
        start(waiting_.front());
        waiting_.pop_front();
    }
}

void PageResources::start(const QUrl& url) {
    ++running_;
    auto arrival = [this, url](const HelpPageResult& result) { received(url, result); };
    HelpPageFetch::WorkerStep decode = pictureDecoder(allowance_, largestPictureWidth_);
    if (!isDataPicture(url)) {
        fetches_.push_back(HelpPageFetch(url, caFile_, HelpPageFetch::Content::Picture)
                               .startInBackground(door_, std::move(arrival), std::move(decode)));
        return;
    }
    fetches_.push_back(platform::startForDoor(
        QStringLiteral("page resource"), door_,
        [url, decode = std::move(decode)](const platform::BackgroundWork::CancelFlag& cancelled) {
            HelpPageResult result = dataPicture(url);
            if (result.shown() && !cancelled) decode(result, cancelled);
            return result;
        },
        std::move(arrival)));
}

void PageResources::received(const QUrl& url, const HelpPageResult& result) {
    --running_;
    pending_.remove(url);
    if (!result.problem.isEmpty()) {
        platform::AppLog::app(notShownLine(QStringLiteral("Picture"), result.problem, url));
        ++notShown_;
    }
    QVariant value;
    // Drawn from a pixmap as it is: a picture given as an image would be
    // converted again at every use. The pixmap shares the picture's pixels,
    // already in the form it draws, so they are given back to the process
    // once the last copy of it (in the page's lay-out too) is gone.
    if (result.shown() && !result.picture.isNull())
        value = QPixmap::fromImage(result.picture, Qt::NoFormatConversion);
    known_.insert(url, value);
    if (result.pictureSize.isValid()) sizes_.insert(url, result.pictureSize);
    startWaiting();
    emit arrived(url);
    if (!pending_.isEmpty()) return;
    if (notShown_ > notShownTold_)
        platform::AppLog::app(QStringLiteral("Page pictures not shown: %1 of %2, each said above (%3)")
                                  .arg(notShown_)
                                  .arg(known_.size())
                                  .arg(base_.toString()));
    notShownTold_ = notShown_;
    emit allArrived();
}

}  // namespace ui
