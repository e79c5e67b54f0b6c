/*
 * Walks a folder tree without recursion or full paths. A stack of Level records holds the folders
 * from the top down to the current one, and a single descriptor is open on the current one.
 * enter() lists a folder below and the walk then closes the upper descriptor; leave() comes back
 * up through ".." and compares device and inode with the record on the stack. removeTreeAt deletes
 * on the way up, once a folder's own folders are done, while removeFilesAt deletes matching files
 * as soon as it enters a folder.
 */
#include "updater/TreeRemoval.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

namespace Tarn {
namespace {

// O_NOFOLLOW makes the open fail if a folder was replaced by a link after it was listed, so the
// walk cannot leave the tree through it.
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// One folder of the walk: who it is, and what of it is still to go.
struct Level {
    // Inode numbers repeat across file systems, so it takes device and inode together to identify
    // a folder.
    dev_t device = 0;
    ino_t inode = 0;
    std::string name;  // in the folder above
    std::vector<std::string> folders;
    std::vector<std::string> files;
    // Moved on before the folder is entered, so one that cannot be opened is passed over and not
    // tried again.
    size_t nextFolder = 0;
};

// An item whose status cannot be read counts as no folder and lands among the files.
bool isRealFolder(int folderFd, const char* name) {
    struct stat status {};
    return fstatat(folderFd, name, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(status.st_mode);
}

// Opens the folder name of folderFd and lists it; false when it cannot.
bool enter(int folderFd, const std::string& name, int& fd, Level& level) {
    fd = openat(folderFd, name.c_str(), kFolderFlags);
    if (fd < 0) return false;
    struct stat status {};
    // closedir() also closes the descriptor the listing was made from; the duplicate takes that,
    // and fd stays open for the calls relative to it.
    const int listFd = dup(fd);
    DIR* listing = listFd < 0 ? nullptr : fdopendir(listFd);
    if (fstat(fd, &status) != 0 || listing == nullptr) {
        if (listing == nullptr && listFd >= 0) close(listFd);
        close(fd);
        return false;
    }
    level.device = status.st_dev;
    level.inode = status.st_ino;
    level.name = name;
    while (const dirent* item = readdir(listing)) {
        const std::string itemName = item->d_name;
        if (itemName == "." || itemName == "..") continue;
        (isRealFolder(fd, item->d_name) ? level.folders : level.files).push_back(itemName);
    }
    closedir(listing);
    std::sort(level.folders.begin(), level.folders.end());
    std::sort(level.files.begin(), level.files.end());
    return true;
}

// Back to the folder above, which must still be the one the walk came from.
int leave(int fd, const Level& above) {
    // fd is closed whether or not this succeeds, so after -1 the caller has nothing left to close.
    const int parent = openat(fd, "..", kFolderFlags);
    close(fd);
    if (parent < 0) return -1;
    struct stat status {};
    if (fstat(parent, &status) != 0 || status.st_dev != above.device || status.st_ino != above.inode) {
        close(parent);
        return -1;
    }
    return parent;
}

bool isCancelled(const std::atomic<bool>* cancelled) { return cancelled != nullptr && cancelled->load(); }

}  // namespace

bool writeableAt(int folderFd, const char* name) {
    struct stat status {};
    if (fstatat(folderFd, name, &status, AT_SYMLINK_NOFOLLOW) != 0) return false;
    // Settled before faccessat, which would follow the link and judge its target.
    if (S_ISLNK(status.st_mode)) return true;
    // For an administrator faccessat grants writing regardless of the mode. A file of one's own
    // with mode 0444 has no 0200 bit and is refused here first.
    if (status.st_uid == geteuid() && (status.st_mode & S_IWUSR) == 0) return false;
    return faccessat(folderFd, name, W_OK, 0) == 0;
}

void removeTreeAt(int folderFd, const char* name) {
    std::vector<Level> walk(1);
    int fd = -1;
    if (!enter(folderFd, name, fd, walk.back())) return;
    // For a folder a with a file y and a folder b holding x, the order is b/x, b, y, a.
    while (!walk.empty()) {
        Level& level = walk.back();
        if (level.nextFolder < level.folders.size()) {
            // level and folder refer into the stack, and push_back may move its records; neither
            // may be used after it.
            const std::string& folder = level.folders[level.nextFolder++];
            if (!writeableAt(fd, folder.c_str())) continue;  // left with everything in it
            Level below;
            int belowFd = -1;
            if (!enter(fd, folder, belowFd, below)) continue;
            close(fd);
            fd = belowFd;
            walk.push_back(std::move(below));
            continue;
        }
        for (const std::string& file : level.files) {
            if (writeableAt(fd, file.c_str())) unlinkat(fd, file.c_str(), 0);
        }
        // Taken out before pop_back destroys the record; the folder can be removed only by name
        // from the one above.
        const std::string done = std::move(level.name);
        walk.pop_back();
        if (walk.empty()) break;
        fd = leave(fd, walk.back());
        if (fd < 0) return;  // the tree was moved meanwhile: stop rather than guess
        // AT_REMOVEDIR fails on a folder that is not empty, which is how a folder with kept items
        // stays.
        unlinkat(fd, done.c_str(), AT_REMOVEDIR);
    }
    close(fd);
    unlinkat(folderFd, name, AT_REMOVEDIR);
}

void removeFilesAt(int folderFd, const char* name, const std::function<bool(const char* name)>& matches,
                   const std::atomic<bool>* cancelled) {
    if (isCancelled(cancelled)) return;
    std::vector<Level> walk(1);
    int fd = -1;
    if (!enter(folderFd, name, fd, walk.back())) return;
    // The top folder is entered outside the loop, so its files are looked at here.
    for (const std::string& file : walk.back().files) {
        if (isCancelled(cancelled)) break;
        if (matches(file.c_str())) unlinkat(fd, file.c_str(), 0);
    }
    while (!walk.empty() && !isCancelled(cancelled)) {
        Level& level = walk.back();
        if (level.nextFolder < level.folders.size()) {
            Level below;
            int belowFd = -1;
            if (!enter(fd, level.folders[level.nextFolder++], belowFd, below)) continue;
            close(fd);
            fd = belowFd;
            // A folder's files are looked at as it is entered; only its
            // folders are kept for the way on.
            for (const std::string& file : below.files) {
                if (isCancelled(cancelled)) break;
                if (matches(file.c_str())) unlinkat(fd, file.c_str(), 0);
            }
            below.files.clear();
            // clear() alone keeps the capacity; this asks for the memory to be given back.
            below.files.shrink_to_fit();
            walk.push_back(std::move(below));
            continue;
        }
        walk.pop_back();
        if (walk.empty()) break;
        fd = leave(fd, walk.back());
        if (fd < 0) return;  // the tree was moved meanwhile: stop rather than guess
    }
    // Cancelling can end the loop at any depth, but the folders above are already closed, so this
    // one close is enough.
    close(fd);
}

}  // namespace Tarn
