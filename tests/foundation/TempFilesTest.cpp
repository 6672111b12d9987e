// The private temporary folder and the clean-up of temporary files at process end.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "foundation/Error.h"
#include "foundation/TempFiles.h"
#include "platform/Process.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

// Passed to posix_spawn so that the probe gets the current environment, including the ScopedEnv
// changes made just before it starts.
extern char** environ;

namespace {

// Runs this test program as a second process that only reports its temporary folder.
constexpr char kProbeVariable[] = "QV_TEMP_PROBE_OUT";

// Points $TMPDIR at a base of this run's own for the whole program, so that the folder is
// found where the tests expect it, and removes both at the end.
class TempBaseEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        if (std::getenv(kProbeVariable) != nullptr)
            return; // the probe keeps the $TMPDIR it was given
        // mkdtemp replaces the XXXXXX in place, so the pattern must be a writable array and not a
        // string literal.
        char pattern[] = "/tmp/qvtmpbaseXXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_base = pattern;
        ::setenv("TMPDIR", pattern, 1);
    }
    // The process folder is removed before the base that holds it. In the probe m_base is empty,
    // so only the probe's own folder is removed. The error_code keeps a failed removal from
    // throwing.
    void TearDown() override
    {
        RemoveProcessTempFolder();
        if (!m_base.empty()) {
            std::error_code ec;
            fs::remove_all(m_base, ec);
        }
    }

private:
    std::string m_base;
};

// Registering during static initialization makes gtest run SetUp before any test. gtest takes
// ownership of the environment object.
[[maybe_unused]] ::testing::Environment* const g_tempBase =
    ::testing::AddGlobalTestEnvironment(new TempBaseEnvironment);

// symlink_status looks at the link itself, so a link counts as existing even when its target is
// gone, and the target is never consulted.
bool Exists(const fs::path& path)
{
    return fs::exists(fs::symlink_status(path));
}

} // namespace

TEST(TempFilesTest, FolderIsPrivateAndStable)
{
    std::string folder = GetProcessTempFolder();
    std::string base = std::getenv("TMPDIR");
    // The folder's path begins with the base, then a slash and "Quorvale".
    EXPECT_EQ(folder.rfind(base + "/Quorvale", 0), 0u) << folder;
    // The length is the base, one slash, the 8 letters of "Quorvale", 6 more characters and a
    // closing slash.
    EXPECT_EQ(folder.size(), base.size() + 1 + 8 + 6 + 1);
    EXPECT_EQ(folder.back(), '/');
    struct stat st {};
    ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // Masking with 07777 also catches set-id and sticky bits, so only 0700 passes.
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_EQ(GetProcessTempFolder(), folder);
    // Find returns the same folder without creating one.
    EXPECT_EQ(FindProcessTempFolder(), folder);
}

TEST(TempFilesTest, SecondProcessGetsItsOwnFolder)
{
    std::string ours = GetProcessTempFolder();
    TempDir dir;
    std::string out = dir / "probe.txt";
    std::string self = fs::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=TempFilesProbe.ReportsFolder";
    // The filter makes the child run only the probe test.
    char* argv[] = {self.data(), filter.data(), nullptr};
    pid_t pid = 0;
    {
        ScopedEnv probe(kProbeVariable, out.c_str());
        ScopedEnv tmpdir("TMPDIR", "relative/tmp"); // not absolute: the probe falls back to /tmp
        posix_spawn_file_actions_t quiet;
        ::posix_spawn_file_actions_init(&quiet);
        ::posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
        int error = ::posix_spawn(&pid, self.c_str(), &quiet, nullptr, argv, environ);
        ::posix_spawn_file_actions_destroy(&quiet);
        ASSERT_EQ(error, 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // The child must exit normally with status 0.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::string theirs;
    std::getline(std::ifstream(out), theirs);
    EXPECT_EQ(theirs.rfind("/tmp/Quorvale", 0), 0u) << theirs;
    EXPECT_NE(theirs, ours);
    // The probe's own TempBaseEnvironment::TearDown also calls RemoveProcessTempFolder.
    EXPECT_FALSE(Exists(theirs)) << "removed when the probe ended";
}

TEST(TempFilesProbe, ReportsFolder)
{
    const char* out = std::getenv(kProbeVariable);
    if (out == nullptr)
        GTEST_SKIP() << "only runs as the second process of SecondProcessGetsItsOwnFolder";
    // The probe writes its folder path as one line, which the parent reads with getline.
    std::ofstream(out) << GetProcessTempFolder() << "\n";
}

TEST(TempFilesTest, RemovalNeverFollowsLinks)
{
    TempDir outside;
    outside.Write("secret", "S");
    fs::path folder = GetProcessTempFolder();
    // A hidden folder, a link to a folder outside and a link to a file outside are each placed
    // inside the folder. Removal must delete the links and leave the outside targets untouched.
    fs::create_directories(folder / "sub/.deep");
    std::ofstream(folder / "sub/.deep/file") << "x";
    fs::create_directory_symlink(outside.Path(), folder / "sub/link");
    fs::create_symlink(outside / "secret", folder / "filelink");

    RemoveProcessTempFolder();
    EXPECT_FALSE(Exists(folder));
    EXPECT_TRUE(fs::exists(outside / "secret"));
    EXPECT_FALSE(FindProcessTempFolder().has_value());
    // The new folder made here is removed by TempBaseEnvironment::TearDown.
    EXPECT_NE(fs::path(GetProcessTempFolder()), folder) << "a later use makes a new folder";
}

TEST(TempFilesTest, FailureToMakeTheFolderIsAnError)
{
    // The folder is removed first so that the call below has to create a new one.
    RemoveProcessTempFolder();
    // Nobody, root included, can make a folder inside /proc.
    ScopedEnv tmpdir("TMPDIR", "/proc");
    try {
        GetProcessTempFolder();
        ADD_FAILURE() << "no error";
    } catch (CError* error) {
        // The holder takes ownership of the thrown pointer so that the error is freed.
        CErrorHolder held(error);
        auto* writeError = dynamic_cast<CWriteError*>(error);
        ASSERT_NE(writeError, nullptr);
        // The error names the base given in $TMPDIR, not the folder that could not be made.
        EXPECT_EQ(writeError->GetFileName(), "/proc");
        EXPECT_NE(writeError->GetCode(), 0u);
    }
    EXPECT_FALSE(FindProcessTempFolder().has_value());
}

TEST(TempFilesTest, ShutdownCleanup)
{
    fs::path temp = GetProcessTempFolder();
    TempDir outside;
    auto write = [](const fs::path& path) { std::ofstream(path) << "x"; };
    auto backdate = [](const fs::path& path) {
        // Sets the file's date to one hour before the process started.
        fs::last_write_time(path, std::chrono::file_clock::from_sys(GetProcessStartTime()) - std::chrono::hours(1));
    };

    const char* insideNames[] = {"Map1.htm", "Map1.html", "Map1.map", "Map1.gif",
                                 "Map1.jpg", "Map1.bmp",  "Map1.png", "Other.gif"};
    for (const char* name : insideNames)
        write(temp / name);
    backdate(temp / "Map1.gif"); // the date does not matter inside the temporary folder
    for (const char* name : {"Out.htm", "Out.gif", "Out.jpg", "Out.map", "Out.png", "Old.htm"})
        write(outside.Path() / name);
    backdate(outside.Path() / "Out.gif");
    backdate(outside.Path() / "Old.htm");
    // Out.bmp is a link to Out.png, and both must be kept.
    fs::create_symlink(outside.Path() / "Out.png", outside.Path() / "Out.bmp");

    AddTempFile((temp / "Map1.htm").string());
    AddTempFile(outside / "Out.htm");
    AddTempFile(outside / "Old.htm");
    int siteMapDeletes = 0;
    int pictureCleanups = 0;
    SetSiteMapDeleteHook([&] { ++siteMapDeletes; });
    AddPictureListCleanup([&] { ++pictureCleanups; });

    // By the expectations below: each listed file goes. Inside the temporary folder, its .map, the
    // extension passed here and .gif, .jpg and .bmp files with the same stem go whatever their
    // date. Outside, the .map and .jpg of Out go, while the backdated Out.gif and the linked
    // Out.bmp stay. .png files and other stems stay. A listed file goes even when it is old.
    ShutdownCleanup(".html");

    struct Expectation {
        fs::path path;
        bool kept;
    };
    const Expectation expectations[] = {
        {temp / "Map1.htm", false},  {temp / "Map1.html", false},        {temp / "Map1.map", false},
        {temp / "Map1.gif", false},  {temp / "Map1.jpg", false},         {temp / "Map1.bmp", false},
        {temp / "Map1.png", true},   {temp / "Other.gif", true},         {outside / "Out.htm", false},
        {outside / "Out.gif", true}, {outside / "Out.jpg", false},       {outside / "Out.map", false},
        {outside / "Out.png", true}, {outside.Path() / "Out.bmp", true}, {outside / "Old.htm", false},
    };
    for (const Expectation& e : expectations)
        EXPECT_EQ(Exists(e.path), e.kept) << e.path;
    EXPECT_EQ(siteMapDeletes, 1);
    EXPECT_EQ(pictureCleanups, 1);

    // The list is empty now: a second clean-up deletes nothing and the clean-ups ran once.
    write(temp / "Map1.htm");
    // The list was emptied, so the new Map1.htm stays. The site-map hook runs on every call, while
    // the picture clean-up ran only once.
    ShutdownCleanup(".html");
    EXPECT_TRUE(Exists(temp / "Map1.htm"));
    EXPECT_EQ(siteMapDeletes, 2);
    EXPECT_EQ(pictureCleanups, 1);
    SetSiteMapDeleteHook(nullptr);
}
