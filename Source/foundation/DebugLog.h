// The process-wide debug log "Kelvor.log": off unless switched on, one line per entry,
// categories as bits of a mask, flushed after every entry.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

enum LogCategory : uint32_t {
    LOG_TRACE = 1,      // IN/OUT of long operations, persistent Read/Write, browser waits
    LOG_WINDOWS = 2,    // window creation, link extraction and robots.txt detail
    LOG_ERRORS = 4,     // error construction and reported error texts
    LOG_DETAIL = 8,     // memory dump, page collection, downloads, workers
    LOG_TIMINGS = 16,   // performance timings of a crawl
    LOG_STARTUP = 128,  // application start-up
    LOG_ALL = 0xFFFFFFFFu,
};

// Longest entry written; longer ones are cut at a character boundary.
inline constexpr size_t kMaxLogEntry = 16384;

namespace debuglog_detail {
extern std::atomic<uint32_t> g_mask;
}

// The mask of enabled categories; 0 when logging is off. Read without the lock.
inline uint32_t GetLogMask()
{
    return debuglog_detail::g_mask.load(std::memory_order_relaxed);
}

inline bool IsLogging(uint32_t category)
{
    return (GetLogMask() & category) != 0;
}

void LogPrintf(uint32_t category, const char* format, ...) __attribute__((format(printf, 2, 3)));

void EnableLogging(uint32_t mask);
void DisableLogging();

// Switches logging on with every category when the arguments hold the switch "/LOG"
// (or "-LOG"), compared without case, and writes the switch-on line.
void InitDebugLog(int argc, const char* const* argv);
void TermDebugLog();

// Folder of the log file: $QUORVALE_LOG_DIR when set, else the per-user data folder
// ($XDG_DATA_HOME or ~/.local/share) with "Zentrova/Quorvale/". Ends in "/".
std::string GetDebugLogFolder();
