#pragma once

#include <QString>
#include <vector>

#include "ui/widgets/HtmlPieces.h"

namespace ui {

// Follows, tag by tag, how the rich-text reader nests a page's tables,
// including the tables it makes up for rows and cells outside one, and
// leaves out the table tags that would nest a table deeper than a limit:
// those tables are shown flat, their text in place. Where the reader closes
// a table for some other tag this keeps it open, so it may count a table
// too many, never one too few.
class TableNesting {
public:
    explicit TableNesting(int deepest) : deepest_(deepest) {}

    // Takes the next tag; false when the tag is to be left out.
    bool keep(const HtmlPiece& tag);
    // Kept tables open now.
    int depth() const { return depth_; }
    // Whether the last kept tag opened a cell.
    bool openedCell() const { return openedCell_; }
    // Whether any table was shown flat.
    bool flattened() const { return flattened_; }

private:
    enum class Kind { Table, Section, Row, Cell };
    struct Open {
        Kind kind;
        QString name;
        bool kept;
    };

    bool start(const HtmlPiece& tag);
    bool end(const QString& name);
    // The nearest open entry of a kind (the end when there is none).
    std::size_t nearest(Kind kind) const;
    std::size_t nearestRowParent() const;
    bool popAbove(std::size_t index);
    bool openTable(const QString& name);
    void push(Kind kind, const QString& name, bool kept);

    int deepest_;
    int depth_ = 0;
    bool openedCell_ = false;
    bool flattened_ = false;
    std::vector<Open> open_;
};

}  // namespace ui
