// The debug log. One mutex guards the file; the mask is also read without it for the
// fast "category off" test, which costs no formatting.
#include "foundation/DebugLog.h"

#include "foundation/CommandSwitch.h"
#include "platform/AsciiCase.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string_view>

#include "foundation/PathUtil.h"
#include "foundation/Utf8.h"
#include "platform/Folders.h"
#include "platform/RegularFile.h"

namespace debuglog_detail {
std::atomic<uint32_t> g_mask{0};
}

namespace {

std::mutex& LogMutex()
{
    static std::mutex mutex;
    return mutex;
}

FILE* g_file = nullptr; // guarded by LogMutex()

} // namespace

bool IsSwitchArgument(std::string_view arg, std::string_view name)
{
    return arg.size() == name.size() + 1 && (arg[0] == '/' || arg[0] == '-') && EqualsNoCase(arg.substr(1), name);
}

bool IsLogSwitch(std::string_view arg)
{
    return IsSwitchArgument(arg, "LOG");
}

std::string GetDebugLogFolder()
{
    const char* overrideDir = std::getenv("QUORVALE_LOG_DIR");
    if (overrideDir && *overrideDir) {
        std::string folder(overrideDir);
        if (folder.back() != '/')
            folder += '/';
        return folder;
    }
    return GetUserDataFolder();
}

void LogPrintf(uint32_t category, const char* format, ...)
{
    if ((GetLogMask() & category) == 0)
        return;
    // Callers log a failure and then report its errno: writing the entry must not change it.
    struct KeepErrno {
        int saved = errno;
        ~KeepErrno() { errno = saved; }
    } keepErrno;

    char stackBuffer[1024];
    std::string heapBuffer;
    std::string_view entry;
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(stackBuffer, sizeof stackBuffer, format, args);
    va_end(args);
    if (n < 0) {
        va_end(copy);
        return;
    }
    if (static_cast<size_t>(n) < sizeof stackBuffer) {
        entry = std::string_view(stackBuffer, static_cast<size_t>(n));
    } else {
        heapBuffer.resize(static_cast<size_t>(n) + 1);
        std::vsnprintf(heapBuffer.data(), heapBuffer.size(), format, copy);
        heapBuffer.resize(static_cast<size_t>(n));
        entry = heapBuffer;
    }
    va_end(copy);
    entry = Utf8Truncate(entry, kMaxLogEntry);

    std::lock_guard lock(LogMutex());
    if (g_file == nullptr)
        return;
    if (category & LOG_ERRORS)
        std::fputs("************ERROR************", g_file);
    std::fwrite(entry.data(), 1, entry.size(), g_file);
    std::fflush(g_file);
}

void EnableLogging(uint32_t mask)
{
    std::lock_guard lock(LogMutex());
    debuglog_detail::g_mask.store(mask, std::memory_order_relaxed);
    if (g_file != nullptr || mask == 0)
        return;
    std::string folder = GetDebugLogFolder();
    // 0700: the log may hold addresses and paths. A failure shows when the file is opened.
    MakePrivateFolderPath(folder);
    std::string path = folder + "Kelvor.log";
    // A failure leaves logging on without a file: entries are dropped.
    // Only a regular file: a FIFO or a device there must not hold up the program.
    g_file = OpenRegularStream(path, "w");
}

void DisableLogging()
{
    std::lock_guard lock(LogMutex());
    if (g_file != nullptr) {
        std::fclose(g_file);
        g_file = nullptr;
    }
    debuglog_detail::g_mask.store(0, std::memory_order_relaxed);
}

void InitDebugLog(int argc, const char* const* argv)
{
    bool found = false;
    std::string commandLine;
    for (int i = 0; i < argc; ++i) {
        if (i > 0)
            commandLine += ' ';
        commandLine += argv[i];
        if (i > 0 && IsLogSwitch(argv[i]))
            found = true;
    }
    if (!found)
        return;
    EnableLogging(LOG_ALL);
    LogPrintf(LOG_WINDOWS, "Logging enabled via command line: %s\n", commandLine.c_str());
}

void TermDebugLog()
{
    DisableLogging();
}
