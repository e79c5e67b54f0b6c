#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace standin {

struct SiteFile {
    std::string content;
    std::string contentType;
};

// Static files of the maker's web site below one folder. Paths that leave
// the folder, name hidden files or hold control characters are refused.
class SiteFiles {
public:
    explicit SiteFiles(const std::string& folder);

    bool enabled() const { return !root_.empty(); }
    std::optional<SiteFile> read(const std::string& urlPath) const;

private:
    std::optional<std::filesystem::path> resolve(const std::string& urlPath) const;

    std::filesystem::path root_;
};

std::string contentTypeFor(const std::filesystem::path& file);

}  // namespace standin
