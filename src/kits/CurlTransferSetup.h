#pragma once

// What a libcurl transfer needs beside the network policy: where its body,
// headers and progress go, and the credentials that answer a server's
// challenge.
#include <curl/curl.h>

#include <QString>

namespace kits {

// Receiver has libcurl's callbacks as static onData, onHeader and onProgress.
template <typename Receiver>
void routeTransferTo(CURL* easy, Receiver* receiver) {
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Receiver::onData);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, receiver);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Receiver::onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, receiver);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &Receiver::onProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, receiver);
}

// libcurl keeps its own copies of the user and password.
inline void answerWithCredentials(CURL* easy, bool digest, const QString& user, const QString& password) {
    curl_easy_setopt(easy, CURLOPT_HTTPAUTH, digest ? CURLAUTH_DIGEST : CURLAUTH_BASIC);
    curl_easy_setopt(easy, CURLOPT_USERNAME, user.toUtf8().constData());
    curl_easy_setopt(easy, CURLOPT_PASSWORD, password.toUtf8().constData());
}

}  // namespace kits
