#pragma once

#include <QByteArray>
#include <QString>
#include <cstddef>

namespace platform {

// Writes every byte to fd, going on after interrupted or partial writes.
// Uses nothing but write(2), so a signal handler may call it too.
bool writeAll(int fd, const char* data, std::size_t size);

// Opens path as open(2) does (flags such as O_RDONLY, or O_WRONLY | O_APPEND
// | O_CREAT with mode), but only a regular file and never through a
// symbolic link; a pipe or device at path is refused without waiting on it.
// Returns the descriptor (close-on-exec), or -1 with errno set (ELOOP for a
// link, EINVAL for a file of another kind).
int openRegularFile(const QString& path, int flags, unsigned mode = 0600);

// Writes content to a new owner-only (0600) file beside path, flushes it to
// disk and renames it onto path, so a failure never leaves a half-written
// file. The rename replaces the name itself: a symbolic link standing at
// path is replaced, and whatever it points to is never written.
bool replaceFile(const QString& path, const QByteArray& content);

}  // namespace platform
