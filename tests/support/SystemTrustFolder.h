#pragma once

#include <QString>
#include <QTemporaryDir>

namespace testing_support {

// Stands a folder of its own in for the system's trust store while it
// lives, holding the one root of caFile (PEM), hashed as OpenSSL looks roots
// up. Tests cannot add roots to the real store; with this one they can
// check who trusts what the system store trusts.
class SystemTrustFolder {
public:
    explicit SystemTrustFolder(const QString& caFile);
    ~SystemTrustFolder();
    SystemTrustFolder(const SystemTrustFolder&) = delete;
    SystemTrustFolder& operator=(const SystemTrustFolder&) = delete;

    // False when the root could not be read or placed.
    bool isValid() const { return valid_; }

private:
    QTemporaryDir folder_;
    bool valid_ = false;
};

// Writes a new self-signed root named commonName to path (PEM): roots no
// server of the tests chains to. False when it could not be written.
bool writeUnrelatedRoot(const QString& path, const QString& commonName);

}  // namespace testing_support
