#pragma once

// A connect to a peer that takes the connection and never answers the TLS
// handshake: what ends it.
#include <gtest/gtest.h>

#include <chrono>

#include "LoopbackSockets.h"
#include "kits/RestClient.h"

namespace testing_support {

// Whether the connect fails, as a time-out, and ends by the time-out set
// rather than the default one. The default cannot end a connect before it
// has gone on that long, whatever the machine's load, so the connect's own
// length tells the two apart. libcurl's words after "Timeout was reached"
// depend on whether it caught the time-out in the TCP connect or inside the
// handshake, which a loaded machine decides, so they are not read.
inline ::testing::AssertionResult silentHandshakeEndsAtTheTimeOutSet(int connectTimeoutMs) {
    SilentListener listener;
    if (listener.port() == 0) return ::testing::AssertionFailure() << "no listener";
    kits::RestClient client;
    client.SetConnectTimeoutMs(connectTimeoutMs);
    const auto start = std::chrono::steady_clock::now();
    const bool connected = client.Connect("127.0.0.1", listener.port(), true, true);
    const auto waited = std::chrono::steady_clock::now() - start;
    const QString error = client.LastErrorText();
    if (connected || client.LastMethodSuccess()) return ::testing::AssertionFailure() << "connected";
    if (!error.contains(QStringLiteral("failed: Timeout was reached")))
        return ::testing::AssertionFailure() << "not a time-out: " << error.toStdString();
    const auto waitedMs = std::chrono::duration_cast<std::chrono::milliseconds>(waited).count();
    if (waitedMs >= kits::RestClient::kDefaultConnectTimeoutMs)
        return ::testing::AssertionFailure()
               << "took " << waitedMs << " ms, as long as the default time-out: " << error.toStdString();
    return ::testing::AssertionSuccess();
}

}  // namespace testing_support
