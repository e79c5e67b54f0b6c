#pragma once

#include <QString>
#include <atomic>
#include <optional>

// What RestClient asks of the reads started by ReadAhead (kits-internal).
namespace kits::readahead {

// The service and trusted roots a read went to; a client matches only on
// all four.
struct Target {
    QString host;
    int port = 0;
    bool tls = true;
    QString caFile;
};

struct ConnectOutcome {
    bool connected = false;
    QString errorText;
};

struct Reply {
    bool success = false;
    int statusCode = 0;
    QString statusText;
    QString body;
    QString errorText;
};

// Waits for the connect outcome of the oldest read to target nobody has
// taken yet; nullopt when there is none (or on the reads' own threads, or
// when cancel is raised). A failed connect is reported once and the read
// dropped.
std::optional<ConnectOutcome> awaitConnect(const Target& target, const std::atomic<bool>* cancel);

// Takes the reply of the read of exactly pathWithQuery on target, waiting
// for it when it is still under way; nullopt when there is none, it was
// taken already, or its connect failed.
std::optional<Reply> takeReply(const Target& target, const QString& pathWithQuery,
                               const std::atomic<bool>* cancel);

}  // namespace kits::readahead
