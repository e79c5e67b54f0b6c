#include "ui/widgets/PageShow.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QFontInfo>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSet>
#include <QStyle>
#include <QTextBlock>
#include <QTextEdit>

#include "platform/AppLog.h"
#include "platform/BackgroundResult.h"
#include "platform/ThreadCpuTime.h"
#include "ui/widgets/PageDocument.h"
#include "ui/widgets/PageReaderClient.h"
#include "ui/widgets/PageReading.h"
#include "ui/widgets/PageResources.h"
#include "ui/widgets/PictureDrawer.h"

namespace ui {
namespace {

// What the reader did to a page, said in one line, when it did anything.
void logOneLine(const QString& heading, const QStringList& what, const QUrl& page) {
    if (what.isEmpty()) return;
    platform::AppLog::app(heading + what.join(QStringLiteral("; ")) + QStringLiteral(" (") + page.toString() +
                          QStringLiteral(")"));
}

// Pictures that arrive close together are weighed with together: the first
// reading again waits this long for more, each later one twice as long as
// the last, up to the longest, so a page whose pictures trickle in for a
// minute is laid out again a handful of times, not once a picture.
constexpr int kFirstReweighMs = 400;
constexpr int kLongestReweighMs = 6400;
// Arrivals within this are drawn by one repaint, of where they are on
// screen; a repaint that costs more spaces the next by this many times its
// cost, so drawing arrivals takes at most a fortieth of the main thread.
// Once a page's repaints have cost the most they may in all, each waits
// twice as long as the last, up to the longest: a page whose pictures
// trickle in for minutes is then drawn a handful of times more, and the
// last of them as soon as they are all in.
constexpr qint64 kRepaintMs = 50;
constexpr qint64 kRepaintSpacing = 40;
constexpr qint64 kRepaintsBudgetNs = 125'000'000;
constexpr qint64 kLongestRepaintMs = 32000;
// What the main thread may spend on a page's pictures arriving: its
// repaints and its lay-outs again. A page is laid out again before its last
// picture has arrived only while that, and the last one after it, leave
// the pictures within this.
constexpr qint64 kPicturesBudgetNs = 500'000'000;

}  // namespace

PageShow::PageShow(QTextEdit& view, PageResources& resources)
    : QObject(&view), view_(view), viewport_(view.viewport()), resources_(resources) {
    // A picture takes the box the page was weighed with: it is only drawn.
    repaintTimer_.setSingleShot(true);
    repaintTimer_.setInterval(kRepaintMs);
    connect(&repaintTimer_, &QTimer::timeout, this, &PageShow::repaintArrivals);
    reweighTimer_.setSingleShot(true);
    connect(&reweighTimer_, &QTimer::timeout, this, &PageShow::reweigh);
    connect(&resources_, &PageResources::arrived, this, &PageShow::pictureArrived);
    connect(&resources_, &PageResources::allArrived, this, &PageShow::allPicturesArrived);
    viewport_->installEventFilter(this);
    // Owned by this, as a child.
    auto* drawer =
        new PictureDrawer([this](const QString& name) { return resources_.picture(name); },
                          [this](const QString& name) { return unsizedNames_.contains(name); }, this);
    view_.document()->documentLayout()->registerHandler(QTextFormat::ImageObject, drawer);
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
    // What arrives for the page on show from here on is not weighed again.
    unsizedByAddress_.clear();
    withAltByAddress_.clear();
    widthDependent_ = false;
    known_ = {};
    weighed_ = {};
    reweighTimer_.stop();
    reweighing_ = false;
    reweighs_ = 0;
    picturesCostNs_ = 0;
    repaintsCostNs_ = 0;
    repaintTimer_.setInterval(kRepaintMs);
    PageRequest request{html, base, site, caFile_, trialView(), limits};
    known_.textWidth = request.view.textWidth;
    weighed_.textWidth = request.view.textWidth;
    request_ = request;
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
    // Room is always left for the scroll bar, so a picture as wide as the
    // text never makes the page scroll sideways, and the scroll bar coming
    // or going never changes what a share of the width is.
    const int scrollBar = view_.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &view_);
    const int laidOut = std::max(kNarrowestLayout, view_.width() - 2 * view_.frameWidth());
    const int textWidth = laidOut - scrollBar - 2 * int(view_.document()->documentMargin());
    return TrialView{view_.size(), view_.style()->name(), font, kNarrowestLayout, std::max(1, textWidth)};
}

void PageShow::present(const ReadPage& read, const QUrl& base, const QUrl& site) {
    awaiting_ = false;
    const qint64 started = platform::threadCpuNs();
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
    // What laying the page out again will cost, until it has been.
    layoutNs_ = platform::threadCpuNs() - started;
    findPictures();
    resourcesRead_ = read.resources;
    // Pictures never fetched were known to be missing when it was read.
    known_.missing = weighed_.missing = resourcesRead_.missingPictures;
    widthDependent_ = read.widthDependent;
    unsizedByAddress_ = byAddress(read.unsizedPictures);
    unsizedNames_ = QSet<QString>(read.unsizedPictures.begin(), read.unsizedPictures.end());
    withAltByAddress_ = byAddress(read.picturesWithAlt);
    for (const QUrl& name : places_.names()) resources_.lookup(QTextDocument::ImageResource, name);
    newWindowLinks_ = read.newWindowLinks;
    for (const QString& line : read.logLines) platform::AppLog::app(line);
    logOneLine(QStringLiteral("Page simplified: "), read.simplified, base);
    cutsLogged_.clear();
    logCuts(read.notes);
    emit shown();
}

// `names` as the page gives them, by the address each is fetched from.
QHash<QUrl, QStringList> PageShow::byAddress(const QStringList& names) const {
    QHash<QUrl, QStringList> byAddress;
    for (const QString& name : names) {
        const QUrl address = resources_.addressOf(QUrl(name));
        if (!address.isEmpty()) byAddress[address] << name;
    }
    return byAddress;
}

void PageShow::findPictures() {
    places_.find(*view_.document(), [this](const QUrl& name) { return resources_.addressOf(name); });
    arrivals_.clear();
}

// Where the pictures that arrived are is asked only now: the member may
// have scrolled since. One off screen is drawn when scrolled to.
void PageShow::repaintArrivals() {
    const qint64 started = platform::threadCpuNs();
    QRegion arrived;
    for (const QUrl& address : std::as_const(arrivals_)) arrived += places_.onScreen(view_, address);
    arrivals_.clear();
    if (!arrived.isEmpty()) view_.viewport()->repaint(arrived);
    const qint64 cost = platform::threadCpuNs() - started;
    picturesCostNs_ += cost;
    repaintsCostNs_ += cost;
    const qint64 spaced = std::max(kRepaintMs, cost * kRepaintSpacing / 1'000'000);
    const qint64 doubled = std::min<qint64>(kLongestRepaintMs, 2 * repaintTimer_.interval());
    repaintTimer_.setInterval(int(repaintsCostNs_ > kRepaintsBudgetNs ? std::max(spaced, doubled) : spaced));
}

// Laying the page out again now, and once more when the last picture has
// arrived, keeps its pictures within their budget.
bool PageShow::mayLayOutBeforeTheLast() const { return picturesCostNs_ + 2 * layoutNs_ <= kPicturesBudgetNs; }

void PageShow::pictureArrived(const QUrl& address) {
    arrivals_.insert(address);
    if (!repaintTimer_.isActive()) repaintTimer_.start();
    const QSize size = resources_.pictureSize(address);
    if (size.isValid())
        for (const QString& name : unsizedByAddress_.value(address)) known_.sizes.insert(name, size);
    if (resources_.missing(address))
        for (const QString& name : withAltByAddress_.value(address))
            if (!known_.missing.contains(name)) known_.missing << name;
    if (reweighWanted() && mayLayOutBeforeTheLast()) scheduleReweigh();
}

void PageShow::allPicturesArrived() {
    if (repaintTimer_.isActive()) {
        repaintTimer_.stop();
        repaintArrivals();
    }
    if (reweighWanted() && !reweighing_) {
        reweighTimer_.stop();
        reweigh();
        return;
    }
    finishWhenSettled();
}

bool PageShow::reweighWanted() const {
    return known_.sizes != weighed_.sizes || known_.missing.size() != weighed_.missing.size() ||
           known_.textWidth != weighed_.textWidth;
}

bool PageShow::reweighPending() const { return reweighing_ || reweighTimer_.isActive(); }

void PageShow::scheduleReweigh() {
    if (reweighing_ || reweighTimer_.isActive()) return;
    reweighTimer_.start(std::min(kLongestReweighMs, kFirstReweighMs << std::min(reweighs_, 8)));
}

void PageShow::reweigh() {
    if (!reweighWanted()) return finishWhenSettled();
    reweighing_ = true;
    ReadingStart start{request_, resourcesRead_, 0, {}};
    start.page.view = trialView();
    start.resources->pictureSizes = known_.sizes;
    start.resources->missingPictures = known_.missing;
    // Said when the page was first read.
    start.resources->logLines.clear();
    reading_ = platform::startForDoor(
        QStringLiteral("page reader"), door_,
        [start = std::move(start)](const platform::BackgroundWork::CancelFlag& cancelled) {
            return readInReader(start, cancelled);
        },
        [this, weighed = known_](const ReadPage& read) { swapIn(read, weighed); });
}

// The page as weighed again takes the place of the one on show, where the
// member was reading it; a page that could not be read again stays as it
// is, its pictures drawn into the boxes they had.
void PageShow::swapIn(const ReadPage& read, const PicturesKnown& weighed) {
    const qint64 started = platform::threadCpuNs();
    reweighing_ = false;
    ++reweighs_;
    for (QString line : read.logLines) {
        // The page stays on show, as it was.
        if (read.notShown && line.startsWith(kPageNotShownLog))
            line.replace(0, kPageNotShownLog.size(),
                         QStringLiteral("Page not weighed again, kept as it was: "));
        platform::AppLog::app(line);
    }
    // What could not be weighed is not asked for again.
    weighed_ = read.notShown ? known_ : weighed;
    if (!read.notShown) {
        QScrollBar& across = *view_.horizontalScrollBar();
        QScrollBar& down = *view_.verticalScrollBar();
        const int left = across.value();
        const int top = down.value();
        static_cast<PageDocument&>(*view_.document()).setShownHtml(read.document);
        view_.setHtml(read.document);
        layOutWhole();
        findPictures();
        across.setValue(left);
        down.setValue(top);
        newWindowLinks_ = read.newWindowLinks;
        logCuts(read.notes);
        layoutNs_ = platform::threadCpuNs() - started;
        picturesCostNs_ += layoutNs_;
    }
    if (reweighWanted() && (resources_.pending() == 0 || mayLayOutBeforeTheLast())) return scheduleReweigh();
    finishWhenSettled();
}

void PageShow::logCuts(const QStringList& cuts) {
    if (cuts == cutsLogged_) return;
    cutsLogged_ = cuts;
    logOneLine(QStringLiteral("Page cut to keep it quick to lay out: "), cuts, request_.base);
}

void PageShow::finishWhenSettled() {
    if (resources_.pending() == 0 && !reweighPending()) emit resourcesShown();
}

// The viewer lays out what it shows at once and the rest in steps from its
// event loop: the whole page is laid out here, so that what it took is
// known before anything more is laid out, as the trial knew it.
void PageShow::layOutWhole() { (void)view_.document()->documentLayout()->documentSize(); }

// A viewer made wider than the narrowest lays its page out at its width
// again; the resize, which would lay it out once more, is then done with.
bool PageShow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == viewport_ && event->type() == QEvent::Resize) {
        // A picture sized as a share of the width is weighed again at the
        // new width.
        if (widthDependent_ && !awaiting_) {
            known_.textWidth = trialView().textWidth;
            // A member's resize is followed as soon as the first arrivals are.
            if (reweighWanted() && !reweighPending()) reweighs_ = 0;
            if (reweighWanted()) scheduleReweigh();
        }
        return keepNarrowestLayout() == QTextEdit::WidgetWidth;
    }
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
