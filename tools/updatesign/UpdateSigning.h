#pragma once

#include <string>

namespace updatesign {

// A signing key pair: the private key as PEM, the public key as the
// upper-case hex of its DER SubjectPublicKeyInfo (the program's form).
struct KeyPair {
    std::string privateKeyPem;
    std::string publicKeyHex;
};

// A new 2048-bit RSA key pair. Raises std::runtime_error on failure.
KeyPair generateKeyPair();

// The public half of a PEM private key, in the program's hex form.
std::string publicKeyHexOf(const std::string& privateKeyPem);

// The update packet: "TARN ", the hex RSA signature (PKCS#1 v1.5, SHA-256)
// of body, a line break, then body unchanged. Raises std::runtime_error
// when the key cannot be read or used.
std::string signPacket(const std::string& body, const std::string& privateKeyPem);

}  // namespace updatesign
