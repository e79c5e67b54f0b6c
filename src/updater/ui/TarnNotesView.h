#pragma once

#include <QTextBrowser>
#include <functional>

// The release-notes view of the update window: rich text only, no scripts,
// nothing loaded besides the notes themselves. A clicked link never changes
// the notes; an http or https link opens in the desktop's browser, any
// other link is ignored.
namespace Tarn {

class TarnNotesView : public QTextBrowser {
    Q_OBJECT

public:
    explicit TarnNotesView(QWidget* parent = nullptr);

    // Shows the notes, with relative references counted from baseFile.
    void showNotes(const QString& html, const QString& baseFile);

    QVariant loadResource(int type, const QUrl& name) override;

    // How a link reaches the browser; tests record instead.
    static void SetBrowserOpener(std::function<void(const QUrl&)> open);

private:
    void linkClicked(const QUrl& url);
};

}  // namespace Tarn
