#pragma once

#include <QSet>
#include <QTextDocument>
#include <functional>

#include "ui/widgets/PageCost.h"

class QTextEdit;

namespace ui {

// A rich-text document that never reads a local file on a page's behalf.
// QTextDocument itself opens file:// and base-relative names that its
// view does not provide, and its picture handler reads any picture it gets
// nothing for straight from the file named in the page. Here every resource
// comes from the loader or not at all, and a picture that is not (yet)
// there is a blank placeholder, so no name ever reaches the file system.
//
// Pages shown through showPage() are bounded in what they cost to lay out
// (PageCost.h), the style sheets they link to included.
class PageDocument : public QTextDocument {
    Q_OBJECT

public:
    // Gives the resource of `type` at `name` (resolved against the base),
    // or an invalid QVariant when there is none now.
    using Loader = std::function<QVariant(int type, const QUrl& name)>;

    PageDocument(Loader loader, QObject* parent);

    // What a picture that is not there shows: one transparent pixel.
    static const QImage& placeholder();

    // Lays `html` out in `view`, whose document this is, bounded by
    // `limits`. What was cut is logged once for each page, however often
    // it is laid out again.
    void showPage(QTextEdit& view, const QString& html, const PageLimits& limits);
    // The page as showPage() last laid it out, after its bounds.
    const QString& shownHtml() const { return bounded_.html; }

protected:
    QVariant loadResource(int type, const QUrl& name) override;

private:
    QVariant styleSheet(const QVariant& value, const QUrl& name);

    Loader loader_;
    StyleAllowance sheetsLeft_{PageLimits().mostStyleWork, PageLimits().longestStyleSheets};
    // The page last given to showPage() and what its bounds left of it: a
    // page laid out again as its pictures arrive is not bounded anew. A
    // document serves one viewer, whose limits do not change.
    QString shownPage_;
    BoundedPage bounded_{{}, {}, {PageLimits().mostStyleWork, PageLimits().longestStyleSheets}};
    QSet<QUrl> sheetsLogged_;
};

}  // namespace ui
