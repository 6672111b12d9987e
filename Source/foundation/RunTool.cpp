// RunTool.
#include "foundation/RunTool.h"

#include <filesystem>
#include <mutex>

#include "foundation/BusyState.h"
#include "foundation/Error.h"
#include "platform/Process.h"

namespace {

std::mutex g_hookMutex;
ToolFetchHook g_fetchHook; // guarded by g_hookMutex

// The local file the tool opens: the target's own for a local file, else a fetched copy.
std::string LocalFileFor(const ToolTarget& target)
{
    if (target.protocolKind == kProtocolKindFile)
        return target.localPath;
    ToolFetchHook fetch;
    {
        std::lock_guard lock(g_hookMutex);
        fetch = g_fetchHook;
    }
    if (!fetch)
        throw new CFileNotFoundError(QV_SOURCE_FILE, __LINE__);
    FetchedFile fetched = fetch(target.address);
    if (fetched.httpStatus != 200)
        throw new CFileNotFoundError(QV_SOURCE_FILE, __LINE__);
    return fetched.localPath;
}

void StartTool(const ToolTarget& target, const std::string& tool)
{
    CBusyGuard busy;
    std::string local = LocalFileFor(target);
    if (local.empty())
        throw new CFileNotFoundError(QV_SOURCE_FILE, __LINE__);
    // Absolute, so that the argument can never be read as an option.
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(local, ec);
    if (ec)
        throw new CLastError(ec.value(), QV_SOURCE_FILE, __LINE__);
    if (int error = StartDetachedProcess({tool, absolute.string()}); error != 0)
        throw new CLastError(error, QV_SOURCE_FILE, __LINE__);
}

} // namespace

void SetToolFetchHook(ToolFetchHook hook)
{
    std::lock_guard lock(g_hookMutex);
    g_fetchHook = std::move(hook);
}

void RunTool(const ToolTarget& target, const std::string& tool)
{
    try {
        // The busy state ends while the error unwinds, before the message box shows.
        StartTool(target, tool);
    } catch (CError* error) {
        CErrorHolder held(error);
        held->ReportError(0x10);
    }
}
