/*
 * Wraps OpenSSL's random, digest and key derivation calls so that callers handle lowercase hex
 * text instead of raw bytes. When one of those calls fails an exception is thrown, so a buffer
 * that was not properly filled is never returned as a result.
 */
#include "Crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <stdexcept>
#include <vector>

namespace standin {

namespace {

std::string toHex(const unsigned char* data, size_t size) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(size * 2);
    for (size_t i = 0; i < size; ++i) {
        // High half first: 0xa7 becomes 'a' and then '7', so n bytes give 2n characters.
        hex.push_back(digits[data[i] >> 4]);
        hex.push_back(digits[data[i] & 0x0f]);
    }
    return hex;
}

}  // namespace

std::string randomHex(size_t bytes) {
    std::vector<unsigned char> buffer(bytes);
    if (RAND_bytes(buffer.data(), static_cast<int>(buffer.size())) != 1) {
        throw std::runtime_error("no random bytes available");
    }
    return toHex(buffer.data(), buffer.size());
}

std::string sha256Hex(std::string_view data) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_Digest(data.data(), data.size(), digest, &size, EVP_sha256(), nullptr) != 1) {
        throw std::runtime_error("SHA-256 failed");
    }
    return toHex(digest, size);
}

std::string passwordHash(std::string_view password, std::string_view saltHex, int iterations) {
    unsigned char key[32];
    // The salt goes in as its hex characters, not decoded to bytes; decoding it would give a
    // different key for the same password.
    if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                          reinterpret_cast<const unsigned char*>(saltHex.data()),
                          static_cast<int>(saltHex.size()), iterations, EVP_sha256(), sizeof key, key) != 1) {
        throw std::runtime_error("PBKDF2 failed");
    }
    return toHex(key, sizeof key);
}

bool constantTimeEquals(std::string_view a, std::string_view b) {
    // The length test must come first, because CRYPTO_memcmp reads a.size() bytes from both.
    // Unequal lengths are answered at once, so the constant time holds for the content, not for
    // the length.
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace standin
