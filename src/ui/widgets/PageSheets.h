#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <optional>
#include <vector>

#include "ui/widgets/PageRebuild.h"
#include "ui/widgets/ReaderLimits.h"
#include "ui/widgets/StyleRules.h"

namespace ui {

// The style rules of one page: its own sheets and those it links to and
// imports, read in the page's order within one budget. Each address is
// fetched and read once, however often the page or its sheets name it;
// every sheet read counts toward kMostSheetCharacters and kMostSheets, and
// reading stops when either is spent. Runs where the page is read, off the
// main thread: fetching blocks.
class PageSheets {
public:
    // Sheet text read in all, written in the page or fetched.
    static constexpr qsizetype kMostSheetCharacters = 2 * 1024 * 1024;
    // Addresses fetched.
    static constexpr int kMostSheets = 32;
    // An @import in an imported sheet is followed, one in a sheet that deep
    // no more: real sheets import a level or two.
    static constexpr int kDeepestImports = 2;

    // The text at an address (already held to the site's rules), or
    // nothing when it is not to be had.
    using Fetch = std::function<std::optional<QString>(const QUrl& address)>;

    // Relative addresses count from `base`; `resolve` gives the address to
    // fetch for a name as written, or an empty one when none is allowed.
    PageSheets(QUrl base, std::function<QUrl(const QUrl&)> resolve, Fetch fetch);

    // The kept rules of `sheets` for a page whose elements' depths add up
    // to `elementDepths`: each rule is tried on every element and on each
    // of its ancestors.
    QString rules(const std::vector<PageSheet>& sheets, const ReaderLimits& limits, qint64 elementDepths);
    // What was left out for want of budget, in words, for the log.
    const QStringList& notes() const { return notes_; }
    // What the rich-text reader cannot match and was left out, each once.
    const QStringList& simplified() const { return simplified_; }

private:
    void readSheet(const QString& css, const QUrl& from, int depth);
    std::optional<QString> fetched(const QUrl& address);
    static void noteOnce(QStringList& notes, const QString& what);

    QUrl base_;
    std::function<QUrl(const QUrl&)> resolve_;
    Fetch fetch_;
    StyleBudget budget_;
    qsizetype charactersRead_ = 0;
    // The addresses fetched, each once.
    QSet<QUrl> read_;
    QString kept_;
    QStringList notes_;
    QStringList simplified_;
};

}  // namespace ui
