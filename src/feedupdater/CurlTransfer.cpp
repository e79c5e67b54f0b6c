/*
 * Ties one libcurl easy handle to one object. prepare() registers plain functions with the
 * object's address, and these forward body, trace and progress to its methods, so the object must
 * not move while the handle is in use. Flags record an oversized body or a failed sink, which the
 * libcurl result alone does not tell apart.
 */
#include "feedupdater/CurlTransfer.h"

#include <curl/curl.h>

namespace feedupdater {
namespace {

// Libcurl goes on only if the full byte count comes back; the error value ends the transfer.
size_t writeBody(char* data, size_t size, size_t count, void* self) {
    const size_t bytes = size * count;
    return static_cast<CurlTransfer*>(self)->takeBody(data, static_cast<qint64>(bytes))
               ? bytes
               : CURL_WRITEFUNC_ERROR;
}

int debugText(CURL*, curl_infotype type, char* data, size_t size, void* self) {
    // The trace and the headers; bodies and TLS records stay out of the transcript.
    if (type == CURLINFO_TEXT || type == CURLINFO_HEADER_IN || type == CURLINFO_HEADER_OUT)
        static_cast<CurlTransfer*>(self)->takeDebugText(data, static_cast<qint64>(size));
    return 0;
}

// A nonzero return makes libcurl end with result 42, for which downloadFailureText() gives an
// empty text.
int progress(void* self, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t, curl_off_t) {
    return static_cast<CurlTransfer*>(self)->progressAsksAbort(dlTotal, dlNow) ? 1 : 0;
}

}  // namespace

CurlTransfer::CurlTransfer() {
    kits::ensureCurlReady();
    easy_ = curl_easy_init();
}

CurlTransfer::~CurlTransfer() { curl_easy_cleanup(static_cast<CURL*>(easy_)); }

long CurlTransfer::GetInfoResponseCode() const {
    long status = 0;
    curl_easy_getinfo(static_cast<CURL*>(easy_), CURLINFO_RESPONSE_CODE, &status);
    return status;
}

void CurlTransfer::prepare() {
    CURL* easy = static_cast<CURL*>(easy_);
    // Libcurl copies the string, so the temporary may go; a later change of OptionURL needs
    // another prepare().
    curl_easy_setopt(easy, CURLOPT_URL, OptionURL.toUtf8().constData());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &writeBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy, CURLOPT_DEBUGFUNCTION, &debugText);
    curl_easy_setopt(easy, CURLOPT_DEBUGDATA, this);
    // Progress calls are off by default; without them Cancel would be noticed only when body data
    // arrives.
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &progress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(easy, CURLOPT_PRIVATE, this);
}

void CurlTransfer::noteFinished(int result) {
    // Libcurl gives this result when the size limit set on the handle is exceeded, which can
    // happen before takeBody() sees a byte.
    if (result == CURLE_FILESIZE_EXCEEDED) tooLarge_ = true;
}

// A block that would cross the limit is refused whole: with a limit of 100 and 90 taken, 20 more
// are dropped and the count stays 90, while 10 more still pass.
bool CurlTransfer::takeBody(const char* data, qint64 bytes) {
    if (Cancel) return false;
    // Counted here, not from OutputData: a sink keeps OutputData empty.
    if (largestBody > 0 && received_ + bytes > largestBody) {
        tooLarge_ = true;
        return false;
    }
    received_ += bytes;
    if (BodySink) {
        sinkFailed_ = !BodySink(data, bytes);
        return !sinkFailed_;
    }
    if (CollectOutputData) OutputData.append(data, static_cast<qsizetype>(bytes));
    return true;
}

void CurlTransfer::takeDebugText(const char* data, qint64 bytes) {
    if (!CollectDebugData) return;
    // With 262100 bytes held, 44 remain, so a block of 100 keeps its first 44.
    const qint64 room = kLargestDebugBytes - DebugData.size();
    if (room > 0) DebugData.append(data, static_cast<qsizetype>(std::min(room, bytes)));
}

bool CurlTransfer::progressAsksAbort(qint64 dlTotal, qint64 dlNow) {
    // Cancel stays set, so the handler is not asked again after it has requested the abort.
    if (!Cancel && Progress && Progress(*this, dlTotal, dlNow)) Cancel = true;
    return Cancel;
}

}  // namespace feedupdater
