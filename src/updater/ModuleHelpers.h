#pragma once

#include <QString>
#include <atomic>

namespace Tarn {

// The MD5 digest of a file as 32 lower-case hex digits; empty when the
// file is missing or cannot be read, or when cancelled is raised meanwhile
// (it is looked at between chunks).
QString HashOfFile(const QString& filePath, const std::atomic<bool>* cancelled = nullptr);

// A new, empty, private (owner-only) folder in the system's temporary
// folder; empty when none could be made.
QString GetTemporaryFolder();

// Deletes a file, or a folder with everything in it. Items that are not
// writeable stay, with the folders above them. Links are deleted, never
// followed.
void DeleteRecursive(const QString& path);

// Deletes every file named ".DS_Store" (any letter case) in a folder tree.
// Links are not followed; the walk's memory grows with the tree's depth
// only. When cancelled is raised meanwhile it stops soon, leaving the rest.
void DeleteDSStoreRecursive(const QString& folder, const std::atomic<bool>* cancelled = nullptr);

// Whether an item, and for a folder everything in its tree, is writeable.
bool IsWriteableRecursive(const QString& path);

// The running program's executable file.
QString TrueExecutableFile();
// Tests point the executable elsewhere; empty restores the real one.
void SetExecutableFileForTesting(const QString& path);

// The writeable flag of one item: a read-only item counts as not
// writeable even for an administrator, who could otherwise write anything.
bool IsWriteable(const QString& path);

}  // namespace Tarn
