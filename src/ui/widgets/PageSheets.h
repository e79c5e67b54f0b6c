#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <chrono>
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
// every sheet read counts toward kMostSheetCharacters, every address
// fetched toward kMostSheets, and reading stops when either is spent.
//
// The sheets are fetched together, in rounds, all within kLongestWait of
// the start: first those the page links to or imports itself, then those
// these import. What has not arrived by then is left out. The rules are
// read only once fetching is over, in the page's order, so what is kept
// never depends on the order the sheets arrived in. Runs where the page is
// read, off the main thread: fetching blocks.
class PageSheets {
public:
    // Sheet text read in all, written in the page or fetched.
    static constexpr qsizetype kMostSheetCharacters = 2 * 1024 * 1024;
    // Addresses fetched: the page's own first, in its order, then those
    // its sheets import.
    static constexpr int kMostSheets = 32;
    // An @import in an imported sheet is followed, one in a sheet that deep
    // no more: real sheets import a level or two. Each level is one round
    // of fetching.
    static constexpr int kDeepestImports = 2;
    // How long a page's reading waits for all of its sheets together,
    // imports included: the page shows only once they are in. A few
    // seconds let a slow site's sheets come; one that has not sent them by
    // then is waited for no longer, and the page shows without them.
    static constexpr std::chrono::seconds kLongestWait{4};

    using Deadline = std::chrono::steady_clock::time_point;
    // Fetches `addresses` together and returns, by `deadline` at the
    // latest, the text of each that arrived (already held to the site's
    // rules); one that is not to be had, or has not come by then, is
    // missing.
    using FetchBatch = std::function<QHash<QUrl, QString>(const QList<QUrl>& addresses, Deadline deadline)>;

    // Relative addresses count from `base`; `resolve` gives the address to
    // fetch for a name as written, or an empty one when none is allowed.
    PageSheets(QUrl base, std::function<QUrl(const QUrl&)> resolve, FetchBatch fetch);

    // The kept rules of `sheets` for a page whose elements' depths add up
    // to `elementDepths`: each rule is tried on every element and on each
    // of its ancestors.
    QString rules(const std::vector<PageSheet>& sheets, const ReaderLimits& limits, qint64 elementDepths);
    // What was left out for want of budget, in words, for the log.
    const QStringList& notes() const { return notes_; }
    // What the rich-text reader cannot match and was left out, each once.
    const QStringList& simplified() const { return simplified_; }

private:
    // Reads the sheets with what has been fetched so far, as if nothing
    // else were to come; the addresses it would have read and that were
    // never asked for are left in wanted_, in the page's order.
    void walk(const std::vector<PageSheet>& sheets, const ReaderLimits& limits, qint64 elementDepths);
    void readSheet(const QString& css, const QUrl& from, int depth);
    std::optional<QString> fetched(const QUrl& address);
    // Fetches what the last walk wanted, as far as kMostSheets allows;
    // true when any of it arrived.
    bool fetchWanted(Deadline deadline);
    static void noteOnce(QStringList& notes, const QString& what);

    QUrl base_;
    std::function<QUrl(const QUrl&)> resolve_;
    FetchBatch fetch_;
    // Every address asked for, and the text of those that arrived.
    QSet<QUrl> asked_;
    QHash<QUrl, QString> arrived_;
    QStringList fetchNotes_;

    // The state of one walk.
    StyleBudget budget_;
    qsizetype charactersRead_ = 0;
    // The addresses read in this walk, each once.
    QSet<QUrl> read_;
    QList<QUrl> wanted_;
    QString kept_;
    QStringList notes_;
    QStringList simplified_;
};

}  // namespace ui
