/*
 * Folds loopback addresses into one shared client name by comparing their text, and passes other
 * addresses through unchanged.
 */
#include "ClientAddress.h"

namespace standin {

namespace {

const char* const kThisComputer = "this computer";

bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

bool isLoopback(const std::string& address) {
    // The ::ffff: form is an IPv4 peer as an IPv6 socket shows it.
    return startsWith(address, "127.") || startsWith(address, "::ffff:127.") || address == "::1";
}

}  // namespace

std::string clientOf(const std::string& address) { return isLoopback(address) ? kThisComputer : address; }

}  // namespace standin
