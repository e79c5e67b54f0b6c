// Lays out pages whose style rules use up the reader's budget, the way the
// viewers do (rebuilt, rules kept within the budget for the page's
// elements, put together, laid out at 600 pixels), and prints what each
// cost the thread: the rules kept, and the milliseconds, best of three.
//
//   bench_stylerules
#include <time.h>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QTextDocument>
#include <algorithm>
#include <cstdio>
#include <functional>

#include "ui/widgets/PageRebuild.h"
#include "ui/widgets/StyleRules.h"

namespace {

double threadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1000.0 + now.tv_nsec / 1e6;
}

// Rules from `rule(i)` for as many i as a sheet of a page might hold.
QString rules(const std::function<QString(int)>& rule) {
    QString css;
    for (int i = 0; i < 2000; ++i) css += rule(i) + QStringLiteral(" { color: #123456 }\n");
    return css;
}

// `count` elements of a word each, nested `depth` deep in turn.
QString nestedWords(int count, int depth, const QString& tag) {
    QString html;
    for (int i = 0; i < count; i += depth)
        html += (QStringLiteral("<") + tag + QStringLiteral(">word ")).repeated(std::min(depth, count - i)) +
                (QStringLiteral("</") + tag + QStringLiteral(">")).repeated(std::min(depth, count - i)) +
                QStringLiteral("\n");
    return html;
}

void measure(const char* name, const QString& css, const QString& body) {
    const ui::ReaderLimits limits;
    const ui::RebuiltPage page =
        ui::rebuildPage(QStringLiteral("<style>") + css + QStringLiteral("</style>") + body, limits);
    // As the viewers give a page's rules their budget.
    const qint64 byWork = limits.mostSelectorWork / std::max(1, page.elements);
    ui::StyleBudget budget{static_cast<int>(std::min<qint64>(limits.mostSelectors, byWork)),
                           limits.longestStyleSheets};
    const ui::KeptRules kept = ui::keepSimpleRules(page.sheets.front().text, budget);
    const QString shown = QStringLiteral("<html><head><style>") + kept.css +
                          QStringLiteral("</style></head><body>") + page.body +
                          QStringLiteral("</body></html>");
    double best = 1e9;
    for (int run = 0; run < 3; ++run) {
        const double started = threadCpuMs();
        QTextDocument document;
        document.setHtml(shown);
        document.setTextWidth(600);
        (void)document.documentLayout()->documentSize();
        best = std::min(best, threadCpuMs() - started);
    }
    std::printf("%-58s elements %5d  rules kept %4lld  %7.1f ms\n", name, page.elements,
                static_cast<long long>(kept.css.count(QLatin1Char('\n'))), best);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const auto none = [](int) { return QStringLiteral("x-none"); };
    const auto unmatchedAncestor = [](int i) { return QStringLiteral("x%1 b").arg(i); };
    const auto unmatchedAny = [](int i) { return QStringLiteral("x%1 *").arg(i); };
    const auto child = [](int i) { return QStringLiteral("x%1 > b").arg(i); };
    const auto matchingChain = [](int i) { return QStringLiteral("b b b b b b b b b b.c%1").arg(i); };
    const auto longChain = [](int i) { return QStringLiteral("x%1 b b b b b b b b b b b b b b b").arg(i); };
    const auto classes = [](int i) {
        return QStringLiteral(".a").repeated(160) + QStringLiteral(".c%1").arg(i);
    };
    const auto simple = [](int i) { return QStringLiteral(".c%1").arg(i); };
    for (const int elements : {1950, 4000, 9990}) {
        for (const int depth : {1, 30}) {
            const QString body = nestedWords(elements, depth, QStringLiteral("b class=\"a c1\""));
            const QByteArray at = QStringLiteral("%1 <b> %2 deep: ").arg(elements).arg(depth).toUtf8();
            measure(at + "no rules", rules(none).left(0), body);
            measure(at + "simple class rules", rules(simple), body);
            measure(at + "\"xN b\", no ancestor matches", rules(unmatchedAncestor), body);
            measure(at + "\"xN *\", no ancestor matches", rules(unmatchedAny), body);
            measure(at + "\"xN > b\"", rules(child), body);
            measure(at + "\"b b ... b.cN\" (10 parts)", rules(matchingChain), body);
            measure(at + "\"xN b ... b\" (16 parts)", rules(longChain), body);
            measure(at + "160 classes a rule", rules(classes), body);
        }
    }
    return 0;
}
