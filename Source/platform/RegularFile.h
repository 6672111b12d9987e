// Opening files that must be regular files (pages, templates, documents, settings, rule files
// and other files from outside) without ever waiting on what the path names: the open is
// non-blocking, and the descriptor is checked before anything is read or written. A FIFO, a
// device, a socket or a folder is refused with an error of its own, so that the caller's
// message names the path and says what it is.
#pragma once

#include <cerrno>
#include <cstdio>
#include <string>
#include <sys/types.h>

// The errno of a path that names a FIFO, a device or a socket.
inline constexpr int kNotRegularFileErrno = ENODEV;

// Opens path with open(2) flags: O_RDONLY, O_WRONLY or O_RDWR, with any of O_CREAT, O_EXCL,
// O_TRUNC, O_APPEND and O_NOFOLLOW; O_CLOEXEC and O_NOCTTY are always added. The descriptor is
// returned in blocking mode once it is known to be a regular file; O_TRUNC empties the file only
// then. -1 with errno on failure: EISDIR for a folder, kNotRegularFileErrno for a FIFO, a
// device or a socket, else the errno of the open.
int OpenRegularFile(const std::string& path, int flags, mode_t mode = 0666);

// The same as a stdio stream, with an fopen mode ("r", "w", "a", each with "+", and "x");
// "b", "t" and "e" are accepted and ignored. Null with errno on failure.
FILE* OpenRegularStream(const std::string& path, const char* mode);
