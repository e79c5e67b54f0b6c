#include "ui/widgets/PageResources.h"

#include <QImage>
#include <QPixmap>
#include <QTextBlock>
#include <QTextDocument>

#include "platform/AppLog.h"
#include "ui/widgets/HelpPageFetch.h"
#include "ui/widgets/PageAddress.h"
#include "ui/widgets/PagePicture.h"

namespace ui {
namespace {

QString notShownLine(int type, const QString& problem, const QUrl& url) {
    const QString what =
        type == QTextDocument::ImageResource ? QStringLiteral("Picture") : QStringLiteral("Style sheet");
    return what + QStringLiteral(" not shown: ") + problem + QStringLiteral(" (") + url.toString() +
           QStringLiteral(")");
}

// Decodes the picture where it was fetched, off the thread that lays out.
HelpPageFetch::WorkerStep pictureDecoder(std::shared_ptr<PictureAllowance> allowance, int largestWidth) {
    return [allowance = std::move(allowance), largestWidth](HelpPageResult& result) {
        DecodedPicture decoded = decodePicture(result.bytes, *allowance, largestWidth);
        result.picture = std::move(decoded.picture);
        result.problem = decoded.problem;
        result.bytes.clear();
    };
}

}  // namespace

PageResources::PageResources(QObject* parent)
    : QObject(parent), allowance_(std::make_shared<PictureAllowance>()) {
    limitPictureDecoding();
}

PageResources::~PageResources() = default;

void PageResources::reset(const QUrl& base, const QUrl& site) {
    fetches_.clear();
    pending_.clear();
    known_.clear();
    allowance_ = std::make_shared<PictureAllowance>();
    base_ = base;
    site_ = site;
}

QVariant PageResources::lookup(int type, const QUrl& name) {
    if (type != QTextDocument::ImageResource && type != QTextDocument::StyleSheetResource) return {};
    const QUrl url = resourceAddress(name, base_, site_);
    if (url.isEmpty()) return {};
    const auto known = known_.constFind(url);
    if (known != known_.constEnd()) return known.value();
    fetch(type, url);
    return {};
}

void PageResources::askForPictures(const QTextDocument& document) {
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto piece = block.begin(); !piece.atEnd(); ++piece) {
            const QTextCharFormat format = piece.fragment().charFormat();
            if (format.isImageFormat())
                lookup(QTextDocument::ImageResource, QUrl(format.toImageFormat().name()));
        }
    }
}

void PageResources::fetch(int type, const QUrl& url) {
    if (pending_.contains(url)) return;
    if (known_.size() + pending_.size() >= kLargestResourceCount) return;
    pending_.insert(url);
    HelpPageFetch::WorkerStep step;
    if (type == QTextDocument::ImageResource) step = pictureDecoder(allowance_, largestPictureWidth_);
    fetches_.push_back(
        HelpPageFetch(url, caFile_)
            .startInBackground(
                this, [this, type, url](const HelpPageResult& result) { arrived(type, url, result); },
                std::move(step)));
}

void PageResources::arrived(int type, const QUrl& url, const HelpPageResult& result) {
    if (!pending_.remove(url)) return;  // of a page no longer shown
    if (!result.problem.isEmpty()) platform::AppLog::app(notShownLine(type, result.problem, url));
    QVariant value;
    if (result.shown()) {
        if (type != QTextDocument::ImageResource) {
            value = result.page;
        } else if (!result.picture.isNull()) {
            // Drawn from a pixmap as it is: a picture given as an image
            // would be converted again at every use.
            value = QPixmap::fromImage(result.picture);
        }
    }
    known_.insert(url, value);
    if (pending_.isEmpty()) {
        emit allArrived();
    } else {
        emit resourceArrived();
    }
}

}  // namespace ui
