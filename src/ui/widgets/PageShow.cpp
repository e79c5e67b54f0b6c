#include "ui/widgets/PageShow.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QFontInfo>
#include <QResizeEvent>
#include <QStyle>
#include <QTextBlock>
#include <QTextEdit>
#include <algorithm>

#include "platform/AppLog.h"
#include "platform/BackgroundResult.h"
#include "platform/ThreadCpuTime.h"
#include "ui/widgets/PageDocument.h"
#include "ui/widgets/PageReaderClient.h"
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

// The names of the document's pictures, each once, and of those among them
// that give no size of their own, whose arrival changes the lay-out.
struct Pictures {
    QList<QUrl> all;
    QSet<QUrl> unsized;
};

Pictures picturesOf(const QTextDocument& document) {
    Pictures pictures;
    QSet<QUrl> seen;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto piece = block.begin(); !piece.atEnd(); ++piece) {
            const QTextCharFormat format = piece.fragment().charFormat();
            if (!format.isImageFormat()) continue;
            const QTextImageFormat image = format.toImageFormat();
            const QUrl name(image.name());
            if (!seen.contains(name)) {
                seen.insert(name);
                pictures.all << name;
            }
            if (!image.hasProperty(QTextFormat::ImageWidth) || !image.hasProperty(QTextFormat::ImageHeight))
                pictures.unsized.insert(name);
        }
    }
    return pictures;
}

}  // namespace

PageShow::PageShow(QTextEdit& view, PageResources& resources)
    : QObject(&view), view_(view), viewport_(view.viewport()), resources_(resources) {
    relayoutTimer_.setSingleShot(true);
    connect(&relayoutTimer_, &QTimer::timeout, this, &PageShow::relayOut);
    connect(&resources_, &PageResources::arrived, this, &PageShow::pictureArrived);
    connect(&resources_, &PageResources::allArrived, this, [this] {
        relayoutTimer_.stop();
        if (relayoutWanted_) relayOut();
    });
    viewport_->installEventFilter(this);
    // Set while there is nothing to lay out: from here on, only the mode
    // changes, and each change lays the page out once.
    view_.setLineWrapColumnOrWidth(kNarrowestLayout);
    keepNarrowestLayout();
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
            return readInReader(request, cancelled);
        },
        [this, base, site](const ReadPage& read) { present(read, base, site); });
}

TrialView PageShow::trialView() const {
    QFont font = view_.document()->defaultFont();
    // In pixels: the reader's screen may count points otherwise.
    if (font.pixelSize() <= 0) font.setPixelSize(QFontInfo(font).pixelSize());
    return TrialView{view_.size(), view_.style()->name(), font, kNarrowestLayout};
}

void PageShow::present(const ReadPage& read, const QUrl& base, const QUrl& site) {
    const qint64 start = platform::threadCpuNs();
    awaiting_ = false;
    relayoutTimer_.stop();
    relayoutWanted_ = false;
    // The page on show is let go of before the new base is set, so it is
    // not laid out again, its pictures asked for anew, under the new one.
    auto& document = static_cast<PageDocument&>(*view_.document());
    document.clear();
    resources_.reset(base, site);
    resources_.setViewerWidth(view_.width());
    document.setBaseUrl(base);
    document.setShownHtml(read.document);
    view_.setHtml(read.document);
    layOutWhole();
    const Pictures pictures = picturesOf(document);
    unsized_.clear();
    for (const QUrl& name : pictures.unsized) unsized_.insert(resources_.addressOf(name));
    for (const QUrl& name : pictures.all) resources_.lookup(QTextDocument::ImageResource, name);
    newWindowLinks_ = read.newWindowLinks;
    for (const QString& line : read.logLines) platform::AppLog::app(line);
    logOneLine(QStringLiteral("Page simplified: "), read.simplified, base);
    logOneLine(QStringLiteral("Page cut to keep it quick to lay out: "), read.notes, base);
    lastLayoutNs_ = platform::threadCpuNs() - start;
    spentNs_ = lastLayoutNs_;
    allowanceNs_ = qint64(kAllowanceInBudgets * double(read.budgetNs));
    emit shown();
}

void PageShow::pictureArrived(const QUrl& url) {
    // A picture whose size the page gives, or a background, takes its place
    // as it is drawn: nothing moves.
    if (!unsized_.contains(url)) {
        view_.viewport()->update();
        return;
    }
    relayoutWanted_ = true;
    if (relayoutTimer_.isActive() || spentNs_ + lastLayoutNs_ > allowanceNs_) return;
    const qint64 waitMs = kWaitsPerLayout * lastLayoutNs_ / 1000000;
    relayoutTimer_.start(static_cast<int>(std::clamp<qint64>(waitMs, kFewestRelayoutMs, kMostRelayoutMs)));
}

void PageShow::relayOut() {
    // Past the page's allowance its pictures keep the size they were laid
    // out at; the log says so once.
    if (spentNs_ + lastLayoutNs_ > allowanceNs_) {
        if (relayoutWanted_)
            platform::AppLog::app(
                QStringLiteral("Page pictures not laid out at their size: the page has taken its time (") +
                view_.document()->baseUrl().toString() + QStringLiteral(")"));
        relayoutWanted_ = false;
        return;
    }
    const qint64 start = platform::threadCpuNs();
    relayoutWanted_ = false;
    // Only the lay-out is done again: the page is not read anew.
    QTextDocument& document = *view_.document();
    document.markContentsDirty(0, document.characterCount());
    layOutWhole();
    lastLayoutNs_ = platform::threadCpuNs() - start;
    spentNs_ += lastLayoutNs_;
    emit resourcesShown();
}

// The viewer lays out what it shows at once and the rest in steps from its
// event loop: the whole page is laid out here, so that what it took is
// known before anything more is laid out, as the trial knew it.
void PageShow::layOutWhole() { (void)view_.document()->documentLayout()->documentSize(); }

// A viewer made wider than the narrowest lays its page out at its width
// again; the resize, which would lay it out once more, is then done with.
bool PageShow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == viewport_ && event->type() == QEvent::Resize)
        return keepNarrowestLayout() == QTextEdit::WidgetWidth;
    return QObject::eventFilter(watched, event);
}

std::optional<QTextEdit::LineWrapMode> PageShow::keepNarrowestLayout() {
    const bool narrow = view_.viewport()->width() < kNarrowestLayout;
    const auto wanted = narrow ? QTextEdit::FixedPixelWidth : QTextEdit::WidgetWidth;
    if (view_.lineWrapMode() == wanted) return std::nullopt;
    view_.setLineWrapMode(wanted);
    return wanted;
}

}  // namespace ui
