/*
 * Makes RSA keys, derives the public half from a private key's PEM text, and signs bodies, all
 * through OpenSSL. Keys cross the interface as strings only: each call that needs the private key
 * parses the PEM again, and no state is kept between calls. OpenSSL objects are held in
 * unique_ptrs, so they are freed on the throwing paths too.
 */
#include "UpdateSigning.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <memory>
#include <stdexcept>

namespace updatesign {
namespace {

struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct BioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
struct DigestFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;

// Each byte gives two digits, high half first: 0x4f becomes "4F".
std::string upperHex(const unsigned char* bytes, size_t size) {
    static const char* const kDigits = "0123456789ABCDEF";
    std::string hex;
    hex.reserve(size * 2);
    for (size_t i = 0; i < size; ++i) {
        hex.push_back(kDigits[bytes[i] >> 4]);
        hex.push_back(kDigits[bytes[i] & 0x0f]);
    }
    return hex;
}

// The memory BIO reads pem in place without copying it, so pem has to outlive the BIO. The type
// check turns away keys that parse but are not RSA, such as elliptic curve keys.
Key readPrivateKey(const std::string& pem) {
    std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(pem.data(), int(pem.size())));
    Key key(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr);
    if (!key || EVP_PKEY_base_id(key.get()) != EVP_PKEY_RSA)
        throw std::runtime_error("the private key is not a readable RSA key");
    return key;
}

std::string publicHex(EVP_PKEY* key) {
    // A null pointer makes i2d_PUBKEY allocate the buffer itself, which the caller then has to
    // release with OPENSSL_free.
    unsigned char* der = nullptr;
    const int size = i2d_PUBKEY(key, &der);
    if (size <= 0) throw std::runtime_error("the public key cannot be written");
    std::string hex = upperHex(der, size_t(size));
    OPENSSL_free(der);
    return hex;
}

}  // namespace

KeyPair generateKeyPair() {
    Key key(EVP_RSA_gen(2048));
    if (!key) throw std::runtime_error("no RSA key could be made");
    std::unique_ptr<BIO, BioFree> bio(BIO_new(BIO_s_mem()));
    if (!bio || PEM_write_bio_PrivateKey(bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1)
        throw std::runtime_error("the private key cannot be written");
    char* data = nullptr;
    // data points into the BIO's own buffer, so the text is copied into the result before bio is
    // freed.
    const long size = BIO_get_mem_data(bio.get(), &data);
    return {std::string(data, size_t(size)), publicHex(key.get())};
}

std::string publicKeyHexOf(const std::string& privateKeyPem) {
    return publicHex(readPrivateKey(privateKeyPem).get());
}

std::string signPacket(const std::string& body, const std::string& privateKeyPem) {
    const Key key = readPrivateKey(privateKeyPem);
    std::unique_ptr<EVP_MD_CTX, DigestFree> context(EVP_MD_CTX_new());
    EVP_PKEY_CTX* keyContext = nullptr;
    size_t size = 0;
    // keyContext belongs to context and is not freed separately. The last call passes no signature
    // buffer, so it only reports the room needed: 256 bytes for a 2048-bit key.
    if (!context || EVP_DigestSignInit(context.get(), &keyContext, EVP_sha256(), nullptr, key.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(keyContext, RSA_PKCS1_PADDING) != 1 ||
        EVP_DigestSign(context.get(), nullptr, &size, reinterpret_cast<const unsigned char*>(body.data()),
                       body.size()) != 1)
        throw std::runtime_error("the body cannot be signed");
    std::string signature(size, '\0');
    if (EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &size,
                       reinterpret_cast<const unsigned char*>(body.data()), body.size()) != 1)
        throw std::runtime_error("the body cannot be signed");
    // size now holds the length actually written; 256 bytes give 512 hex digits.
    return "TARN " + upperHex(reinterpret_cast<const unsigned char*>(signature.data()), size) + "\n" + body;
}

}  // namespace updatesign
