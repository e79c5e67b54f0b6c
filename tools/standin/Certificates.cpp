/*
 * Builds a two-level certificate chain with OpenSSL and stores it as PEM files: a self-signed
 * authority, and a server certificate for localhost signed with the authority's key.
 * ensureCertificates looks for the three files it returns and calls createAll when one is missing,
 * which then makes a whole new set instead of filling the gap. In createAll a certificate gets its
 * key and subject, then its issuer name, then its extensions, and its signature last, because the
 * signature covers all of them. Failures passed to check leave as a std::runtime_error naming the
 * step.
 */
#include "Certificates.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

namespace standin {

namespace {

using KeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using CertPtr = std::unique_ptr<X509, decltype(&X509_free)>;
using FilePtr = std::unique_ptr<FILE, decltype(&std::fclose)>;

// Ten years of 365 days, 315360000 seconds, with leap days left out.
constexpr long kValiditySeconds = 10L * 365 * 24 * 3600;

void check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("certificate setup failed: ") + what);
}

KeyPtr newKey() {
    // The deleter is a plain function pointer, so it has to be handed over with the key.
    // unique_ptr does not call it for a null result, which check then reports.
    KeyPtr key(EVP_EC_gen("P-256"), EVP_PKEY_free);
    check(key != nullptr, "key generation");
    return key;
}

void setName(X509_NAME* name, const char* commonName) {
    // A length of -1 makes OpenSSL measure the string, a position of -1 appends the entry, and a
    // set of 0 starts a new name component, so O comes before CN.
    check(X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                                     reinterpret_cast<const unsigned char*>("Quorvane stand-in"), -1, -1,
                                     0) == 1,
          "name");
    check(X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                     reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0) == 1,
          "name");
}

void addExtension(X509* cert, X509* issuer, int nid, const char* value) {
    // The context tells OpenSSL which certificates the value text refers to: "hash" is computed
    // from the subject's public key, and "keyid" is taken from the issuer. The subject's key must
    // therefore be set before this is called.
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    check(ext != nullptr, "extension");
    check(X509_add_ext(cert, ext, -1) == 1, "extension");
    // X509_add_ext put a copy into the certificate, so this one is still ours to free.
    X509_EXTENSION_free(ext);
}

CertPtr newCertificate(EVP_PKEY* key, const char* commonName) {
    CertPtr cert(X509_new(), X509_free);
    check(cert != nullptr, "certificate");
    // Versions count from zero: 2 means X.509 v3, the version that allows extensions.
    check(X509_set_version(cert.get(), 2) == 1, "version");
    unsigned char serial[16];
    check(RAND_bytes(serial, sizeof serial) == 1, "serial");
    // Clearing the top bit keeps the serial within sixteen bytes of DER: a first byte of 0xff
    // becomes 0x7f, where a set top bit would need a seventeenth byte to stay positive. 127 random
    // bits remain.
    serial[0] &= 0x7f;
    BIGNUM* number = BN_bin2bn(serial, sizeof serial, nullptr);
    // The number is written into the serial the certificate already owns, so there is no new
    // object to attach or free.
    check(number != nullptr && BN_to_ASN1_INTEGER(number, X509_get_serialNumber(cert.get())) != nullptr,
          "serial");
    BN_free(number);
    // A day of slack for clocks that run behind.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -24L * 3600);
    // Counted from now, not from notBefore, so the whole span is the validity plus the day of
    // slack.
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), kValiditySeconds);
    check(X509_set_pubkey(cert.get(), key) == 1, "public key");
    setName(X509_get_subject_name(cert.get()), commonName);
    return cert;
}

void writeKey(const std::filesystem::path& path, EVP_PKEY* key) {
    // Private keys are readable by the owner only.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    check(fd >= 0, "writing the key");
    FilePtr file(::fdopen(fd, "w"), std::fclose);
    check(file != nullptr, "writing the key");
    // Without a cipher the PEM is unencrypted, so it can be loaded with no passphrase.
    check(PEM_write_PrivateKey(file.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1,
          "writing the key");
}

void writeCert(const std::filesystem::path& path, X509* cert) {
    FilePtr file(std::fopen(path.c_str(), "w"), std::fclose);
    check(file != nullptr, "writing the certificate");
    check(PEM_write_X509(file.get(), cert) == 1, "writing the certificate");
}

void createAll(const std::filesystem::path& folder, const CertificateFiles& files) {
    KeyPtr caKey = newKey();
    CertPtr ca = newCertificate(caKey.get(), "Quorvane stand-in CA");
    // Subject and issuer are the same name, which together with the signature by its own key makes
    // this a root.
    check(X509_set_issuer_name(ca.get(), X509_get_subject_name(ca.get())) == 1, "issuer");
    // pathlen:0 lets this authority sign end certificates but no further authorities beneath it.
    addExtension(ca.get(), ca.get(), NID_basic_constraints, "critical,CA:TRUE,pathlen:0");
    addExtension(ca.get(), ca.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
    // Has to be in place before the server's authority key identifier is made, which copies it
    // from here.
    addExtension(ca.get(), ca.get(), NID_subject_key_identifier, "hash");
    check(X509_sign(ca.get(), caKey.get(), EVP_sha256()) > 0, "signing the CA");

    KeyPtr serverKey = newKey();
    CertPtr server = newCertificate(serverKey.get(), "localhost");
    check(X509_set_issuer_name(server.get(), X509_get_subject_name(ca.get())) == 1, "issuer");
    addExtension(server.get(), ca.get(), NID_basic_constraints, "critical,CA:FALSE");
    addExtension(server.get(), ca.get(), NID_key_usage, "critical,digitalSignature,keyEncipherment");
    addExtension(server.get(), ca.get(), NID_ext_key_usage, "serverAuth");
    // Clients match the host they connected to against these entries. The IP entry is needed
    // besides the DNS one, because a DNS entry does not match a literal address.
    addExtension(server.get(), ca.get(), NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
    addExtension(server.get(), ca.get(), NID_subject_key_identifier, "hash");
    addExtension(server.get(), ca.get(), NID_authority_key_identifier, "keyid:always");
    // Signed with the authority's key, not the server's own; this is what makes trust in the
    // authority reach the server.
    check(X509_sign(server.get(), caKey.get(), EVP_sha256()) > 0, "signing the server certificate");

    // This path is not in CertificateFiles, so callers are not told of it and ensureCertificates
    // does not look for it.
    writeKey(folder / "ca-key.pem", caKey.get());
    writeKey(files.serverKey, serverKey.get());
    writeCert(files.serverCert, server.get());
    // Written last: its presence means the set is complete.
    writeCert(files.caCert, ca.get());
}

}  // namespace

CertificateFiles ensureCertificates(const std::filesystem::path& folder) {
    CertificateFiles files{folder / "ca.pem", folder / "server.pem", folder / "server-key.pem"};
    // With only server.pem deleted, all files are made anew under a new authority, and a client
    // that had loaded the earlier ca.pem has to load it again.
    bool complete = std::filesystem::exists(files.caCert) && std::filesystem::exists(files.serverCert) &&
                    std::filesystem::exists(files.serverKey);
    if (!complete) createAll(folder, files);
    return files;
}

}  // namespace standin
