#pragma once

#include <atomic>
#include <functional>

namespace Tarn {

// The writeable flag of the item name in the folder folderFd (AT_FDCWD:
// name is a path): a link counts as writeable, since it is replaced, not
// written through; a read-only item of one's own counts as not writeable
// even for an administrator, who could otherwise write anything.
bool writeableAt(int folderFd, const char* name);

// Deletes the item name of the folder folderFd, a folder with everything in
// it: its folders first, each the same way, then its other items, then the
// folder itself. Items that are not writeable stay, with the folders above
// them. Links are deleted, never followed. It works one folder at a time
// relative to open folders, never through full paths, so a tree of any
// depth goes and only two folders are open at once.
void removeTreeAt(int folderFd, const char* name);

// Deletes every file (anything but a folder) whose name matches in the tree
// of the folder name of folderFd. It walks the same way as removeTreeAt,
// never following links, and holds only the folders still to visit on the
// way down, so its memory grows with the tree's depth, not its size. It
// stops, leaving the rest, once cancelled is raised (looked at before each
// folder and each deletion).
void removeFilesAt(int folderFd, const char* name, const std::function<bool(const char* name)>& matches,
                   const std::atomic<bool>* cancelled);

}  // namespace Tarn
