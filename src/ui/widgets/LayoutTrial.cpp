#include "ui/widgets/LayoutTrial.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QStyle>
#include <QTextBrowser>
#include <algorithm>

#include "platform/ThreadCpuTime.h"
#include "ui/widgets/PageDocument.h"

namespace ui {
namespace {

const QSize kReferenceSize(600, 400);

// A viewer as the real ones are, that asks for nothing: every picture is
// the blank placeholder, every style sheet absent.
class TrialViewer : public QTextBrowser {
public:
    explicit TrialViewer(const TrialView& view) {
        setAttribute(Qt::WA_DontShowOnScreen);
        setOpenLinks(false);
        setFont(view.font);
        document()->setDefaultFont(view.font);
        resize(view.size);
        show();
    }

    QVariant loadResource(int type, const QUrl&) override {
        if (type == QTextDocument::ImageResource) return PageDocument::placeholder();
        return {};
    }
};

// The style the real viewer is drawn in: its frame and scroll bars take the
// same room here.
void useStyleOf(const TrialView& view) {
    if (view.style.isEmpty() || QApplication::style()->name().compare(view.style, Qt::CaseInsensitive) == 0)
        return;
    QApplication::setStyle(view.style);
}

QSizeF laidOutSize(QTextEdit& viewer) { return viewer.document()->documentLayout()->documentSize(); }

// The height at the narrowest width matters only when the page is tall:
// text laid out narrower takes at most about as many more lines as the
// width is narrower, and this stays far below the longest side even four
// times over.
bool mayGrowTooTallNarrower(const QSizeF& size, int width, int narrowest) {
    const qreal narrowing = qreal(width) / std::max(1, narrowest);
    return size.height() * std::max<qreal>(1, narrowing) * 4 > LayoutTrial::kLongestSide;
}

}  // namespace

TrialWeight LayoutTrial::weigh(const QString& document, const TrialView& view) {
    useStyleOf(view);
    TrialViewer viewer(view);
    TrialWeight weight;
    const qint64 start = platform::threadCpuNs();
    viewer.setHtml(document);
    weight.size = laidOutSize(viewer);
    (void)viewer.viewport()->grab();
    weight.costNs = platform::threadCpuNs() - start;
    weight.narrowestHeight = weight.size.height();
    const int width = viewer.viewport()->width();
    if (width > view.narrowestWidth && mayGrowTooTallNarrower(weight.size, width, view.narrowestWidth)) {
        viewer.setLineWrapMode(QTextEdit::FixedPixelWidth);
        viewer.setLineWrapColumnOrWidth(view.narrowestWidth);
        weight.narrowestHeight = laidOutSize(viewer).height();
    }
    return weight;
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

qint64 LayoutTrial::referenceNs(const TrialView& view) {
    TrialView referenceView = view;
    referenceView.size = kReferenceSize;
    return weigh(referencePage(), referenceView).costNs;
}

void LayoutTrial::warmUp(const TrialView& view) {
    (void)weigh(QStringLiteral("<p>Quorvane <b>1.1</b></p>"), view);
    (void)referenceNs(view);
}

}  // namespace ui
