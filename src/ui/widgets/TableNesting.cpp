/*
 * Decides tag by tag whether table markup stays or is dropped, so that kept tables nest at most
 * deepest_ deep. open_ is the stack of open table elements, each with its verdict, and depth_
 * counts the kept tables on it. Tags must come in document order, as each verdict rests on what
 * earlier ones left open.
 */
#include "ui/widgets/TableNesting.h"

namespace ui {
namespace {

bool isSection(const QString& name) {
    return name == QLatin1String("thead") || name == QLatin1String("tbody") ||
           name == QLatin1String("tfoot") || name == QLatin1String("caption");
}

bool isCell(const QString& name) { return name == QLatin1String("td") || name == QLatin1String("th"); }

bool isTableTag(const QString& name) {
    return name == QLatin1String("table") || name == QLatin1String("tr") || isCell(name) || isSection(name);
}

}  // namespace

bool TableNesting::keep(const HtmlPiece& tag) {
    openedCell_ = false;
    if (!isTableTag(tag.name)) return true;
    bool kept = true;
    if (tag.kind == HtmlPiece::StartTag) kept = start(tag);
    if (tag.kind == HtmlPiece::EndTag) kept = end(tag.name);
    if (!kept) flattened_ = true;
    return kept;
}

bool TableNesting::start(const HtmlPiece& tag) {
    const QString& name = tag.name;
    // The lookups return the stack's size for "not found", so this is taken before anything is
    // pushed.
    const auto none = open_.size();
    if (name == QLatin1String("table")) {
        const bool kept = depth_ < deepest_;
        // "<table/>" ends before anything nests in it.
        if (!tag.closed) push(Kind::Table, name, kept);
        return kept;
    }
    if (isSection(name)) {
        const std::size_t table = nearest(Kind::Table);
        if (table == none) return true;  // the reader puts it outside every table
        // Closes what was left open inside the table, such as an earlier section without its end
        // tag; the section then shares the table's verdict.
        const bool kept = popAbove(table);
        if (!tag.closed) push(Kind::Section, name, kept);
        return kept;
    }
    if (name == QLatin1String("tr")) {
        const std::size_t parent = nearestRowParent();
        // A row outside a table gets a table of its own.
        const bool kept = parent == none ? openTable(QStringLiteral("table")) : popAbove(parent);
        if (!tag.closed) push(Kind::Row, name, kept);
        return kept;
    }
    // A cell outside a row gets a table and a row of its own.
    const std::size_t row = nearest(Kind::Row);
    bool kept = false;
    if (row == none) {
        kept = openTable(QStringLiteral("table"));
        // Pushed under the names their own tags would have, so that a later </tr> or </table>
        // finds them.
        push(Kind::Row, QStringLiteral("tr"), kept);
    } else {
        kept = popAbove(row);
    }
    if (!tag.closed) push(Kind::Cell, name, kept);
    openedCell_ = kept;
    return kept;
}

bool TableNesting::end(const QString& name) {
    for (std::size_t i = open_.size(); i-- > 0;) {
        if (open_[i].name != name) continue;
        // An end tag shares its start tag's verdict, which keeps the output paired: with deepest_
        // 1, a second table inside the first loses both its tags.
        const bool kept = open_[i].kept;
        popAbove(i);
        if (open_.back().kind == Kind::Table && open_.back().kept) --depth_;
        open_.pop_back();
        return kept;
    }
    return true;  // nothing of that name is open: the reader passes over it
}

std::size_t TableNesting::nearest(Kind kind) const {
    for (std::size_t i = open_.size(); i-- > 0;) {
        if (open_[i].kind == kind) return i;
    }
    return open_.size();
}

std::size_t TableNesting::nearestRowParent() const {
    for (std::size_t i = open_.size(); i-- > 0;) {
        if (open_[i].kind == Kind::Table || open_[i].kind == Kind::Section) return i;
    }
    return open_.size();
}

// `index` must be a place on the stack; that entry stays open and its verdict is returned. For
// table, tr, td and index 1, the td goes.
bool TableNesting::popAbove(std::size_t index) {
    while (open_.size() > index + 1) {
        if (open_.back().kind == Kind::Table && open_.back().kept) --depth_;
        open_.pop_back();
    }
    return open_[index].kept;
}

bool TableNesting::openTable(const QString& name) {
    const bool kept = depth_ < deepest_;
    push(Kind::Table, name, kept);
    return kept;
}

void TableNesting::push(Kind kind, const QString& name, bool kept) {
    // A dropped table leaves depth_ alone, so closing one must not lower it either.
    if (kind == Kind::Table && kept) ++depth_;
    open_.push_back({kind, name, kept});
}

}  // namespace ui
