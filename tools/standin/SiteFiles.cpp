/*
 * Turns a URL path into a file below one root folder and returns its bytes with a content type.
 * read() asks resolve() for the real path, loads that file whole and picks the type from its
 * extension. resolve() checks the path twice: segment by segment as text, then as a real location
 * on disk after links are followed. The root is set once in the constructor and the lookups are
 * const, so they share no changing state.
 */
#include "SiteFiles.h"

#include <fstream>
#include <map>
#include <sstream>

namespace standin {

namespace fs = std::filesystem;

namespace {

// Refusing a leading dot covers "." and ".." as well as hidden names, so no joined path can climb
// by its text alone.
bool isSafeSegment(const std::string& segment) {
    if (segment.empty() || segment.front() == '.') return false;
    for (unsigned char c : segment) {
        if (c < 0x20 || c == 0x7f || c == '\\') return false;
    }
    return true;
}

// Compares whole path components: "/site-old/a" against "/site" gives "../site-old/a" and is
// refused, where a test on the string prefix would let it through. An empty result means the two
// paths have no relation at all.
bool isInside(const fs::path& child, const fs::path& root) {
    auto rel = child.lexically_relative(root);
    return !rel.empty() && *rel.begin() != "..";
}

}  // namespace

// The extension keeps its dot and its case, so "a.PNG" misses the table and gets the fallback
// type.
std::string contentTypeFor(const fs::path& file) {
    static const std::map<std::string, std::string> types = {{".html", "text/html; charset=utf-8"},
                                                             {".htm", "text/html; charset=utf-8"},
                                                             {".php", "text/html; charset=utf-8"},
                                                             {".css", "text/css; charset=utf-8"},
                                                             {".js", "text/javascript"},
                                                             {".json", "application/json; charset=utf-8"},
                                                             {".txt", "text/plain; charset=utf-8"},
                                                             {".xml", "application/xml"},
                                                             {".png", "image/png"},
                                                             {".jpg", "image/jpeg"},
                                                             {".jpeg", "image/jpeg"},
                                                             {".gif", "image/gif"},
                                                             {".svg", "image/svg+xml"},
                                                             {".ico", "image/x-icon"},
                                                             {".mp3", "audio/mpeg"},
                                                             {".zip", "application/zip"}};
    auto it = types.find(file.extension().string());
    return it == types.end() ? "application/octet-stream" : it->second;
}

SiteFiles::SiteFiles(const std::string& folder) {
    // canonical() throws when the folder does not exist, so a wrong setting stops construction.
    // The root must be canonical because resolve() compares it with a path whose links are already
    // followed.
    if (!folder.empty()) root_ = fs::canonical(folder);
}

std::optional<fs::path> SiteFiles::resolve(const std::string& urlPath) const {
    if (root_.empty() || urlPath.empty() || urlPath.front() != '/') return std::nullopt;
    fs::path file = root_;
    std::stringstream segments(urlPath.substr(1));
    std::string segment;
    while (std::getline(segments, segment, '/')) {
        // Repeated slashes are skipped: "/docs//a/" names the same file as "/docs/a".
        if (segment.empty()) continue;
        if (!isSafeSegment(segment)) return std::nullopt;
        file /= segment;
    }
    std::error_code error;
    if (fs::is_directory(file, error)) file /= "index.html";
    // Symbolic links must not lead out of the site either.
    fs::path real = fs::weakly_canonical(file, error);
    // weakly_canonical() accepts a path whose tail is missing, so a file that does not exist is
    // refused by the regular-file test.
    if (error || !isInside(real, root_) || !fs::is_regular_file(real, error)) return std::nullopt;
    return real;
}

std::optional<SiteFile> SiteFiles::read(const std::string& urlPath) const {
    auto file = resolve(urlPath);
    if (!file) return std::nullopt;
    std::ifstream in(*file, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream content;
    content << in.rdbuf();
    return SiteFile{content.str(), contentTypeFor(*file)};
}

}  // namespace standin
