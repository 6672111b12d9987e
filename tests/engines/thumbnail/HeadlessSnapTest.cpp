// A snapshot in a process started the way cron starts one: no display, no platform, no runtime
// folder, no engine flags. The picture is right, the sandbox follows the user, and when the
// process ends nothing of the engine stays: no process, no file under home, data or cache.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "LoopbackServer.h"
#include "TempDir.h"
#include "ThumbnailEngineFixture.h"
#include "engine/EngineProcesses.h"
#include "engine/EngineTestSupport.h"
#include "engines/pictures/PictureLoad.h"
#include "platform/Process.h"

extern char** environ;

using namespace thumbnail_test;

namespace {

struct ChildResult {
    int exitStatus = -1;
    std::string output;
};

// Runs the command with exactly that environment and waits at most a minute for it.
ChildResult RunChild(const std::vector<std::string>& argv, const std::vector<std::string>& environment)
{
    ChildResult result;
    PipedProcess child;
    if (StartPipedProcess(argv, environment, child) != 0)
        return result;
    ::close(child.toChild);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    char buffer[4096];
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd ready{child.fromChild, POLLIN, 0};
        if (::poll(&ready, 1, 100) <= 0)
            continue;
        ssize_t count = ::read(child.fromChild, buffer, sizeof(buffer));
        if (count <= 0)
            break;
        result.output.append(buffer, static_cast<size_t>(count));
    }
    ::close(child.fromChild);
    if (std::chrono::steady_clock::now() >= deadline)
        ::kill(child.pid, SIGKILL);
    int status = 0;
    if (::waitpid(child.pid, &status, 0) == child.pid && WIFEXITED(status))
        result.exitStatus = WEXITSTATUS(status);
    return result;
}

// Every file and folder below the folder, as paths relative to it.
std::vector<std::string> EntriesBelow(const std::filesystem::path& folder)
{
    std::vector<std::string> entries;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
        entries.push_back(std::filesystem::relative(it->path(), folder).string());
    return entries;
}

} // namespace

TEST(HeadlessSnap, ACronStartedSnapshotLeavesNothingBehind)
{
    LoopbackServer server;
    server.SetRoute(LoopbackServer::kDefaultHost, "/blue.html", LoopbackResponse::Html(PageOf("3366CC")));
    TempDir dir;
    for (const char* folder : {"home", "data", "cache"})
        std::filesystem::create_directories(dir.Path() / folder);
    const std::string marker = "QV_HEADLESS_MARKER=" + std::to_string(::getpid());

    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        std::string text = *entry;
        std::string name = text.substr(0, text.find('='));
        bool removed = false;
        for (const char* dropped : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_RUNTIME_DIR",
                                    "QTWEBENGINE_CHROMIUM_FLAGS", "HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
            removed = removed || name == dropped;
        if (!removed)
            environment.push_back(text);
    }
    environment.push_back("HOME=" + (dir / "home"));
    environment.push_back("XDG_DATA_HOME=" + (dir / "data"));
    environment.push_back("XDG_CACHE_HOME=" + (dir / "cache"));
    environment.push_back(marker);

    std::string gif = dir / "blue.gif";
    ChildResult child = RunChild({QV_QSNAP, "--verbose", server.Url("127.0.0.1", "/blue.html"), gif}, environment);
    EXPECT_EQ(child.exitStatus, 0) << child.output;
    EXPECT_NE(child.output.find("platform offscreen\n"), std::string::npos) << child.output;
    struct Row {
        bool root;
        const char* sandbox;
    } const rows[] = {{true, "sandbox off\n"}, {false, "sandbox on\n"}};
    for (const Row& row : rows) {
        if (row.root != (::geteuid() == 0))
            continue; // the other user's row
        EXPECT_NE(child.output.find(row.sandbox), std::string::npos) << child.output;
    }
    EXPECT_NE(child.output.find("60x44, "), std::string::npos) << child.output;
    Picture picture = LoadPictureFile(gif, 0, 0);
    EXPECT_EQ(picture.Width(), 60);
    EXPECT_EQ(CountColour(picture, kBlue), 60 * 44);

    // The engine's render and utility processes end with the program.
    EXPECT_TRUE(PumpUntil([&] { return engine_test::ProcessesWithEnvironment(marker).empty(); }, 5000));
    // Only fontconfig's cache and the program's own (empty) data folder, which the settings make.
    std::vector<std::string> left;
    for (const char* folder : {"home", "data", "cache"})
        for (const std::string& entry : EntriesBelow(dir.Path() / folder))
            if (entry.rfind("fontconfig", 0) != 0 && entry.rfind("Zentrova", 0) != 0)
                left.push_back(std::string(folder) + "/" + entry);
    EXPECT_EQ(left, std::vector<std::string>());
}
