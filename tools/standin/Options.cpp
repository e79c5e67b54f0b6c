/*
 * Turns the argument list into an Options record in one pass from left to right, starting from the
 * struct's defaults. An option that takes a value pulls in the next argument and moves the loop
 * past it; numbers are then checked for form and range. The first mistake ends the parse with a
 * message in error. What must be present is checked after the loop, because options may come in
 * any order, and a repeated option overwrites the earlier one.
 */
#include "Options.h"

#include <charconv>

namespace standin {

namespace {

// The whole text must be one decimal number. For "80x" from_chars reads 80 but stops before the x,
// so the end check fails; empty text, a leading space or plus sign, and a number too large for 64
// bits fail as well.
bool toNumber(const std::string& text, std::int64_t& value) {
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

std::optional<Options> parseOptions(const std::vector<std::string>& args, std::string& error) {
    Options options;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Takes the next argument as it stands, even if it starts with dashes, so "--port -1"
        // reaches the range check. Advancing i keeps the loop from reading the value as an option.
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) {
                error = arg + " needs a value";
                return false;
            }
            out = args[++i];
            return true;
        };
        std::string text;
        if (arg == "--port") {
            // Read as 64 bits and narrowed only after the range check, so a large number cannot
            // wrap into a valid port.
            std::int64_t port = 0;
            if (!value(text)) return std::nullopt;
            if (!toNumber(text, port) || port < 0 || port > 65535) {
                error = "--port must be a number from 0 to 65535";
                return std::nullopt;
            }
            options.port = static_cast<int>(port);
        } else if (arg == "--data") {
            if (!value(options.dataFolder)) return std::nullopt;
        } else if (arg == "--site") {
            if (!value(options.siteFolder)) return std::nullopt;
        } else if (arg == "--api-key") {
            if (!value(options.apiKey)) return std::nullopt;
        } else if (arg == "--token-lifetime") {
            if (!value(text)) return std::nullopt;
            // Written straight into options; a value that fails the check is never seen, because
            // the whole record is dropped with nullopt.
            if (!toNumber(text, options.tokenLifetimeSeconds) || options.tokenLifetimeSeconds <= 0) {
                error = "--token-lifetime must be a positive number of seconds";
                return std::nullopt;
            }
        } else if (arg == "--hash-iterations") {
            if (!value(text)) return std::nullopt;
            // Service narrows this number to int, so the upper bound must stay within an int's
            // range.
            if (!toNumber(text, options.passwordIterations) || options.passwordIterations < 1000 ||
                options.passwordIterations > 10000000) {
                error = "--hash-iterations must be a number from 1000 to 10000000";
                return std::nullopt;
            }
        } else if (arg == "--member-quota" || arg == "--sessions-quota" || arg == "--database-quota") {
            // Bound by reference, so that one check serves three options; a new name in the
            // condition above needs its own arm here, or it would set the database quota.
            std::int64_t& quota = arg == "--member-quota"     ? options.memberQuotaBytes
                                  : arg == "--sessions-quota" ? options.sessionsQuotaBytes
                                                              : options.databaseQuotaBytes;
            if (!value(text)) return std::nullopt;
            if (!toNumber(text, quota) || quota < 1024) {
                error = arg + " must be a number of bytes, 1024 or more";
                return std::nullopt;
            }
        } else if (arg == "--signup-limit" || arg == "--request-limit" || arg == "--client-bytes" ||
                   arg == "--account-limit") {
            // As with the quotas, the last arm takes whatever is not named before it, here
            // --account-limit.
            std::int64_t& limit = arg == "--signup-limit"    ? options.signupsPerHour
                                  : arg == "--request-limit" ? options.openRequestsPerMinute
                                  : arg == "--client-bytes"  ? options.openBytesPerClient
                                                             : options.mostAccounts;
            if (!value(text)) return std::nullopt;
            if (!toNumber(text, limit) || limit < 1 || limit > 1'000'000'000'000) {
                error = arg + " must be a number from 1 to 1000000000000";
                return std::nullopt;
            }
        } else if (arg == "--peer-wait") {
            if (!value(text)) return std::nullopt;
            if (!toNumber(text, options.peerWaitSeconds) || options.peerWaitSeconds < 1 ||
                options.peerWaitSeconds > 3600) {
                error = "--peer-wait must be a number of seconds from 1 to 3600";
                return std::nullopt;
            }
        } else if (arg == "--plain-http") {
            options.plainHttp = true;
        } else if (arg == "--test-control") {
            options.testControl = true;
        } else {
            error = "unknown argument " + arg;
            return std::nullopt;
        }
    }
    // Negative only if --port was not given, since the loop refuses negative numbers; 0 is a valid
    // choice.
    if (options.port < 0) {
        error = "--port is required";
        return std::nullopt;
    }
    if (options.dataFolder.empty()) {
        error = "--data is required";
        return std::nullopt;
    }
    // The default is not empty, so this catches only an empty value given explicitly.
    if (options.apiKey.empty()) {
        error = "--api-key must not be empty";
        return std::nullopt;
    }
    return options;
}

}  // namespace standin
