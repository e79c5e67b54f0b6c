/*
 * Answers GET and HEAD requests for the update description with a packet signed at the time of the
 * request. The constructor takes the private key from the data folder, or makes one there, and
 * keeps its PEM text for serve. serve reads the body through the site files, puts in the base URL
 * and signs the result, so setBaseUrl has to come before the first request for the address to
 * appear in it.
 */
#include "UpdateRoute.h"

#include <fcntl.h>
#include <httplib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "UpdateSigning.h"

namespace standin {
namespace {

namespace fs = std::filesystem;

std::string readWhole(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Writes a new file that only its owner may read; fails if it exists.
void writePrivateFile(const fs::path& file, const std::string& content) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) throw std::runtime_error("cannot create " + file.string());
    const bool written = ::write(fd, content.data(), content.size()) == ssize_t(content.size());
    ::close(fd);
    if (!written) throw std::runtime_error("cannot write " + file.string());
}

// A key already in the folder is used again, so a public key handed out earlier still matches the
// signatures.
std::string ensureSigningKey(const fs::path& folder) {
    const fs::path privateFile = folder / UpdateRoute::kPrivateKeyFile;
    std::string pem;
    if (fs::exists(privateFile)) {
        pem = readWhole(privateFile);
    } else {
        pem = updatesign::generateKeyPair().privateKeyPem;
        writePrivateFile(privateFile, pem);
    }
    // The public half is written afresh, so it always matches the key in use.
    std::ofstream(folder / UpdateRoute::kPublicKeyFile, std::ios::binary | std::ios::trunc)
        << updatesign::publicKeyHexOf(pem) << '\n';
    return pem;
}

// The search resumes after the inserted text, so replacing "a" by "aa" turns "aba" into "aabaa"
// and ends. from must not be empty.
void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

}  // namespace

UpdateRoute::UpdateRoute(const std::string& dataFolder, const SiteFiles& site)
    : site_(site), privateKeyPem_(ensureSigningKey(dataFolder)) {}

bool UpdateRoute::serve(const httplib::Request& req, httplib::Response& res) const {
    if ((req.method != "GET" && req.method != "HEAD") || req.path != kPath) return false;
    auto body = site_.read(kBodyPath);
    if (!body) return false;
    // Done before signing, because the signature covers the body as sent.
    replaceAll(body->content, "@@BASE@@", baseUrl_);
    res.status = 200;
    res.set_content(updatesign::signPacket(body->content, privateKeyPem_), "application/json; charset=utf-8");
    return true;
}

}  // namespace standin
