#include "ui/widgets/PageSheets.h"

#include <algorithm>
#include <utility>

namespace ui {

PageSheets::PageSheets(QUrl base, std::function<QUrl(const QUrl&)> resolve, Fetch fetch)
    : base_(std::move(base)), resolve_(std::move(resolve)), fetch_(std::move(fetch)) {}

QString PageSheets::rules(const std::vector<PageSheet>& sheets, const ReaderLimits& limits,
                          qint64 elementDepths) {
    const qint64 byWork = limits.mostSelectorWork / std::max<qint64>(1, elementDepths);
    budget_ = StyleBudget{static_cast<int>(std::min<qint64>(limits.mostSelectors, byWork)),
                          limits.longestStyleSheets};
    for (const PageSheet& sheet : sheets) {
        if (!sheet.linked) {
            readSheet(sheet.text, base_, 0);
            continue;
        }
        const QUrl address = resolve_(base_.resolved(QUrl(sheet.text)));
        if (const std::optional<QString> text = fetched(address)) readSheet(*text, address, 1);
    }
    return kept_;
}

void PageSheets::readSheet(const QString& css, const QUrl& from, int depth) {
    if (charactersRead_ + css.size() > kMostSheetCharacters) {
        noteOnce(notes_,
                 QStringLiteral("style sheets past %1 characters in all not read").arg(kMostSheetCharacters));
        return;
    }
    charactersRead_ += css.size();
    const KeptRules rules = keepSimpleRules(css, budget_);
    if (depth < kDeepestImports) {
        for (const QString& import : rules.imports) {
            const QUrl address = resolve_(from.resolved(QUrl(import)));
            if (const std::optional<QString> text = fetched(address)) readSheet(*text, address, depth + 1);
        }
    }
    // Imported rules come first: the importing sheet's own win over them.
    kept_ += rules.css;
    if (rules.cut) noteOnce(notes_, QStringLiteral("style rules past the page's budget left out"));
    for (const QString& what : rules.simplified) noteOnce(simplified_, what);
}

std::optional<QString> PageSheets::fetched(const QUrl& address) {
    if (address.isEmpty() || read_.contains(address)) return std::nullopt;
    if (read_.size() >= kMostSheets) {
        noteOnce(notes_, QStringLiteral("style sheets past the first %1 not read").arg(kMostSheets));
        return std::nullopt;
    }
    read_.insert(address);
    return fetch_(address);
}

void PageSheets::noteOnce(QStringList& notes, const QString& what) {
    if (!notes.contains(what)) notes << what;
}

}  // namespace ui
