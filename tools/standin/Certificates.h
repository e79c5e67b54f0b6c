#pragma once

#include <filesystem>

namespace standin {

struct CertificateFiles {
    std::filesystem::path caCert;
    std::filesystem::path serverCert;
    std::filesystem::path serverKey;
};

// Makes a private certificate authority and a server certificate for
// 127.0.0.1 and localhost in the folder on first use, and reuses them on
// later starts. Clients trust the stand-in through caCert only.
CertificateFiles ensureCertificates(const std::filesystem::path& folder);

}  // namespace standin
