// Folder copy and clear over std::filesystem (error_code overloads only: a thrown
// filesystem_error would bypass the callers' CError handling).
#include "foundation/FolderUtil.h"

#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "foundation/DebugLog.h"
#include "foundation/Error.h"
#include "platform/FileContents.h"

namespace fs = std::filesystem;

namespace {

uint32_t ToSystemError(const std::error_code& ec)
{
    return ec ? ErrnoToSystemError(ec.value()) : 0;
}

// Creates folder when missing; 0 when it exists as a folder afterwards.
uint32_t MakeFolder(const fs::path& folder)
{
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec)
        return ToSystemError(ec);
    if (!fs::is_directory(fs::symlink_status(folder, ec)))
        return ErrnoToSystemError(ENOTDIR);
    return 0;
}

// Lists the entries of folder without following links; 0 or the error of the listing.
uint32_t ListFolder(const fs::path& folder, std::vector<fs::directory_entry>& entries)
{
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec))
        entries.push_back(*it);
    return ToSystemError(ec);
}

// Copies one regular file over whatever of that name is at the destination, through a
// temporary file beside it that is renamed over it once complete: an interrupted copy never
// leaves a cut file, and a link there is replaced by the file rather than written through.
std::error_code CopyOneFile(const fs::path& from, const fs::path& to)
{
    std::string bytes;
    if (int error = ReadFileContents(from.string(), bytes))
        return {error, std::generic_category()};
    if (int error = ReplaceFileContents(to.string(), bytes))
        return {error, std::generic_category()};
    return {};
}

// Copies (or moves) the regular files of src into dest; returns the last error, 0 when all
// went well. Each failure is logged.
uint32_t CopyFiles(const fs::path& dest, const fs::path& src, bool move)
{
    std::vector<fs::directory_entry> entries;
    uint32_t lastError = ListFolder(src, entries);
    if (lastError != 0) {
        LogPrintf(LOG_ERRORS, "Cannot list the folder %s: error %u\n", src.c_str(), lastError);
        return lastError;
    }
    for (const fs::directory_entry& entry : entries) {
        std::error_code ec;
        if (!fs::is_regular_file(entry.symlink_status(ec)))
            continue;
        fs::path target = dest / entry.path().filename();
        ec = CopyOneFile(entry.path(), target);
        if (!ec && move)
            fs::remove(entry.path(), ec);
        if (ec) {
            lastError = ToSystemError(ec);
            LogPrintf(LOG_ERRORS, "Copy of %s to %s failed: %s\n", entry.path().c_str(), target.c_str(),
                      ec.message().c_str());
        }
    }
    return lastError;
}

// Deletes what lies inside folder (a real folder, not a link); returns the last error.
uint32_t DeleteContents(const fs::path& folder)
{
    std::vector<fs::directory_entry> entries;
    uint32_t lastError = ListFolder(folder, entries);
    for (const fs::directory_entry& entry : entries) {
        std::error_code ec;
        fs::file_status status = entry.symlink_status(ec);
        if (fs::is_directory(status)) {
            if (uint32_t error = DeleteContents(entry.path()); error != 0)
                lastError = error;
        }
        if (!fs::remove(entry.path(), ec) && ec) {
            lastError = ToSystemError(ec);
            LogPrintf(LOG_ERRORS, "DeleteFolderContents cannot delete %s: %s\n", entry.path().c_str(),
                      ec.message().c_str());
        }
    }
    return lastError;
}

} // namespace

bool CopyFolder(const std::string& dest, const std::string& src)
{
    if (MakeFolder(dest) != 0)
        return false;
    return CopyFiles(dest, src, false) == 0;
}

uint32_t CopyFolderFiles(const std::string& dest, const std::string& src, bool move)
{
    if (uint32_t error = MakeFolder(dest); error != 0)
        return error;
    return CopyFiles(dest, src, move);
}

uint32_t DeleteFolderContents(const std::string& folder)
{
    fs::path normal = fs::path(folder).lexically_normal();
    // An empty or relative path would act on the current folder; the root on everything.
    if (folder.empty() || !normal.is_absolute() || normal.relative_path().empty())
        return ErrnoToSystemError(EINVAL);
    std::error_code ec;
    fs::file_status status = fs::symlink_status(normal, ec);
    if (ec)
        return ToSystemError(ec);
    if (!fs::is_directory(status))
        return ErrnoToSystemError(ENOTDIR);
    return DeleteContents(normal);
}
