// The processes a test or benchmark program started, directly or not (the web engine's render,
// GPU and utility processes), and their memory, read from /proc.
#pragma once

#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace engine_test {

struct ProcessInfo {
    int pid = 0;
    int parent = 0;
    std::string commandLine; // arguments joined by spaces
    long residentKb = 0;     // VmRSS
};

inline std::string ReadProcFile(int pid, const char* name)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// VmRSS of the process in kB (0 when it is gone).
inline long ResidentKb(int pid)
{
    std::string status = ReadProcFile(pid, "status");
    size_t at = status.find("VmRSS:");
    return at == std::string::npos ? 0 : std::strtol(status.c_str() + at + 6, nullptr, 10);
}

inline std::vector<int> AllProcessIds()
{
    std::vector<int> pids;
    if (DIR* proc = ::opendir("/proc")) {
        while (dirent* entry = ::readdir(proc)) {
            int pid = std::atoi(entry->d_name);
            if (pid > 0)
                pids.push_back(pid);
        }
        ::closedir(proc);
    }
    return pids;
}

inline ProcessInfo DescribeProcess(int pid, int parent)
{
    std::string arguments = ReadProcFile(pid, "cmdline");
    for (char& c : arguments)
        if (c == '\0')
            c = ' ';
    return {pid, parent, arguments, ResidentKb(pid)};
}

// Every process below root (this process by default), children of children included.
inline std::vector<ProcessInfo> DescendantProcesses(int root = ::getpid())
{
    std::multimap<int, int> children;
    for (int pid : AllProcessIds()) {
        // "pid (name) state ppid ...": the name may hold spaces and brackets, so read after the last ')'.
        std::string stat = ReadProcFile(pid, "stat");
        size_t close = stat.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream rest(stat.substr(close + 1));
        std::string state;
        int parent = 0;
        rest >> state >> parent;
        children.emplace(parent, pid);
    }
    std::vector<ProcessInfo> found;
    std::vector<int> queue{root};
    while (!queue.empty()) {
        int parent = queue.back();
        queue.pop_back();
        auto [first, last] = children.equal_range(parent);
        for (auto it = first; it != last; ++it) {
            found.push_back(DescribeProcess(it->second, parent));
            queue.push_back(it->second);
        }
    }
    return found;
}

// The engine's render processes: forked by its zygote without a new command line, so they are
// the zygote's children (the zygote itself is the program's child).
inline std::vector<ProcessInfo> RenderProcesses(int root = ::getpid())
{
    std::vector<ProcessInfo> all = DescendantProcesses(root);
    std::vector<ProcessInfo> render;
    for (const ProcessInfo& process : all)
        for (const ProcessInfo& zygote : all)
            if (process.parent == zygote.pid && zygote.parent == root &&
                zygote.commandLine.find("--type=zygote") != std::string::npos)
                render.push_back(process);
    return render;
}

// Every process whose environment holds the entry ("NAME=value").
inline std::vector<int> ProcessesWithEnvironment(const std::string& entry)
{
    std::vector<int> found;
    for (int pid : AllProcessIds()) {
        std::string environment = ReadProcFile(pid, "environ");
        std::string wanted = std::string(1, '\0') + entry + std::string(1, '\0');
        if (('\0' + environment).find(wanted) != std::string::npos)
            found.push_back(pid);
    }
    return found;
}

} // namespace engine_test
