#include "ui/widgets/LayoutTrial.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QFontMetricsF>
#include <QHash>
#include <QSet>
#include <QStyle>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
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

// A font of a page, and some of the text it is first used for.
struct FontUse {
    QFont font;
    QString text;
};

// Whether `document` names a font family of its own anywhere (a style,
// a <font face>, the fixed-width font of <pre> and its kind); else all of
// it is in the viewer's own font, which the program has met already.
bool namesFonts(const QString& document) {
    static const QStringList namings{QStringLiteral("font-family"), QStringLiteral("font:"),
                                     QStringLiteral("face="),       QStringLiteral("<pre"),
                                     QStringLiteral("<code"),       QStringLiteral("<tt"),
                                     QStringLiteral("<kbd"),        QStringLiteral("<samp")};
    return std::any_of(namings.begin(), namings.end(),
                       [&](const QString& naming) { return document.contains(naming, Qt::CaseInsensitive); });
}

// The fonts of `document` as the rich-text reader makes them, each family
// (with its fallbacks) once.
QList<FontUse> fontsOf(const QString& document, const QFont& base) {
    if (!namesFonts(document)) return {};
    QTextDocument parsed;
    parsed.setDefaultFont(base);
    parsed.setHtml(document);
    QList<FontUse> fonts;
    QSet<QStringList> seen;
    for (QTextBlock block = parsed.begin(); block.isValid(); block = block.next()) {
        for (auto piece = block.begin(); !piece.atEnd(); ++piece) {
            const QFont font = piece.fragment().charFormat().font();
            if (seen.contains(font.families())) continue;
            seen.insert(font.families());
            fonts << FontUse{font, piece.fragment().text().left(64)};
        }
    }
    return fonts;
}

// What looking each font family up costs this process the first time it
// meets it, by its families, measured then. The main thread of the program
// may meet a page's families for the first time as it shows the page, where
// the trial met them in an earlier trial of the same page.
QHash<QStringList, qint64>& firstLookups() {
    static QHash<QStringList, qint64> costs;
    return costs;
}

// What looking up the fonts of `document` costs the first time, and the
// share of its fonts counted.
struct FontLookups {
    qint64 costNs = 0;
    double share = 1;
};

// What looking up the fonts of `document` costs the first time: those met
// before at what they cost then, the others measured now; counted until
// they pass `stopNs`.
FontLookups fontLookups(const QString& document, const QFont& base, qint64 stopNs) {
    FontLookups lookups;
    const QList<FontUse> fonts = fontsOf(document, base);
    for (qsizetype at = 0; at < fonts.size(); ++at) {
        if (lookups.costNs > stopNs) {
            lookups.share = double(at) / double(fonts.size());
            break;
        }
        const FontUse& use = fonts.at(at);
        const auto known = firstLookups().constFind(use.font.families());
        if (known != firstLookups().constEnd()) {
            lookups.costNs += *known;
            continue;
        }
        // As the lay-out looks it up: for the scripts of its text.
        const qint64 start = platform::threadCpuNs();
        (void)QFontMetricsF(use.font).horizontalAdvance(use.text);
        const qint64 cost = platform::threadCpuNs() - start;
        firstLookups().insert(use.font.families(), cost);
        lookups.costNs += cost;
    }
    return lookups;
}

// At most this many steps a lay-out, of at most kMostBlocksAStep blocks:
// a block of the longest lengths a page may give takes some 20,000 px, so
// a step that starts within kLongestSide ends far short of where Qt's
// lay-out stops adding up.
constexpr int kSteps = 20;
constexpr int kMostBlocksAStep = 100;

// How far a lay-out in steps came.
struct Steps {
    bool whole = true;
    double share = 1;
    qreal bottom = 0;
};

// Lays the viewer's page out a step at a time, from where its thread's
// clock read `startNs`, until it is all laid out, or it is past the longest
// side or `stopNs`.
Steps layOutInSteps(QTextEdit& viewer, qint64 startNs, qint64 stopNs) {
    QTextDocument& document = *viewer.document();
    QAbstractTextDocumentLayout& layout = *document.documentLayout();
    const int blocks = document.blockCount();
    const int step = std::clamp(blocks / kSteps, 1, kMostBlocksAStep);
    for (int at = step; at < blocks; at += step) {
        const qreal bottom = layout.blockBoundingRect(document.findBlockByNumber(at)).bottom();
        if (bottom > LayoutTrial::kLongestSide || platform::threadCpuNs() - startNs > stopNs)
            return {false, double(at) / blocks, bottom};
    }
    return {};
}

// The lay-out's cost, and `fontsNs` for what its fonts cost the first time.
TrialWeight weighed(const QString& document, const TrialView& view, qint64 fontsNs, const TrialStops& stops) {
    TrialViewer viewer(view);
    TrialWeight weight;
    const qint64 start = platform::threadCpuNs();
    viewer.setHtml(document);
    const qint64 readNs = platform::threadCpuNs() - start;
    const Steps wide = layOutInSteps(viewer, start, stops.costNs);
    if (!wide.whole) {
        weight.costNs = platform::threadCpuNs() - start + fontsNs;
        weight.wholePageNs = readNs + fontsNs;
        weight.size = QSizeF(viewer.viewport()->width(), wide.bottom);
        weight.narrowestHeight = wide.bottom;
        weight.laidOutShare = wide.share;
        return weight;
    }
    weight.size = laidOutSize(viewer);
    (void)viewer.viewport()->grab();
    weight.costNs = platform::threadCpuNs() - start + fontsNs;
    weight.narrowestHeight = weight.size.height();
    if (!stops.narrowest || viewer.viewport()->width() <= view.narrowestWidth) return weight;
    // As the viewer lays the page out again when it is made as narrow as it
    // lays pages out: the page read already, only laid out anew.
    const qint64 narrowing = platform::threadCpuNs();
    viewer.setLineWrapMode(QTextEdit::FixedPixelWidth);
    const Steps narrow = layOutInSteps(viewer, narrowing, stops.narrowestCostNs);
    weight.narrowestHeight = narrow.whole ? laidOutSize(viewer).height() : narrow.bottom;
    weight.narrowestCostNs = platform::threadCpuNs() - narrowing;
    weight.laidOutShare = narrow.share;
    return weight;
}

}  // namespace

TrialWeight LayoutTrial::weigh(const QString& document, const TrialView& view, const TrialStops& stops) {
    useStyleOf(view);
    const FontLookups fonts = fontLookups(document, view.font, stops.costNs);
    if (fonts.share < 1) {
        // Its fonts alone cost more than it may: not laid out at all.
        TrialWeight weight;
        weight.costNs = fonts.costNs;
        weight.laidOutShare = fonts.share;
        return weight;
    }
    return weighed(document, view, fonts.costNs, stops);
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

// Of the ordinary font alone, which every page uses: the reference is the
// lay-out's cost, not the fonts'.
qint64 LayoutTrial::referenceNs(const TrialView& view) {
    TrialView referenceView = view;
    referenceView.size = kReferenceSize;
    useStyleOf(referenceView);
    return weighed(referencePage(), referenceView, 0, {}).costNs;
}

void LayoutTrial::warmUp(const TrialView& view) {
    // The viewer's own font is the program's: met long before any page.
    for (const QFont& font : {view.font, QFont()}) {
        (void)QFontMetricsF(font).height();
        firstLookups().insert(font.families(), 0);
    }
    (void)weigh(QStringLiteral("<p>Quorvane <b>1.1</b></p>"), view);
    (void)referenceNs(view);
}

}  // namespace ui
