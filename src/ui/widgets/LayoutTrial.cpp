#include "ui/widgets/LayoutTrial.h"

#include <QAbstractTextDocumentLayout>
#include <QEventLoop>
#include <QImage>
#include <QTextDocument>
#include <algorithm>
#include <atomic>

#include "platform/ThreadCpuTime.h"
#include "ui/widgets/PageDocument.h"

namespace ui {
namespace {

// A document that asks for nothing: every picture is the blank placeholder,
// every style sheet absent, so the trial reads nothing and fetches nothing.
class TrialDocument : public QTextDocument {
protected:
    QVariant loadResource(int type, const QUrl&) override {
        if (type == ImageResource) return PageDocument::placeholder();
        return {};
    }
};

// The reference page costs this many times less than the most a page may.
// Measured on a Release build: the reference takes the trial about 15 ms,
// and a page a plain QTextBrowser reads and lays out in 0.2 s takes it
// about 0.18 s.
constexpr qint64 kReferencesPerBudget = 12;
constexpr int kReferenceRuns = 3;
constexpr int kReferenceWidth = 600;
constexpr int kReferenceHeight = 400;
constexpr int kReferenceScrollBar = 16;

// Made when needed: a font made before the application object is not one.
TrialView referenceView() {
    return TrialView{kReferenceWidth, kReferenceHeight, kReferenceScrollBar, QFont()};
}

}  // namespace

qint64 LayoutTrial::costNs(const QString& document, const TrialView& view) {
    // The lay-out starts timers of its own, which need the thread to have
    // an event dispatcher; making an event loop gives it one. They never
    // fire here: the trial lays the whole page out at once.
    const QEventLoop dispatcherForTimers;
    const qint64 start = platform::threadCpuNs();
    TrialDocument trial;
    trial.setDefaultFont(view.font);
    trial.setTextWidth(view.width);
    trial.setHtml(document);
    // A page taller than the view gets a scroll bar, which narrows the view
    // and has it lay the page out again.
    if (trial.documentLayout()->documentSize().height() > view.height) {
        trial.setTextWidth(view.width - view.scrollBarWidth);
        trial.documentLayout()->documentSize();
    }
    return platform::threadCpuNs() - start;
}

QString LayoutTrial::referencePage() {
    QString page = QStringLiteral("<html><body><h1>Release notes</h1>");
    const QString words = QStringLiteral(
        "The session timer keeps the elapsed time, who is present, their tasks and short messages; ");
    for (int paragraph = 0; paragraph < 60; ++paragraph)
        page += QStringLiteral("<p>") + words.repeated(4) + QStringLiteral("<b>%1</b></p>").arg(paragraph);
    page += QStringLiteral("<table border=\"1\">");
    for (int row = 0; row < 60; ++row)
        page += QStringLiteral("<tr><td>1.%1</td><td>Fixed</td><td>%2</td></tr>").arg(row).arg(words);
    return page + QStringLiteral("</table></body></html>");
}

void LayoutTrial::warmUp(const QFont& font) {
    costNs(QStringLiteral("<p>Quorvane <b>1.1</b></p>"),
           TrialView{kReferenceWidth, kReferenceHeight, 0, font});
}

qint64 LayoutTrial::budgetNs() {
    // The fastest the reference has been laid out in this process: a busy
    // machine slows a measure, never speeds it up, so each call measures
    // once more and the budget only comes down to what a calm machine does.
    static std::atomic<qint64> fastest = [] {
        warmUp(QFont());
        qint64 first = std::numeric_limits<qint64>::max();
        for (int run = 0; run < kReferenceRuns; ++run)
            first = std::min(first, costNs(referencePage(), referenceView()));
        return first;
    }();
    const qint64 now = costNs(referencePage(), referenceView());
    qint64 known = fastest.load();
    while (now < known && !fastest.compare_exchange_weak(known, now)) {
    }
    return std::min(known, now) * kReferencesPerBudget;
}

}  // namespace ui
