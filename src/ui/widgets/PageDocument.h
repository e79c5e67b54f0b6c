#pragma once

#include <QTextDocument>
#include <functional>

namespace ui {

// A rich-text document that never reads a local file on a page's behalf.
// QTextDocument itself opens file:// and base-relative names that its
// view does not provide, and its picture handler reads any picture it gets
// nothing for straight from the file named in the page. Here every picture
// comes from the loader or not at all, and a picture that is not (yet)
// there is a blank placeholder, so no name ever reaches the file system.
// Style sheets never load here: the page reader (PageReading.h) has put
// the page's rules in the document it gives.
class PageDocument : public QTextDocument {
    Q_OBJECT

public:
    // Gives the resource of `type` at `name` (resolved against the base),
    // or an invalid QVariant when there is none now.
    using Loader = std::function<QVariant(int type, const QUrl& name)>;

    PageDocument(Loader loader, QObject* parent);

    // What a picture that is not there shows: one transparent pixel.
    static const QImage& placeholder();

    // The document as the page reader last gave it to be laid out.
    const QString& shownHtml() const { return shown_; }
    void setShownHtml(const QString& html) { shown_ = html; }

protected:
    QVariant loadResource(int type, const QUrl& name) override;

private:
    Loader loader_;
    QString shown_;
};

}  // namespace ui
