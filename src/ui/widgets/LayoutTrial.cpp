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
// Measured on a Release build: the reference takes the trial 7.5 ms, and a
// page a plain QTextBrowser reads and lays out in 0.2 s takes the trial
// about 0.1 s, as the viewer lays a long page out twice (again once its
// scroll bar narrows it).
constexpr qint64 kReferencesPerBudget = 14;
constexpr int kReferenceRuns = 3;
constexpr int kReferenceWidth = 600;

}  // namespace

qint64 LayoutTrial::costNs(const QString& document, int width, const QFont& font) {
    // The lay-out starts timers of its own, which need the thread to have
    // an event dispatcher; making an event loop gives it one. They never
    // fire here: the trial lays the whole page out at once.
    const QEventLoop dispatcherForTimers;
    const qint64 start = platform::threadCpuNs();
    TrialDocument trial;
    trial.setDefaultFont(font);
    trial.setTextWidth(width);
    trial.setHtml(document);
    trial.documentLayout()->documentSize();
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
    costNs(QStringLiteral("<p>Quorvane <b>1.1</b></p>"), kReferenceWidth, font);
}

qint64 LayoutTrial::budgetNs() {
    // The fastest the reference has been laid out in this process: a busy
    // machine slows a measure, never speeds it up, so each call measures
    // once more and the budget only comes down to what a calm machine does.
    static std::atomic<qint64> fastest = [] {
        warmUp(QFont());
        qint64 first = std::numeric_limits<qint64>::max();
        for (int run = 0; run < kReferenceRuns; ++run)
            first = std::min(first, costNs(referencePage(), kReferenceWidth, QFont()));
        return first;
    }();
    const qint64 now = costNs(referencePage(), kReferenceWidth, QFont());
    qint64 known = fastest.load();
    while (now < known && !fastest.compare_exchange_weak(known, now)) {
    }
    return std::min(known, now) * kReferencesPerBudget;
}

}  // namespace ui
