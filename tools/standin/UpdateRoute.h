#pragma once

#include <string>

#include "SiteFiles.h"

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

namespace standin {

// The self-updater's signed update description. The stand-in keeps its own
// signing key pair in the data folder (made on first start; the private key
// owner-only) and signs the site's "UpdateInformation.body.json" on every
// request, with "@@BASE@@" replaced by its own address. A site without that
// body file serves its "UpdateInformation.json" unchanged, so tests can
// serve tampered packets.
class UpdateRoute {
public:
    static constexpr const char* kPath = "/releases/timer/UpdateInformation.json";
    static constexpr const char* kBodyPath = "/releases/timer/UpdateInformation.body.json";
    static constexpr const char* kPrivateKeyFile = "update-signing-key.pem";
    static constexpr const char* kPublicKeyFile = "update-public-key.hex";

    UpdateRoute(const std::string& dataFolder, const SiteFiles& site);

    void setBaseUrl(const std::string& baseUrl) { baseUrl_ = baseUrl; }
    // True when it answered the request (a signed body exists).
    bool serve(const httplib::Request& req, httplib::Response& res) const;

private:
    const SiteFiles& site_;
    std::string privateKeyPem_;
    std::string baseUrl_;
};

}  // namespace standin
