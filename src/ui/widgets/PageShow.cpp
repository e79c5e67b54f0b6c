#include "ui/widgets/PageShow.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QFontInfo>
#include <QResizeEvent>
#include <QSet>
#include <QStyle>
#include <QTextBlock>
#include <QTextEdit>

#include "platform/AppLog.h"
#include "platform/BackgroundResult.h"
#include "ui/widgets/PageDocument.h"
#include "ui/widgets/PageReaderClient.h"
#include "ui/widgets/PageReading.h"
#include "ui/widgets/PageResources.h"

namespace ui {
namespace {

// What the reader did to a page, said in one line, when it did anything.
void logOneLine(const QString& heading, const QStringList& what, const QUrl& page) {
    if (what.isEmpty()) return;
    platform::AppLog::app(heading + what.join(QStringLiteral("; ")) + QStringLiteral(" (") + page.toString() +
                          QStringLiteral(")"));
}

// The names of the document's pictures, each once.
QList<QUrl> picturesOf(const QTextDocument& document) {
    QList<QUrl> pictures;
    QSet<QUrl> seen;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto piece = block.begin(); !piece.atEnd(); ++piece) {
            const QTextCharFormat format = piece.fragment().charFormat();
            if (!format.isImageFormat()) continue;
            const QUrl name(format.toImageFormat().name());
            if (seen.contains(name)) continue;
            seen.insert(name);
            pictures << name;
        }
    }
    return pictures;
}

}  // namespace

PageShow::PageShow(QTextEdit& view, PageResources& resources)
    : QObject(&view), view_(view), viewport_(view.viewport()), resources_(resources) {
    // A picture takes the box the page was weighed with: it is only drawn.
    connect(&resources_, &PageResources::arrived, this, [this] { view_.viewport()->update(); });
    connect(&resources_, &PageResources::allArrived, this, &PageShow::resourcesShown);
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
    awaiting_ = false;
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
    for (const QUrl& name : picturesOf(document)) resources_.lookup(QTextDocument::ImageResource, name);
    newWindowLinks_ = read.newWindowLinks;
    for (const QString& line : read.logLines) platform::AppLog::app(line);
    logOneLine(QStringLiteral("Page simplified: "), read.simplified, base);
    logOneLine(QStringLiteral("Page cut to keep it quick to lay out: "), read.notes, base);
    emit shown();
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
