#pragma once

#include <QSet>
#include <QTextDocument>
#include <functional>

#include "ui/widgets/PageRebuild.h"
#include "ui/widgets/ReaderLimits.h"
#include "ui/widgets/StyleRules.h"

class QTextEdit;

namespace ui {

// A rich-text document that never reads a local file on a page's behalf.
// QTextDocument itself opens file:// and base-relative names that its
// view does not provide, and its picture handler reads any picture it gets
// nothing for straight from the file named in the page. Here every resource
// comes from the loader or not at all, and a picture that is not (yet)
// there is a blank placeholder, so no name ever reaches the file system.
//
// Pages shown through showPage() go through the page reader first: parsed,
// rebuilt within ReaderLimits (PageRebuild.h), and given only the style
// rules the rich-text reader matches cheaply (StyleRules.h), those of the
// sheets the page links to included, which the loader provides.
class PageDocument : public QTextDocument {
    Q_OBJECT

public:
    // Gives the resource of `type` at `name` (resolved against the base),
    // or an invalid QVariant when there is none now.
    using Loader = std::function<QVariant(int type, const QUrl& name)>;

    PageDocument(Loader loader, QObject* parent);

    // What a picture that is not there shows: one transparent pixel.
    static const QImage& placeholder();

    // Lays `html` out in `view`, whose document this is. The page is read
    // once however often it is laid out again (as its pictures and style
    // sheets arrive), and what was cut is logged once.
    void showPage(QTextEdit& view, const QString& html, const ReaderLimits& limits);
    // The document as showPage() last laid it out.
    const QString& shownHtml() const { return shown_; }
    // The shown page's links that ask for another window, as it writes them.
    const QStringList& newWindowLinks() const { return rebuilt_.newWindowLinks; }

protected:
    QVariant loadResource(int type, const QUrl& name) override;

private:
    QString styleSheets(const ReaderLimits& limits);
    void keepRules(const QString& css, const QUrl& from, int importDepth, StyleBudget& budget, QString& kept);
    void logOnce(const QString& line);

    Loader loader_;
    // The page last given to showPage() and what the reader made of it.
    QString page_;
    RebuiltPage rebuilt_;
    QString shown_;
    QSet<QString> logged_;
};

}  // namespace ui
