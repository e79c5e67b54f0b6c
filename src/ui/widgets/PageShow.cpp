#include "ui/widgets/PageShow.h"

#include <QScrollBar>
#include <QTextEdit>
#include <algorithm>

#include "platform/AppLog.h"
#include "platform/BackgroundResult.h"
#include "platform/ThreadCpuTime.h"
#include "ui/widgets/PageDocument.h"
#include "ui/widgets/PageReading.h"
#include "ui/widgets/PageResources.h"

namespace ui {
namespace {

// Pictures that arrive close together are laid out together: the wait is
// a few times what the last lay-out took, so lay-outs take a fraction of
// the main thread however fast pictures come.
constexpr int kFewestRelayoutMs = 50;
constexpr int kMostRelayoutMs = 1000;
constexpr int kWaitsPerLayout = 4;

// What the reader did to a page, said in one line, when it did anything.
void logOneLine(const QString& heading, const QStringList& what, const QUrl& page) {
    if (what.isEmpty()) return;
    platform::AppLog::app(heading + what.join(QStringLiteral("; ")) + QStringLiteral(" (") + page.toString() +
                          QStringLiteral(")"));
}

}  // namespace

PageShow::PageShow(QTextEdit& view, PageResources& resources)
    : QObject(&view), view_(view), resources_(resources) {
    relayoutTimer_.setSingleShot(true);
    connect(&relayoutTimer_, &QTimer::timeout, this, &PageShow::relayOut);
    connect(&resources_, &PageResources::arrived, this, &PageShow::pictureArrived);
    connect(&resources_, &PageResources::allArrived, this, [this] {
        relayoutTimer_.stop();
        relayOut();
    });
}

PageShow::~PageShow() { letGoOfReading(); }

void PageShow::letGoOfReading() {
    if (door_) door_->close();
    reading_.abandon();
}

void PageShow::show(const QString& html, const QUrl& base, const QUrl& site, const ReaderLimits& limits) {
    letGoOfReading();
    door_ = std::make_shared<platform::ResultDoor>(this);
    awaiting_ = true;
    PageRequest request{html, base, site, caFile_, trialView(), limits};
    reading_ = platform::startForDoor(
        QStringLiteral("page reader"), door_,
        [request = std::move(request)](const platform::BackgroundWork::CancelFlag& cancelled) {
            return readPage(request, cancelled);
        },
        [this, base, site](const ReadPage& read) { present(read, base, site); });
}

TrialView PageShow::trialView() const {
    TrialView view{view_.viewport()->width(), view_.viewport()->height(),
                   view_.verticalScrollBar()->sizeHint().width(), view_.document()->defaultFont()};
    // A viewer not yet shown has no viewport of its own size yet.
    if (!view_.isVisible()) {
        const int frame = 2 * view_.frameWidth();
        view.width = view_.width() - frame;
        view.height = view_.height() - frame;
    }
    return view;
}

void PageShow::present(const ReadPage& read, const QUrl& base, const QUrl& site) {
    const qint64 start = platform::threadCpuNs();
    awaiting_ = false;
    relayoutTimer_.stop();
    relayoutNs_ = 0;
    // The page on show is let go of before the new base is set, so it is
    // not laid out again, its pictures asked for anew, under the new one.
    auto& document = static_cast<PageDocument&>(*view_.document());
    document.clear();
    resources_.reset(base, site);
    resources_.setViewerWidth(view_.width());
    document.setBaseUrl(base);
    document.setShownHtml(read.document);
    view_.setHtml(read.document);
    resources_.askForPictures(document);
    newWindowLinks_ = read.newWindowLinks;
    for (const QString& line : read.logLines) platform::AppLog::app(line);
    logOneLine(QStringLiteral("Page simplified: "), read.simplified, base);
    logOneLine(QStringLiteral("Page cut to keep it quick to lay out: "), read.notes, base);
    lastLayoutNs_ = platform::threadCpuNs() - start;
    emit shown();
}

void PageShow::pictureArrived() {
    if (relayoutTimer_.isActive() || relayoutNs_ + lastLayoutNs_ > kMostRelayoutNs) return;
    const qint64 waitMs = kWaitsPerLayout * lastLayoutNs_ / 1000000;
    relayoutTimer_.start(static_cast<int>(std::clamp<qint64>(waitMs, kFewestRelayoutMs, kMostRelayoutMs)));
}

void PageShow::relayOut() {
    const qint64 start = platform::threadCpuNs();
    // Only the lay-out is done again: the page is not read anew.
    QTextDocument& document = *view_.document();
    document.markContentsDirty(0, document.characterCount());
    lastLayoutNs_ = platform::threadCpuNs() - start;
    relayoutNs_ += lastLayoutNs_;
    emit resourcesShown();
}

}  // namespace ui
