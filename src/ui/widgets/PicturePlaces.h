#pragma once

#include <QHash>
#include <QList>
#include <QRegion>
#include <QSet>
#include <QUrl>
#include <functional>

class QTextDocument;
class QTextEdit;

namespace ui {

// Where the pictures of the page on show are, by the address each is
// fetched from, so that one that arrives is drawn by repainting the lines
// that hold it, and not at all while they are off screen: a page of a
// thousand pictures then repaints what changed, not the whole viewer a
// thousand times.
class PicturePlaces {
public:
    // Finds the pictures of `document`, which is laid out; `addressOf`
    // gives the address a picture's name is fetched from (empty: none).
    void find(const QTextDocument& document, const std::function<QUrl(const QUrl&)>& addressOf);
    void clear();
    // The names of the pictures found that are fetched, each once, in the
    // document's order.
    const QList<QUrl>& names() const { return names_; }
    // The part of `view`'s viewport where the pictures at `address` are:
    // the lines that hold them, or the whole viewport when one of them
    // floats or has no line to tell where it is.
    QRegion onScreen(const QTextEdit& view, const QUrl& address) const;

private:
    QList<QUrl> names_;
    QHash<QUrl, QList<int>> positions_;
    QSet<QUrl> floating_;
};

}  // namespace ui
