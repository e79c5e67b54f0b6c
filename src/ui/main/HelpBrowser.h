#pragma once

#include <QTextBrowser>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;

namespace mainwindow {

// The help panel's viewer: shows one page fetched from the maker's web site
// as rich text. It runs no scripts and loads nothing besides the page
// itself (images, style sheets and links are refused), and fetches only
// addresses that pageAddressAllowed() accepts, without following redirects.
class HelpBrowser : public QTextBrowser {
    Q_OBJECT

public:
    explicit HelpBrowser(QWidget* parent = nullptr);

    // Starts fetching the page; the view changes when it arrives.
    void LoadURL(const QUrl& url);
    // Fetches the last page again.
    void Refresh();
    // Where pages come from; PEM roots to trust (empty: the system's).
    void setCaFile(const QString& caFile) { caFile_ = caFile; }
    QUrl pageUrl() const { return url_; }
    // How many pages have arrived and been shown.
    int pagesShown() const { return pagesShown_; }

    QVariant loadResource(int type, const QUrl& name) override;

signals:
    void pageShown();

private:
    void finished(QNetworkReply* reply);

    QNetworkAccessManager* network_ = nullptr;
    QUrl url_;
    QString caFile_;
    QNetworkReply* pending_ = nullptr;
    int pagesShown_ = 0;
};

}  // namespace mainwindow
