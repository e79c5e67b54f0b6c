/*
 * Fetches one page or picture with a blocking GET and sorts the outcome into content, a problem or
 * a failure. run() does the transfer; workerBody() wraps it with the optional step, and both
 * startInBackground() overloads queue that same body, differing only in how the result gets back
 * to the caller.
 */
#include "ui/widgets/HelpPageFetch.h"

#include <utility>

#include "kits/PageText.h"
#include "kits/RestClient.h"
#include "platform/BackgroundResult.h"
#include "ui/widgets/PageAddress.h"

namespace ui {
namespace {

// Path and query as they go on the request line; the fragment stays here.
QString pathWithQuery(const QUrl& url) {
    QString path = url.path(QUrl::FullyEncoded);
    // A request line needs a path, so an address with only a host asks for "/".
    if (path.isEmpty()) path = QStringLiteral("/");
    if (url.hasQuery()) path += QLatin1Char('?') + url.query(QUrl::FullyEncoded);
    return path;
}

}  // namespace

QString notShownLine(const QString& what, const QString& problem, const QUrl& url) {
    return what + QStringLiteral(" not shown: ") + problem + QStringLiteral(" (") + url.toString() +
           QStringLiteral(")");
}

HelpPageFetch::HelpPageFetch(QUrl url, QString caFile, Content content)
    : url_(std::move(url)), caFile_(std::move(caFile)), content_(content) {}

HelpPageResult HelpPageFetch::run(const platform::BackgroundWork::CancelFlag* cancelled) const {
    HelpPageResult result;
    // A refused address returns the default result: status 0 and no text in problem or failure, so
    // shown() is false and no reason is given.
    if (!pageAddressAllowed(url_)) return result;
    const bool tls = url_.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;

    kits::RestClient client;
    client.SetCaFile(caFile_);
    client.SetConnectTimeoutMs(kConnectTimeoutMs);
    client.SetIdleTimeoutMs(kIdleTimeoutMs);
    const bool picture = content_ == Content::Picture;
    client.SetLargestReplyBytes(picture ? kLargestPictureBytes : kLargestPageBytes);
    if (cancelled != nullptr) client.SetCancelFlag(cancelled);
    // The request may open a connection of its own: a site that closes each
    // connection after one reply has closed the connect's by then.
    if (!client.Connect(url_.host(), url_.port(tls ? 443 : 80), tls, /*autoReconnect=*/true)) {
        result.failure = client.LastErrorText();
        return result;
    }

    const QByteArray bytes = client.FullRequestBytes(QStringLiteral("GET"), pathWithQuery(url_));
    result.status = client.ResponseStatusCode();
    // Status 0 means no reply came, so the client's own error is the reason; a 404 gives "the site
    // answered 404".
    if (result.status != 200) {
        result.failure = result.status == 0 ? client.LastErrorText()
                                            : QStringLiteral("the site answered %1").arg(result.status);
        return result;
    }
    // A 200 reply can still have failed while its body was read. Setting problem makes shown()
    // false, and bytes and page stay empty.
    if (!client.LastMethodSuccess()) {
        result.problem = client.LastErrorText();
        return result;
    }
    result.bytes = bytes;
    if (!picture) result.page = kits::decodePage(bytes, client.ResponseContentType());
    return result;
}

// The return type is deduced, so this definition must stay above the two overloads that call it.
auto HelpPageFetch::workerBody(WorkerStep workerStep) const {
    // Captures a copy of the fetch, because the HelpPageFetch may be a temporary that is gone
    // before the worker runs.
    return [fetch = *this,
            workerStep = std::move(workerStep)](const platform::BackgroundWork::CancelFlag& cancelled) {
        HelpPageResult result = fetch.run(&cancelled);
        // The step may change the result in place; it is skipped for a result that is not shown or
        // once cancellation is raised.
        if (workerStep && result.shown() && !cancelled) workerStep(result, cancelled);
        return result;
    };
}

platform::BackgroundWork::Handle HelpPageFetch::startInBackground(
    QObject* receiver, std::function<void(const HelpPageResult&)> onArrival, WorkerStep workerStep) const {
    return platform::startForReceiver(QStringLiteral("help page"), receiver,
                                      workerBody(std::move(workerStep)), std::move(onArrival));
}

platform::BackgroundWork::Handle HelpPageFetch::startInBackground(
    std::shared_ptr<platform::ResultDoor> door, std::function<void(const HelpPageResult&)> onArrival,
    WorkerStep workerStep) const {
    return platform::startForDoor(QStringLiteral("page resource"), std::move(door),
                                  workerBody(std::move(workerStep)), std::move(onArrival));
}

}  // namespace ui
