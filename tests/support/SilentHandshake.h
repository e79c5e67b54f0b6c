#pragma once

// An attempt on a peer that takes the connection and never answers the TLS
// handshake: what ends it.
#include <gtest/gtest.h>

#include <chrono>

#include "LoopbackSockets.h"
#include "kits/NetworkPolicy.h"
#include "kits/RestClient.h"

namespace testing_support {

// Whether attempt(port), made on such a peer's port and giving its error
// text ("" when it got through), fails as a time-out, and ends by the
// time-out set rather than the default one. The default cannot end an
// attempt before it has gone on that long, whatever the machine's load, so
// the attempt's own length tells the two apart. libcurl's words after
// "Timeout was reached" depend on whether it caught the time-out in the TCP
// connect or inside the handshake, which a loaded machine decides, so they
// are not read.
template <typename Attempt>
::testing::AssertionResult silentHandshakeEndsAtTheTimeOutSetIn(Attempt attempt) {
    SilentListener listener;
    if (listener.port() == 0) return ::testing::AssertionFailure() << "no listener";
    const auto start = std::chrono::steady_clock::now();
    const QString error = attempt(listener.port());
    const auto waited = std::chrono::steady_clock::now() - start;
    if (error.isEmpty()) return ::testing::AssertionFailure() << "got through";
    if (!error.contains(QStringLiteral("failed: Timeout was reached")))
        return ::testing::AssertionFailure() << "not a time-out: " << error.toStdString();
    const auto waitedMs = std::chrono::duration_cast<std::chrono::milliseconds>(waited).count();
    if (waitedMs >= kits::NetworkPolicy::kDefaultConnectTimeoutMs)
        return ::testing::AssertionFailure()
               << "took " << waitedMs << " ms, no less than the default time-out of "
               << kits::NetworkPolicy::kDefaultConnectTimeoutMs << " ms: " << error.toStdString();
    return ::testing::AssertionSuccess();
}

// The same for the REST client's Connect with that connect time-out.
inline ::testing::AssertionResult silentHandshakeEndsAtTheTimeOutSet(int connectTimeoutMs) {
    return silentHandshakeEndsAtTheTimeOutSetIn([connectTimeoutMs](int port) {
        kits::RestClient client;
        client.SetConnectTimeoutMs(connectTimeoutMs);
        const bool connected = client.Connect("127.0.0.1", port, true, true);
        return connected || client.LastMethodSuccess() ? QString() : client.LastErrorText();
    });
}

}  // namespace testing_support
