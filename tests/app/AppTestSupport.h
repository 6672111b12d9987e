// Helpers of the application tests: a probe with fixed facts, an install tree in a folder of the
// test's own, and stderr captured into a string.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/SystemProbe.h"

inline const char* const kArgv0[] = {"quorvale", nullptr};

class FakeProbe final : public ISystemProbe {
public:
    std::optional<uint64_t> GetAvailableMemory() override { return available; }
    uint64_t GetTotalMemory() override { return total; }
    std::optional<uint64_t> CountOpenDescriptors() override
    {
        ++descriptorCounts;
        return descriptors;
    }
    std::optional<uint64_t> GetDescriptorLimit() override { return limit; }
    SystemName GetSystemName() override { return {"Linux", "6.1.0-test", "#1", "x86_64"}; }
    bool Is64Bit() override { return true; }

    std::optional<uint64_t> available = uint64_t{1} << 32;
    uint64_t total = uint64_t{16} << 30;
    std::optional<uint64_t> descriptors = 10;
    std::optional<uint64_t> limit;
    int descriptorCounts = 0;
};

// A complete install tree (pictures, the map template, the welcome page) that a test damages.
class InstallTree {
public:
    explicit InstallTree(std::string folder) : m_folder(std::move(folder))
    {
        Write("Graphics/Logo.bmp", "BM");
        Write("Graphics/Icon.bmp", "BM");
        Write("Templates/Template.htm", "<html><body><!--WENDLESCOPE MAP--></body></html>");
        Write("Help/App/welcome.htm", "<html></html>");
        Write("Help/index.htm", "<html></html>");
        // The build's markup parser program, where the installation has it.
        std::filesystem::create_symlink(QV_SGML_PROGRAM, std::filesystem::path(m_folder) / "quorvale-sgml");
    }
    void Write(const std::string& name, const std::string& text)
    {
        std::filesystem::path path = std::filesystem::path(m_folder) / name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
    void Remove(const std::string& name) { std::filesystem::remove_all(std::filesystem::path(m_folder) / name); }
    void MakeFolder(const std::string& name) { std::filesystem::create_directories(std::filesystem::path(m_folder) / name); }

private:
    std::string m_folder;
};

// The start-up's "InitInstance(): " lines of a log, the support text replaced by a placeholder.
inline std::string StartupSteps(const std::string& log)
{
    std::string steps;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("InitInstance(): ", 0) != 0)
            continue;
        if (line.rfind("InitInstance(): subject=", 0) == 0)
            line = "InitInstance(): <support information>";
        steps += line + "\n";
    }
    return steps;
}

// The program's name and arguments as main gets them.
class ProgramArguments {
public:
    explicit ProgramArguments(std::vector<std::string> args) : m_args(std::move(args))
    {
        m_args.insert(m_args.begin(), "quorvale");
        for (std::string& arg : m_args)
            m_argv.push_back(arg.data());
    }
    int Count() const { return static_cast<int>(m_argv.size()); }
    char** Values() { return m_argv.data(); }

private:
    std::vector<std::string> m_args;
    std::vector<char*> m_argv;
};

// Sends stderr to a file for the scope; Take returns what was written and starts again.
class StderrCapture {
public:
    StderrCapture()
    {
        std::fflush(stderr);
        m_saved = ::dup(2);
        m_file = std::tmpfile();
        ::dup2(::fileno(m_file), 2);
    }
    ~StderrCapture()
    {
        std::fflush(stderr);
        ::dup2(m_saved, 2);
        ::close(m_saved);
        std::fclose(m_file);
    }
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    std::string Take()
    {
        std::fflush(stderr);
        std::string text;
        std::rewind(m_file);
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, m_file)) > 0)
            text.append(buffer, n);
        ::ftruncate(::fileno(m_file), 0);
        std::rewind(m_file);
        return text;
    }

private:
    int m_saved = -1;
    FILE* m_file = nullptr;
};
