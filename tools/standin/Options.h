#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace standin {

// The web API key the program ships with; clients must send it as "key=".
inline constexpr const char* kDefaultApiKey = "Kq3vT8mWz1RbN5xPd7LhY2cFg9JsU4eVo6Ai0Qw";

struct Options {
    int port = -1;  // 0 picks a free port
    std::string dataFolder;
    std::string siteFolder;
    std::string apiKey = kDefaultApiKey;
    std::int64_t tokenLifetimeSeconds = 3600;
    // PBKDF2 rounds for new password hashes; tests lower it to stay fast.
    std::int64_t passwordIterations = 100000;
    // Bytes of the database one member may store.
    std::int64_t memberQuotaBytes = 10 * 1024 * 1024;
    // Bytes everything below /sessions may hold together: every member reads
    // it whole, so it stays well inside what a client takes in one reply.
    std::int64_t sessionsQuotaBytes = 8 * 1024 * 1024;
    // Bytes the whole tree may hold, all members and /sessions together, so
    // that signing up ever more members cannot grow the database without end.
    std::int64_t databaseQuotaBytes = 256 * 1024 * 1024;
    // Accounts the stand-in keeps at most, for the same reason.
    std::int64_t mostAccounts = 10000;
    // Sign-ups one client address may make per hour.
    std::int64_t signupsPerHour = 20;
    // Requests one client address may make per minute to /collect, and
    // the same again to /bugreporter.php (neither needs a sign-in).
    std::int64_t openRequestsPerMinute = 120;
    // Body bytes one client address may send to /collect, and the same
    // again to /bugreporter.php, while the stand-in runs.
    std::int64_t openBytesPerClient = 64 * 1024 * 1024;
    // The longest the stand-in waits for a peer to send or take the next
    // bytes; a whole request (TLS handshake, or header and body) may take
    // twice as long to arrive.
    std::int64_t peerWaitSeconds = 5;
    bool plainHttp = false;
    bool testControl = false;
};

// Parses the command line; on a mistake returns nullopt and fills error.
std::optional<Options> parseOptions(const std::vector<std::string>& args, std::string& error);

inline constexpr const char* kUsage =
    "usage: quorvane-standin --port PORT --data DIR [--site DIR] [--api-key KEY]\n"
    "                        [--token-lifetime SECONDS] [--hash-iterations N] [--member-quota BYTES]\n"
    "                        [--sessions-quota BYTES] [--database-quota BYTES] [--account-limit N]\n"
    "                        [--signup-limit N] [--request-limit N] [--client-bytes BYTES]\n"
    "                        [--peer-wait SECONDS] [--plain-http] [--test-control]\n";

}  // namespace standin
