#include "ui/main/HelpBrowser.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTimer>

#include "platform/AppLog.h"
#include "ui/main/HelpAddress.h"

namespace mainwindow {
namespace {

constexpr qint64 kLargestPage = 1024 * 1024;
constexpr int kTransferTimeoutMs = 30000;

}  // namespace

HelpBrowser::HelpBrowser(QWidget* parent) : QTextBrowser(parent), network_(new QNetworkAccessManager(this)) {
    setOpenLinks(false);
    setOpenExternalLinks(false);
    connect(network_, &QNetworkAccessManager::finished, this, &HelpBrowser::finished);
}

void HelpBrowser::LoadURL(const QUrl& url) {
    url_ = url;
    // Start the transfer from the event loop, so the window shows first.
    QTimer::singleShot(0, this, &HelpBrowser::Refresh);
}

void HelpBrowser::Refresh() {
    if (!pageAddressAllowed(url_)) {
        platform::AppLog::app(QStringLiteral("Help page address refused: ") + url_.toString());
        return;
    }
    if (pending_) return;  // the page is on its way already
    QNetworkRequest request(url_);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(kTransferTimeoutMs);
    if (url_.scheme() == QLatin1String("https") && !caFile_.isEmpty()) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setCaCertificates(QSslCertificate::fromPath(caFile_));
        request.setSslConfiguration(tls);
    }
    pending_ = network_->get(request);
}

void HelpBrowser::finished(QNetworkReply* reply) {
    reply->deleteLater();
    if (reply == pending_) pending_ = nullptr;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || status != 200) return;
    const QByteArray page = reply->read(kLargestPage);
    setHtml(QString::fromUtf8(page));
    ++pagesShown_;
    emit pageShown();
}

QVariant HelpBrowser::loadResource(int, const QUrl&) { return {}; }

}  // namespace mainwindow
