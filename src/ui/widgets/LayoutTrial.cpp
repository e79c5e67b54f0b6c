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
        // Set while there is nothing to lay out, as the real viewer does.
        setLineWrapColumnOrWidth(view.narrowestWidth);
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
    if (viewer.viewport()->width() <= view.narrowestWidth) return weight;
    // As the viewer lays the page out again when it is made as narrow as it
    // lays pages out: the page read already, only laid out anew.
    const qint64 narrowing = platform::threadCpuNs();
    viewer.setLineWrapMode(QTextEdit::FixedPixelWidth);
    weight.narrowestHeight = laidOutSize(viewer).height();
    weight.narrowestCostNs = platform::threadCpuNs() - narrowing;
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
