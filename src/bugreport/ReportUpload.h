#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>

#include "platform/BackgroundWork.h"

namespace BugReporter {

// A form field value with every byte but the unreserved ones (letters,
// digits, "-", ".", "_", "~") percent-encoded, "+" and blanks included.
QByteArray encodeFormValue(const QByteArray& value);
// "text=...&reason=..." as the report service takes it.
QByteArray reportFormBody(const QByteArray& text, const QString& reason);

// How an upload ended.
struct UploadOutcome {
    enum class Kind {
        Reply,         // a whole reply arrived (any status)
        HostNotFound,  // the service's name did not resolve
        Failed,        // anything else: refused, closed early, timed out, too large
    };
    Kind kind = Kind::Failed;
    int status = 0;
    QByteArray body;
    // libcurl's code for Failed and HostNotFound, shown as the status line's
    // error number.
    int errorCode = 0;
    QString errorText;

    // The service took the report: the body starts with "OK" in any case.
    bool accepted() const;
};

// Posts one report (POST, form-encoded) over the program's network policy.
class ReportUpload {
public:
    static constexpr int kConnectTimeoutMs = 15000;
    // A reply that stalls this long ends the upload.
    static constexpr int kIdleTimeoutMs = 30000;
    static constexpr int kDeadlineMs = 120000;
    static constexpr qint64 kLargestReplyBytes = 1024 * 1024;

    // Blocking; the cancel flag may end it early. connected runs (on this
    // thread) once the connection is up, before the request goes out.
    static UploadOutcome run(const QUrl& url, const QByteArray& body,
                             const platform::BackgroundWork::CancelFlag* cancelled = nullptr,
                             const std::function<void()>& connected = {});

    // Runs the upload as background work and hands the connection's coming
    // up to onConnected and the outcome to onDone, both on receiver's
    // thread, unless receiver is gone by then. Dropping the handle cancels
    // the upload.
    static platform::BackgroundWork::Handle start(const QUrl& url, QByteArray body, QObject* receiver,
                                                  std::function<void()> onConnected,
                                                  std::function<void(const UploadOutcome&)> onDone);
};

}  // namespace BugReporter
