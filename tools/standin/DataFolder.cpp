#include "DataFolder.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

namespace standin {

namespace {

// Drops group and other bits of path itself, never of what a link points to.
void narrow(const std::filesystem::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || S_ISLNK(info.st_mode) || (info.st_mode & 077) == 0) return;
    ::chmod(path.c_str(), info.st_mode & 07700);
}

}  // namespace

void makePrivateDataFolder(const std::string& folder) {
    ::umask(077);
    std::filesystem::create_directories(folder);
    narrow(folder);
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        if (entry.is_regular_file(error) && !entry.is_symlink(error)) narrow(entry.path());
}

}  // namespace standin
