/*
 * Builds a trust folder holding one root certificate and points kits at it while the object lives,
 * and can also write a new self-signed root to a file. The folder takes effect only if the
 * certificate was read and copied under its hashed name.
 */
#include "SystemTrustFolder.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <QFile>
#include <cstdio>

#include "kits/NetworkPolicy.h"

namespace testing_support {
namespace {

// "<subject hash>.0", the name OpenSSL looks a root up by in a folder.
QString hashedName(const QString& caFile) {
    FILE* file = std::fopen(QFile::encodeName(caFile).constData(), "r");
    if (file == nullptr) return {};
    X509* root = PEM_read_X509(file, nullptr, nullptr, nullptr);
    std::fclose(file);
    if (root == nullptr) return {};
    const unsigned long hash = X509_subject_name_hash(root);
    X509_free(root);
    // Pads the hash to eight hex digits: 0x1a2b3c gives 001a2b3c.0.
    return QStringLiteral("%1.0").arg(hash, 8, 16, QLatin1Char('0'));
}

}  // namespace

SystemTrustFolder::SystemTrustFolder(const QString& caFile) {
    const QString name = hashedName(caFile);
    valid_ = folder_.isValid() && !name.isEmpty() && QFile::copy(caFile, folder_.filePath(name));
    if (valid_) kits::setSystemTrustFolder(folder_.path());
}

SystemTrustFolder::~SystemTrustFolder() {
    if (valid_) kits::setSystemTrustFolder(QString());
}

bool writeUnrelatedRoot(const QString& path, const QString& commonName) {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* root = X509_new();
    bool written = false;
    if (key != nullptr && root != nullptr) {
        // Version numbers count from zero in the encoding, so 2 means X.509 v3.
        X509_set_version(root, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(root), 1);
        X509_gmtime_adj(X509_getm_notBefore(root), -3600);
        X509_gmtime_adj(X509_getm_notAfter(root), 3600L * 24 * 365);
        X509_NAME* name = X509_get_subject_name(root);
        const QByteArray common = commonName.toUtf8();
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                                   reinterpret_cast<const unsigned char*>(common.constData()), -1, -1, 0);
        // Issuer equals subject, as a self-signed root needs. The name must be complete before
        // this copy, and signing comes last because the signature covers the fields set above.
        X509_set_issuer_name(root, name);
        X509_set_pubkey(root, key);
        if (X509_sign(root, key, EVP_sha256()) > 0) {
            if (FILE* file = std::fopen(QFile::encodeName(path).constData(), "w")) {
                written = PEM_write_X509(file, root) == 1;
                // fclose() is called first so the file is closed even after a failed write, and a
                // failed flush counts too.
                written = std::fclose(file) == 0 && written;
            }
        }
    }
    X509_free(root);
    EVP_PKEY_free(key);
    return written;
}

}  // namespace testing_support
