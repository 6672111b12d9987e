// CReportStage: the stage folder, the commit by renames and its undo.
#include "maps/ReportStage.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "foundation/DebugLog.h"
#include "foundation/Error.h"

namespace {

std::string WithSlash(std::string folder)
{
    // An empty folder becomes "./" so that folder + name stays a relative path.
    if (folder.empty())
        folder = "./";
    else if (folder.back() != '/')
        folder += '/';
    return folder;
}

// A new folder from the template ("...XXXXXX"), ending in "/"; "" and errno set on failure.
std::string MakeUniqueFolder(const std::string& pattern)
{
    std::string name = pattern;
    // mkdtemp replaces the trailing XXXXXX in name's own buffer and creates the folder; on failure
    // errno is left for the caller.
    if (::mkdtemp(name.data()) == nullptr)
        return {};
    return name + "/";
}

void RemoveTree(const std::string& path)
{
    std::error_code error;
    // The error_code form does not throw, so the destructor can call it; failures are only logged.
    std::filesystem::remove_all(path, error);
    if (error)
        LogPrintf(LOG_ERRORS, "CReportStage: %s not removed: %s\n", path.c_str(), error.message().c_str());
}

// 1 a folder, 0 something else, -1 nothing there (the entry itself, never a link's target).
int EntryKind(const std::string& path)
{
    struct stat facts {};
    // lstat reports the entry itself, so a link to a folder counts as 0.
    if (::lstat(path.c_str(), &facts) != 0)
        return -1;
    return S_ISDIR(facts.st_mode) ? 1 : 0;
}

} // namespace

CReportStage::CReportStage(const std::string& folder) : m_folder(WithSlash(folder))
{
    m_stage = MakeUniqueFolder(m_folder + ".report-new-XXXXXX");
    if (m_stage.empty()) {
        // errno is saved first because logging could change it.
        int error = errno;
        LogPrintf(LOG_ERRORS, "CReportStage: no stage in %s errno=%d\n", m_folder.c_str(), error);
        throw new CWriteError(m_folder, ErrnoToSystemError(error), QV_SOURCE_FILE, __LINE__);
    }
}

CReportStage::~CReportStage()
{
    // After a successful Commit the stage is empty and the aside folder holds the replaced
    // entries, so the old report is deleted only here; m_keepAside keeps it when an entry could
    // not be restored.
    RemoveTree(m_stage);
    if (!m_aside.empty() && !m_keepAside)
        RemoveTree(m_aside);
}

void CReportStage::Commit()
{
    std::vector<std::string> names;
    std::error_code listError;
    // Listing stops at the first error, which is thrown before anything has been moved.
    for (std::filesystem::directory_iterator it(m_stage, listError), end; !listError && it != end;
         it.increment(listError))
        names.push_back(it->path().filename().string());
    if (listError)
        throw new CWriteError(m_stage, ErrnoToSystemError(listError.value()), QV_SOURCE_FILE, __LINE__);
    // Entries are moved in name order, and Restore undoes them in reverse, whatever order the
    // directory listing used.
    std::sort(names.begin(), names.end());

    // Each entry: whether an old entry was set aside for it.
    std::vector<std::pair<std::string, bool>> moved;
    for (const std::string& name : names) {
        const std::string place = m_folder + name;
        const int oldKind = EntryKind(place);
        int error = 0;
        // A folder may replace only a folder, and a file only a non-folder; any other pairing
        // fails with EISDIR or ENOTDIR before anything moves.
        if (oldKind >= 0 && oldKind != EntryKind(m_stage + name)) {
            error = oldKind == 1 ? EISDIR : ENOTDIR;
        } else if (oldKind >= 0) {
            // The aside folder is made only when the first old entry needs a place, and is then
            // shared by all later ones.
            if (m_aside.empty())
                m_aside = MakeUniqueFolder(m_folder + ".report-old-XXXXXX");
            if (m_aside.empty() || std::rename(place.c_str(), (m_aside + name).c_str()) != 0)
                error = errno;
        }
        if (error == 0 && std::rename((m_stage + name).c_str(), place.c_str()) != 0) {
            error = errno;
            // A failed move of the new entry puts the old one back; if even that fails, the aside
            // folder is kept because it holds the only copy.
            if (oldKind >= 0 && std::rename((m_aside + name).c_str(), place.c_str()) != 0)
                m_keepAside = true;
        }
        if (error != 0) {
            LogPrintf(LOG_ERRORS, "CReportStage: %s not replaced errno=%d\n", place.c_str(), error);
            // Only the entries moved before this one are restored; this entry was either not moved
            // or already undone just above.
            if (!Restore(moved))
                m_keepAside = true;
            throw new CWriteError(place, ErrnoToSystemError(error), QV_SOURCE_FILE, __LINE__);
        }
        // The flag tells Restore whether an old entry must come back from the aside folder.
        moved.emplace_back(name, oldKind >= 0);
    }
}

bool CReportStage::Restore(const std::vector<std::pair<std::string, bool>>& moved)
{
    bool whole = true;
    for (auto it = moved.rbegin(); it != moved.rend(); ++it) {
        const auto& [name, hadOld] = *it;
        const std::string place = m_folder + name;
        // The new entry goes back into the stage first, since the old one cannot return while its
        // place is occupied; if that rename fails, both stay where they are.
        bool back = std::rename(place.c_str(), (m_stage + name).c_str()) == 0;
        if (back && hadOld)
            back = std::rename((m_aside + name).c_str(), place.c_str()) == 0;
        if (!back) {
            // errno is that of the rename that failed.
            LogPrintf(LOG_ERRORS, "CReportStage: %s not put back errno=%d; the old entry is in %s\n", place.c_str(),
                      errno, m_aside.c_str());
            whole = false;
        }
    }
    return whole;
}
