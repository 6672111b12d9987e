// The private temporary folder and the temporary-file list.
#include "foundation/TempFiles.h"

#include <chrono>
#include <filesystem>
#include <mutex>
#include <vector>

#include "foundation/Error.h"
#include "foundation/FolderUtil.h"
#include "foundation/PathUtil.h"
#include "platform/Process.h"
#include "platform/TempFolder.h"

namespace fs = std::filesystem;

namespace {

// Shared by every function here. Its fields are read and written only under mutex, and the hooks
// are copied or swapped out before they are called, so they run without the lock held.
struct TempState {
    std::mutex mutex;
    // Ends with '/' once set. RemoveProcessTempFolder clears it again.
    std::string folder; // empty until made
    // Kept in recording order. Duplicates do no harm, because removal errors are ignored.
    std::vector<std::string> files;
    std::function<void()> siteMapDeleteHook;
    // ShutdownCleanup runs these in registration order, and each runs once.
    std::vector<std::function<void()>> pictureListCleanups;
};

// Never destroyed: the global settings object removes the folder from its own destructor,
// which may run after function-local statics are gone.
TempState& State()
{
    // Function-local static initialisation is thread-safe, so racing first calls share one object.
    static TempState* s_state = new TempState;
    return *s_state;
}

// The recorded files sit beside other files of the same name; outside our own folder only
// those this process can have written go.
bool IsWrittenSinceStart(const fs::path& path)
{
    // Any failure, such as a missing file or no permission, yields false, so the sibling is left
    // in place.
    std::error_code ec;
    // symlink_status does not follow links, so a link, a folder or a missing path is not a regular
    // file and is kept.
    if (!fs::is_regular_file(fs::symlink_status(path, ec)))
        return false;
    fs::file_time_type written = fs::last_write_time(path, ec);
    if (ec)
        return false;
    // Only files modified at or after process start count as ours. The start time is moved onto
    // the file clock for the comparison.
    return written >= std::chrono::file_clock::from_sys(GetProcessStartTime());
}

void DeleteRecordedFile(const std::string& path, std::string_view mapExtension, const std::optional<std::string>& temp)
{
    std::error_code ec;
    // The recorded file itself is removed wherever it lies. A missing file only sets ec.
    fs::remove(path, ec);
    // With no folder made yet nothing can be inside it, so every sibling then needs the time
    // check.
    bool inside = temp && IsPathInFolder(path, *temp);
    const std::string_view extensions[] = {mapExtension, ".map", ".gif", ".jpg", ".bmp"};
    for (std::string_view extension : extensions) {
        if (extension.empty())
            continue;
        std::string sibling = ReplaceExtension(extension, path);
        // For a recorded a.htm the siblings are a.map, a.gif and so on. A recorded path that
        // already has one of these extensions equals its own sibling and is skipped, since it was
        // removed above.
        if (sibling != path && (inside || IsWrittenSinceStart(sibling)))
            fs::remove(sibling, ec);
    }
}

} // namespace

std::string GetProcessTempFolder()
{
    TempState& state = State();
    std::lock_guard lock(state.mutex);
    // The lock is held through creation so that concurrent first calls make one folder. On failure
    // folder stays empty and the next call tries again.
    if (state.folder.empty()) {
        std::string base = GetTempFolderBase();
        std::string made;
        if (int error = MakePrivateFolder(base, "Quorvale", made); error != 0)
            throw new CWriteError(base, ErrnoToSystemError(error), QV_SOURCE_FILE, __LINE__);
        // The trailing '/' lets callers append file names directly.
        state.folder = made + '/';
    }
    return state.folder;
}

std::optional<std::string> FindProcessTempFolder()
{
    TempState& state = State();
    std::lock_guard lock(state.mutex);
    if (state.folder.empty())
        return std::nullopt;
    return state.folder;
}

void RemoveProcessTempFolder()
{
    TempState& state = State();
    std::lock_guard lock(state.mutex);
    if (state.folder.empty())
        return;
    // fs::remove deletes only empty folders, so the contents go first. Errors are ignored.
    DeleteFolderContents(state.folder);
    std::error_code ec;
    fs::remove(state.folder, ec);
    // Cleared even when removal failed, so a later GetProcessTempFolder makes a fresh folder.
    state.folder.clear();
}

void AddTempFile(std::string path)
{
    TempState& state = State();
    std::lock_guard lock(state.mutex);
    state.files.push_back(std::move(path));
}

void ShutdownCleanup(std::string_view mapExtension)
{
    TempState& state = State();
    std::function<void()> siteMapDeleteHook;
    {
        std::lock_guard lock(state.mutex);
        // The hook is copied under the lock and called outside it. The mutex is not recursive, so
        // a hook calling back into this module would otherwise deadlock.
        siteMapDeleteHook = state.siteMapDeleteHook;
    }
    if (siteMapDeleteHook)
        siteMapDeleteHook();

    std::vector<std::string> files;
    std::vector<std::function<void()>> cleanups;
    {
        std::lock_guard lock(state.mutex);
        // The swap empties the shared list in one step. Files added while these are being deleted
        // stay for a later call.
        files.swap(state.files);
    }
    // Called outside the lock because it takes the same mutex. It never makes the folder.
    std::optional<std::string> temp = FindProcessTempFolder();
    for (const std::string& path : files)
        DeleteRecordedFile(path, mapExtension, temp);

    {
        std::lock_guard lock(state.mutex);
        // Swapped out so that each clean-up runs once. Ones added while these run are kept for a
        // later call.
        cleanups.swap(state.pictureListCleanups);
    }
    for (const auto& cleanup : cleanups)
        cleanup();
}

void SetSiteMapDeleteHook(std::function<void()> hook)
{
    TempState& state = State();
    std::lock_guard lock(state.mutex);
    // Replaces any earlier hook. An empty function makes ShutdownCleanup skip the call.
    state.siteMapDeleteHook = std::move(hook);
}

void AddPictureListCleanup(std::function<void()> cleanup)
{
    TempState& state = State();
    std::lock_guard lock(state.mutex);
    state.pictureListCleanups.push_back(std::move(cleanup));
}
