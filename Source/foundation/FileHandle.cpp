// CFileHandle.
#include "foundation/FileHandle.h"

#include <cerrno>

#include "foundation/DebugLog.h"
#include "platform/RegularFile.h"

CFileHandle& CFileHandle::operator=(CFileHandle&& other) noexcept
{
    // The self-move test keeps a handle from closing the stream it is about to take; the source is
    // emptied so its destructor cannot close that stream again.
    if (this != &other) {
        fclose();
        m_file = other.m_file;
        other.m_file = nullptr;
    }
    return *this;
}

bool CFileHandle::fopen(const std::string& path, const char* mode)
{
    fclose();
    m_file = OpenRegularStream(path, mode);
    if (m_file == nullptr) {
        LogPrintf(LOG_ERRORS, "CFileHandle::fopen %s failed %d\n", path.c_str(), errno);
        return false;
    }
    return true;
}

bool CFileHandle::fclose()
{
    if (m_file == nullptr)
        return true;
    FILE* file = m_file;
    // Forgotten before closing: even when std::fclose fails the stream is gone, so the handle is
    // left empty and never closes it twice.
    m_file = nullptr;
    if (std::fclose(file) != 0) {
        LogPrintf(LOG_ERRORS, "CFileHandle::fclose failed %d\n", errno);
        return false;
    }
    return true;
}
