#pragma once

#include <string>
#include <string_view>

namespace standin {

// Hex text of n random bytes from OpenSSL's generator.
std::string randomHex(size_t bytes);
// Hex text of the SHA-256 digest; tokens are stored only in this form.
std::string sha256Hex(std::string_view data);
// Hex text of a PBKDF2-HMAC-SHA-256 key for the password.
std::string passwordHash(std::string_view password, std::string_view saltHex, int iterations);
bool constantTimeEquals(std::string_view a, std::string_view b);

constexpr int kPasswordIterations = 100000;

}  // namespace standin
