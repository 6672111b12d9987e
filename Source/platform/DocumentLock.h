// The lock that keeps two runs off one document: an exclusive, non-blocking flock on
// "<document>.lock" beside the document, named from the document's canonical path (links and
// ".." resolved, so every spelling of one document shares one lock). The lock file is never
// deleted (two runs could then lock different files); the system frees the lock when the holder
// ends, however it ends.
#pragma once

#include <string>

class CDocumentLock {
public:
    CDocumentLock() = default;
    ~CDocumentLock();
    CDocumentLock(const CDocumentLock&) = delete;
    CDocumentLock& operator=(const CDocumentLock&) = delete;

    enum class Result { Taken, Held, Failed };
    // Takes the lock of the document at path (which must exist unless allowMissing: a document
    // about to be written for the first time is locked through its folder's canonical path). Held: another process holds
    // it. Failed: the lock file could not be opened or locked (a folder, a symbolic link, no
    // write access); error() then holds the errno.
    Result Take(const std::string& path, bool allowMissing = false);
    void Release();
    bool IsTaken() const { return m_fd >= 0; }
    const std::string& GetLockPath() const { return m_lockPath; }
    int GetErrno() const { return m_errno; }

    // The lock file's path for a document: its canonical path + ".lock"; empty when the path
    // cannot be resolved (errno set).
    static std::string LockPathOf(const std::string& path, bool allowMissing = false);

private:
    int m_fd = -1;
    int m_errno = 0;
    std::string m_lockPath;
};
