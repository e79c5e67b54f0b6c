/*
 * Turns a page's sheets into one string of kept rules by reading and fetching in turn. walk()
 * reads everything from the start with the texts in arrived_ and gathers addresses not yet asked
 * for in wanted_; fetchWanted() asks for those in one batch, and the next walk starts over. What
 * was asked for and what arrived outlast a walk, while budget, rules and the walk's own notes
 * start afresh, so the last walk alone decides the rules.
 */
#include "ui/widgets/PageSheets.h"

#include <algorithm>
#include <utility>

namespace ui {

PageSheets::PageSheets(QUrl base, std::function<QUrl(const QUrl&)> resolve, FetchBatch fetch)
    : base_(std::move(base)), resolve_(std::move(resolve)), fetch_(std::move(fetch)) {}

QString PageSheets::rules(const std::vector<PageSheet>& sheets, const ReaderLimits& limits,
                          qint64 elementDepths) {
    // One deadline serves both rounds: if the first takes 3 of the 4 seconds, the second has 1
    // left.
    const Deadline deadline = std::chrono::steady_clock::now() + kLongestWait;
    // Each walk finds the sheets one level of imports deeper than the last;
    // one with nothing new to read would find what the last one did.
    walk(sheets, limits, elementDepths);
    for (int depth = 1; depth <= kDeepestImports && fetchWanted(deadline); ++depth)
        walk(sheets, limits, elementDepths);
    // Kept apart until now because each walk clears notes_.
    for (const QString& note : fetchNotes_) noteOnce(notes_, note);
    return kept_;
}

void PageSheets::walk(const std::vector<PageSheet>& sheets, const ReaderLimits& limits,
                      qint64 elementDepths) {
    // The max avoids dividing by zero. With a work limit of 1,000,000 and depths of 5,000, at most
    // 200 selectors are allowed.
    const qint64 byWork = limits.mostSelectorWork / std::max<qint64>(1, elementDepths);
    budget_ = StyleBudget{static_cast<int>(std::min<qint64>(limits.mostSelectors, byWork)),
                          limits.longestStyleSheets};
    charactersRead_ = 0;
    read_.clear();
    wanted_.clear();
    kept_.clear();
    notes_.clear();
    simplified_.clear();
    for (const PageSheet& sheet : sheets) {
        if (!sheet.linked) {
            readSheet(sheet.text, base_, 0);
            continue;
        }
        const QUrl address = resolve_(base_.resolved(QUrl(sheet.text)));
        // Depth 1, level with what a sheet written in the page imports: both are fetched in the
        // first round.
        if (const std::optional<QString> text = fetched(address)) readSheet(*text, address, 1);
    }
}

void PageSheets::readSheet(const QString& css, const QUrl& from, int depth) {
    // A sheet that does not fit is skipped whole, imports included, and not counted: after
    // 2,000,000 characters one of 100,000 is left out, yet a later one of 50,000 is read.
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
    // Marked before its text is looked up, so sheets importing each other cannot recurse endlessly
    // and wanted_ holds no address twice.
    read_.insert(address);
    if (!asked_.contains(address)) {
        wanted_ << address;
        return std::nullopt;
    }
    const auto text = arrived_.constFind(address);
    if (text == arrived_.constEnd()) return std::nullopt;
    return *text;
}

bool PageSheets::fetchWanted(Deadline deadline) {
    QList<QUrl> batch;
    for (const QUrl& address : std::as_const(wanted_)) {
        // Addresses that never arrived count too, over both rounds.
        if (asked_.size() >= kMostSheets) {
            noteOnce(fetchNotes_, QStringLiteral("style sheets past the first %1 not read").arg(kMostSheets));
            break;
        }
        asked_.insert(address);
        batch << address;
    }
    if (batch.isEmpty()) return false;
    const QHash<QUrl, QString> texts = fetch_(batch, deadline);
    bool anyArrived = false;
    // Only what was asked for counts, whatever the fetch brings.
    for (const QUrl& address : std::as_const(batch)) {
        const auto text = texts.constFind(address);
        if (text == texts.constEnd()) continue;
        arrived_.insert(address, *text);
        anyArrived = true;
    }
    return anyArrived;
}

void PageSheets::noteOnce(QStringList& notes, const QString& what) {
    if (!notes.contains(what)) notes << what;
}

}  // namespace ui
