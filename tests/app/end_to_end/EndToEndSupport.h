// The program end to end, as cron runs it: the child process with the environment of an
// unattended run, the loopback site it checks, and the fixture that makes the first check and
// runs the program on it. Shared by the end-to-end tests of the automatic run and the reports.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <signal.h>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ChildEnvironment.h"
#include "foundation/PersistentClassTable.h"
#include "support/LoopbackServer.h"
#include "support/ObjStreamDocs.h"
#include "support/TempDir.h"

namespace end_to_end {

using objstream_test::GetUInt32;
using objstream_test::kFieldTag;

namespace fs = std::filesystem;

// Every child is killed after this long; a run that needs it has failed.
inline constexpr auto kChildBound = std::chrono::seconds(90);

inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct RunResult {
    int status = -1;
    bool killed = false;
    std::string out;
    std::string err;
};

// A child program with the environment of an unattended run.
class Child {
public:
    Child(const std::vector<std::string>& args, const std::map<std::string, std::string>& env, const std::string& folder)
        : m_out(folder + "/child.out"), m_err(folder + "/child.err")
    {
        static const char* const kDropped[] = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_RUNTIME_DIR",
                                               "QTWEBENGINE_CHROMIUM_FLAGS", "http_proxy", "https_proxy",
                                               "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"};
        std::vector<std::string> added;
        for (const auto& [name, value] : env)
            added.push_back(name + "=" + value);
        std::vector<std::string> environment = ChildEnvironment(
            [&env](const std::string& name) {
                return env.count(name) != 0 ||
                       std::find(std::begin(kDropped), std::end(kDropped), name) != std::end(kDropped);
            },
            added);
        std::vector<std::string> arguments = args;
        std::vector<char*> argv = ExecStrings(arguments);
        std::vector<char*> envp = ExecStrings(environment);
        m_pid = ::fork();
        if (m_pid == 0) {
            int out = ::open(m_out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            int err = ::open(m_err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(out, 1);
            ::dup2(err, 2);
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
    }
    ~Child()
    {
        if (m_pid > 0 && !m_done) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }

    void Signal(int signal) { ::kill(m_pid, signal); }

    RunResult Wait()
    {
        RunResult result;
        auto end = std::chrono::steady_clock::now() + kChildBound;
        int status = 0;
        while (::waitpid(m_pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > end) {
                ::kill(m_pid, SIGKILL);
                ::waitpid(m_pid, &status, 0);
                result.killed = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        m_done = true;
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        result.out = ReadFile(m_out);
        result.err = ReadFile(m_err);
        return result;
    }

private:
    pid_t m_pid = -1;
    bool m_done = false;
    std::string m_out;
    std::string m_err;
};

inline LoopbackResponse Page(const std::string& body, const std::string& modified)
{
    LoopbackResponse response = LoopbackResponse::Html(
        "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\" \"http://www.w3.org/TR/html4/strict.dtd\">\n"
        "<html lang=\"en\"><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">"
        "<title>Page</title></head><body>" + body + "</body></html>\n");
    response.headers.emplace_back("Last-Modified", modified);
    return response;
}

inline constexpr const char* kOld = "Mon, 01 Jun 2026 10:00:00 GMT";
inline constexpr const char* kNew = "Tue, 02 Jun 2026 10:00:00 GMT";

// The number of records of a class in a document's table of contents.
inline int CountRecords(const std::string& bytes, uint32_t tag)
{
    if (bytes.size() < 40)
        return -1;
    size_t toc = GetUInt32(bytes, 36);
    if (toc + 4 > bytes.size())
        return -1;
    uint32_t count = GetUInt32(bytes, toc);
    int found = 0;
    for (uint32_t i = 0; i < count && toc + 4 + kTocEntrySize * (i + 1) <= bytes.size(); ++i)
        found += GetUInt32(bytes, toc + 4 + kTocEntrySize * i + kFieldTag) == tag ? 1 : 0;
    return found;
}

// The status attribute of the page element with that address in the site XML; -1 when none.
inline int PageStatus(const std::string& xml, const std::string& address)
{
    std::regex page("<page pageid=\"[0-9]+\" status=\"([0-9]+)\"[^>]* uri=\"" + address + "\"");
    std::smatch match;
    return std::regex_search(xml, match, page) ? std::stoi(match[1]) : -1;
}

class AutomaticRunEndToEnd : public ::testing::Test {
public:
    void SetUp() override
    {
        for (const char* folder : {"config", "data", "tmp", "logs", "home", "work"})
            fs::create_directories(m_dir / folder);
        m_env = {{"XDG_CONFIG_HOME", m_dir / "config"},
                 {"XDG_DATA_HOME", m_dir / "data"},
                 {"HOME", m_dir / "home"},
                 {"TMPDIR", m_dir / "tmp"},
                 {"QUORVALE_LOG_DIR", m_dir / "logs"},
                 {"QUORVALE_SETTINGS", m_dir / "config/settings.sqlite"},
                 {"QUORVALE_HOME", QV_BUILD_INSTALL_FOLDER}};
        LoopbackResponse robots;
        robots.headers = {{"Content-Type", "text/plain"}};
        robots.body = "User-agent: *\nDisallow:\n";
        m_server.SetRoute(LoopbackServer::kDefaultHost, "/robots.txt", robots);
        SetIndex("");
        m_server.SetRoute(LoopbackServer::kDefaultHost, "/a.htm", Page("<p>Page a.</p>", kOld));
        m_server.SetRoute(LoopbackServer::kDefaultHost, "/b.htm", Page("<p>Page b.</p>", kOld));
        m_server.SetRoute(LoopbackServer::kDefaultHost, "/c.htm", Page("<p>Page c.</p>", kOld));
        m_server.SetRoute(LoopbackServer::kDefaultHost, "/new.htm", Page("<p>New page.</p>", kNew));
    }

    // The start page: head (markup before its links), the links to a, b and c, then more.
    void SetIndex(const std::string& head, const char* modified = kOld, const std::string& more = "")
    {
        m_server.SetRoute(LoopbackServer::kDefaultHost, "/index.htm",
                          Page(head + "<p><a href=\"a.htm\">a</a> <a href=\"b.htm\">b</a> <a href=\"c.htm\">c</a></p>\n" +
                                   more,
                               modified));
    }

    RunResult Run(std::vector<std::string> args, std::map<std::string, std::string> extraEnv = {})
    {
        std::map<std::string, std::string> env = m_env;
        for (auto& [name, value] : extraEnv)
            env[name] = value;
        Child child(args, env, m_dir / "tmp");
        return child.Wait();
    }

    // The first check of the site, saved as work/site.qchk.
    void FirstCheck()
    {
        RunResult result = Run({QV_QCHECK, m_server.Url("127.0.0.1", "/index.htm"), Document()});
        ASSERT_FALSE(result.killed);
        ASSERT_EQ(result.status, 0) << result.err;
        ASSERT_TRUE(fs::is_regular_file(Document()));
        ASSERT_TRUE(fs::is_regular_file(m_dir / "work/site/map.htm"));
        // qcheck finds the markup parser program as the program does: every page was parsed.
        std::string xml = ReadFile(m_dir / "work/site/map.xml");
        EXPECT_EQ(xml.find("StdMarkupGivenUp"), std::string::npos);
        EXPECT_EQ(xml.find("StdMarkupNotParsed"), std::string::npos);
    }

    std::string Document() const { return m_dir / "work/site.qchk"; }

    // The ids of the pages with issues in the report's site XML.
    std::vector<std::string> PagesWithIssues() const
    {
        std::vector<std::string> ids;
        const std::string xml = ReadFile(m_dir / "work/site/map.xml");
        std::regex page("<page pageid=\"([0-9]+)\"[^>]*>\n<issue ");
        for (std::sregex_iterator it(xml.begin(), xml.end(), page), end; it != end; ++it)
            ids.push_back((*it)[1]);
        return ids;
    }
    // The report's source views, sorted.
    std::vector<std::string> ViewFiles() const
    {
        std::vector<std::string> names;
        std::error_code error;
        for (fs::directory_iterator it(m_dir / "work/site/map.views", error), end; !error && it != end; ++it)
            names.push_back(it->path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // What ViewFiles should hold: a view per page with issues.
    std::vector<std::string> ExpectedViewFiles() const
    {
        std::vector<std::string> names;
        for (const std::string& id : PagesWithIssues())
            names.push_back(id + ".view.htm");
        std::sort(names.begin(), names.end());
        return names;
    }

    // A copy of the saved check in a folder of its own.
    std::string CopyDocument(const std::string& name)
    {
        std::string folder = m_dir / ("copies/" + name);
        fs::create_directories(folder);
        std::string copy = folder + "/site.qchk";
        fs::copy_file(Document(), copy);
        return copy;
    }

    bool TempFolderGone() const
    {
        for (const auto& entry : fs::directory_iterator(m_dir / "tmp"))
            if (entry.path().filename().string().rfind("Quorvale", 0) == 0)
                return false;
        return true;
    }

    TempDir m_dir;
    LoopbackServer m_server;
    std::map<std::string, std::string> m_env;
};

} // namespace end_to_end
