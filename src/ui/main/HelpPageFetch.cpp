#include "ui/main/HelpPageFetch.h"

#include <utility>

#include "kits/RestClient.h"
#include "ui/main/HelpAddress.h"

namespace mainwindow {
namespace {

// Path and query as they go on the request line; the fragment stays here.
QString pathWithQuery(const QUrl& url) {
    QString path = url.path(QUrl::FullyEncoded);
    if (path.isEmpty()) path = QStringLiteral("/");
    if (url.hasQuery()) path += QLatin1Char('?') + url.query(QUrl::FullyEncoded);
    return path;
}

}  // namespace

HelpPageFetch::HelpPageFetch(QUrl url, QString caFile) : url_(std::move(url)), caFile_(std::move(caFile)) {}

void HelpPageFetch::setTimeouts(int connectMs, int idleMs) {
    connectTimeoutMs_ = connectMs;
    idleTimeoutMs_ = idleMs;
}

HelpPageResult HelpPageFetch::run() const {
    HelpPageResult result;
    if (!pageAddressAllowed(url_)) return result;
    const bool tls = url_.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;

    kits::RestClient client;
    client.SetCaFile(caFile_);
    client.SetConnectTimeoutMs(connectTimeoutMs_);
    client.SetIdleTimeoutMs(idleTimeoutMs_);
    client.SetLargestReplyBytes(kLargestPageBytes);
    if (!client.Connect(url_.host(), url_.port(tls ? 443 : 80), tls, false)) return result;

    const QString page = client.FullRequestNoBody(QStringLiteral("GET"), pathWithQuery(url_));
    result.status = client.ResponseStatusCode();
    if (result.status != 200) return result;
    if (!client.LastMethodSuccess()) {
        result.problem = QStringLiteral("Help page not shown: ") + client.LastErrorText();
        return result;
    }
    result.page = page;
    return result;
}

}  // namespace mainwindow
