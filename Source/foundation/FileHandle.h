// CFileHandle: owns one buffered file stream (or none) and logs failures to open and close.
#pragma once

#include <cstdio>
#include <string>

class CFileHandle {
public:
    CFileHandle() = default;
    // Takes over a stream opened elsewhere (a pipe, a memory stream); it is closed here.
    explicit CFileHandle(FILE* file) noexcept : m_file(file) {}
    ~CFileHandle() { fclose(); }
    CFileHandle(CFileHandle&& other) noexcept : m_file(other.m_file) { other.m_file = nullptr; }
    CFileHandle& operator=(CFileHandle&& other) noexcept;
    CFileHandle(const CFileHandle&) = delete;
    CFileHandle& operator=(const CFileHandle&) = delete;

    // Opens path with an fopen mode; any stream held before is closed first. Only a regular
    // file is opened, and the open never waits on what the path names (OpenRegularStream): a
    // FIFO, a device or a socket fails with kNotRegularFileErrno, a folder with EISDIR. The
    // descriptor is always close-on-exec, so no stream leaks into a started tool. "t" and "b"
    // are accepted and ignored: there is no text mode. A failure is logged and returns false,
    // errno telling why.
    bool fopen(const std::string& path, const char* mode);

    // Closes the stream when there is one (logging a failure) and forgets it. Returns false
    // only when closing failed.
    bool fclose();

    FILE* get() const { return m_file; }
    explicit operator bool() const { return m_file != nullptr; }

private:
    FILE* m_file = nullptr;
};
