// Saving the site-check document: what each flag writes, failures at every step leaving the
// previous document whole and no temporary file behind, a temporary save that drops a failed
// document, two processes saving to one target, and a saving process killed at any moment.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "SiteMapTestSupport.h"
#include "foundation/DebugLog.h"
#include "foundation/Error.h"
#include "maps/MapPageRecord.h"
#include "support/FileBytes.h"
#include "support/FileSizeLimit.h"
#include "support/ObjStreamDocs.h"

using namespace map_test;
namespace fs = std::filesystem;

namespace {

constexpr char kOld[] = "the previous document";

// A dashboard map whose record fails half-way.
class FailingMap : public CErrMap {
public:
    FailingMap() : CErrMap(NewErrMapStyle()) {}
    void Write(CObjOStream& os) const override
    {
        CErrMap::Write(os);
        throw new CMsgError("the record cannot be written", 0xE000A, QV_SOURCE_FILE, __LINE__);
    }
};

class MapSaveTest : public MapTest {
protected:
    void SetUp() override
    {
        MapTest::SetUp();
        BuildHandCheck();
    }

    // Waits for a child process; its exit status, or -1 when it did not exit normally.
    static int WaitFor(pid_t child)
    {
        int status = 0;
        if (::waitpid(child, &status, 0) != child || !WIFEXITED(status))
            return -1;
        return WEXITSTATUS(status);
    }
};

} // namespace

TEST_F(MapSaveTest, WhatTheFlagsWrite)
{
    // Without the document flag: paths and folder, the dashboard pages with their site XML, the
    // issue map's picture and the report folder, no document, nothing renamed.
    std::string path = m_dir / "site.qchk";
    ASSERT_EQ(SaveCurrent(path, kSaveStandard & ~kSaveDocument).code, 0u);
    CSiteMap& map = *CSiteMap::GetCurrentMap();
    EXPECT_EQ(map.GetMapPath(), path);
    EXPECT_EQ(map.GetPagePath(), m_dir / "site/map.htm");
    EXPECT_EQ(FolderEntries(m_dir.Path()), std::vector<std::string>{"site"});
    EXPECT_EQ(FolderEntries(m_dir.Path() / "site"),
              (std::vector<std::string>{"Report", "map.ALL.htm", "map.INV.htm", "map.MAP.htm", "map.MAP.png",
                                        "map.RULES.htm", "map.TPL", "map.htm", "map.xml", "thumbnails"}));
    // The pages written are recorded as the map's own; the site XML and the template are not pages.
    for (const char* page : {"map.htm", "map.ALL.htm", "map.MAP.htm", "map.RULES.htm"})
        EXPECT_TRUE(IsRecordedMapPage(map, fs::canonical(m_dir.Path() / "site" / page).string())) << page;
    EXPECT_FALSE(IsRecordedMapPage(map, fs::canonical(m_dir.Path() / "site/map.xml").string()));

    // With it, over an existing file: replaced whole, its mode kept.
    m_dir.Write("site.qchk", kOld);
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    ASSERT_EQ(SaveCurrent(path, kSaveDocument).code, 0u);
    std::string saved = ReadFileBytes(path);
    EXPECT_EQ(saved.substr(0, 4), "FBOZ");
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(map.GetPagePath(), m_dir / "site.htm") << "without folder layout: the page beside the document";
    EXPECT_FALSE(HasTemporaryDocument(m_dir.Path()));

    // A name without a folder saves in the working folder.
    fs::path previous = fs::current_path();
    fs::current_path(m_dir.Path());
    EXPECT_EQ(SaveCurrent("bare.qchk", kSaveDocument).code, 0u);
    fs::current_path(previous);
    EXPECT_EQ(ReadFileBytes(m_dir / "bare.qchk"), saved);
}

TEST_F(MapSaveTest, AFailedSaveKeepsThePreviousDocumentWhole)
{
    fs::create_directories(m_dir.Path() / "folder.qchk/inside");
    struct Case {
        const char* what;
        std::string path;
        std::function<void()> prepare;
        std::function<Thrown()> save;
        std::string namedFile;
        uint32_t code;
    } cases[] = {
        {"a folder at the target: the rename fails", m_dir / "folder.qchk", {},
         [&] { return SaveCurrent(m_dir / "folder.qchk", kSaveDocument); }, m_dir / "folder.qchk",
         ErrnoToSystemError(EISDIR)},
        {"a record that fails half-way", m_dir / "doc.qchk", {},
         [&] {
             FailingMap failing;
             return ThrownBy([&] { failing.Save(m_dir / "doc.qchk", kSaveStandard, 0); });
         },
         m_dir / "doc.qchk", 0xE000A},
        {"the thumbnails cannot be copied", m_dir / "doc.qchk",
         [&] { m_dir.Write("doc/thumbnails", "a file where the folder goes"); },
         [&] { return SaveCurrent(m_dir / "doc.qchk", kSaveStandard); }, m_dir / "doc/thumbnails/", 0},
        {"a folder that does not exist", m_dir / "missing/doc.qchk", {},
         [&] { return SaveCurrent(m_dir / "missing/doc.qchk", kSaveStandard); }, m_dir / "missing/doc.qchk", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!fs::is_directory(c.path) && fs::is_directory(fs::path(c.path).parent_path()))
            m_dir.Write(fs::relative(c.path, m_dir.Path()).string(), kOld);
        if (c.prepare)
            c.prepare();
        EnableLogging(LOG_ERRORS);
        Thrown thrown = c.save();
        EXPECT_NE(thrown.code, 0u);
        if (c.code != 0) {
            EXPECT_EQ(thrown.code, c.code);
        }
        EXPECT_EQ(thrown.fileName, c.namedFile);
        if (fs::is_regular_file(c.path)) {
            EXPECT_EQ(ReadFileBytes(c.path), kOld);
        }
        EXPECT_TRUE(fs::is_empty(m_dir.Path() / "folder.qchk/inside"));
        EXPECT_FALSE(HasTemporaryDocument(m_dir.Path()));
        EXPECT_FALSE(HasTemporaryDocument(fs::path(c.path).parent_path()));
        EXPECT_NE(ReadLog().find("CSiteMap::Save failed errCode="), std::string::npos);
        DisableLogging();
        fs::remove_all(m_dir.Path() / "doc");
    }
}

TEST_F(MapSaveTest, AWriteThatFailsAfterSomeBytes)
{
    std::string path = m_dir / "doc.qchk";
    m_dir.Write("doc.qchk", kOld);
    // The check's document needs some 2,400 bytes.
    const int status = RunWithFileSizeLimit(1000, [&] {
        Thrown thrown = SaveCurrent(path, kSaveDocument);
        return thrown.fileName == path && thrown.code == ErrnoToSystemError(EFBIG) ? 0 : 3;
    });
    EXPECT_EQ(status, 0) << "a CWriteError naming the document, for a file too large";
    EXPECT_EQ(ReadFileBytes(path), kOld);
    EXPECT_FALSE(HasTemporaryDocument(m_dir.Path()));
}

TEST_F(MapSaveTest, ATemporarySaveLeavesAFailedDocumentOut)
{
    std::string path = m_dir / "doc.qchk";
    m_dir.Write("doc.qchk", kOld);
    FailingMap failing;
    EXPECT_EQ(ThrownBy([&] { failing.Save(path, kSaveTempCopy, 0); }).code, 0u);
    EXPECT_EQ(ReadFileBytes(path), kOld);
    EXPECT_FALSE(HasTemporaryDocument(m_dir.Path()));
    // The rest of the save was done.
    EXPECT_EQ(failing.GetPagePath(), m_dir / "doc/map.htm");
    EXPECT_TRUE(fs::is_directory(m_dir.Path() / "doc"));
}

TEST_F(MapSaveTest, AReadOnlyFolder)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root may write into any folder";
    std::string path = m_dir.Write("ro/doc.qchk", kOld);
    ::chmod((m_dir / "ro").c_str(), 0555);
    Thrown thrown = SaveCurrent(path, kSaveDocument);
    ::chmod((m_dir / "ro").c_str(), 0755);
    EXPECT_EQ(thrown.code, 5u);
    EXPECT_EQ(thrown.fileName, path);
    EXPECT_EQ(ReadFileBytes(path), kOld);
    EXPECT_EQ(FolderEntries(m_dir.Path() / "ro"), std::vector<std::string>{"doc.qchk"});
}

TEST_F(MapSaveTest, TwoProcessesSavingToOneTarget)
{
    std::string path = m_dir / "doc.qchk";
    m_dir.Write("doc.qchk", kOld);
    pid_t children[2];
    for (pid_t& child : children) {
        child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0)
            std::_Exit(SaveCurrent(path, kSaveDocument).code == 0 ? 0 : 3);
    }
    for (pid_t child : children)
        EXPECT_EQ(WaitFor(child), 0);
    EXPECT_FALSE(HasTemporaryDocument(m_dir.Path()));
    std::vector<std::string> before = Summary();
    Web().Clear();
    ASSERT_EQ(OpenPath(path).code, 0u);
    EXPECT_EQ(Summary(), before);
}

TEST_F(MapSaveTest, ASavingProcessKilledAtAnyMoment)
{
    // The new check: 2,000 pages; the old one: the hand-built check.
    std::string target = m_dir / "target.qchk";
    ASSERT_EQ(SaveCurrent(target, kSaveDocument).code, 0u);
    std::string old = ReadFileBytes(target);
    CPage* home = Web().GetMainSite()->GetFirstPage();
    for (int n = 1; Web().CountPages() < 2000; ++n)
        Found(home, "gen/" + std::to_string(n) + ".html");
    BuildTree();
    std::string fresh = m_dir / "fresh.qchk";
    ASSERT_EQ(SaveCurrent(fresh, kSaveDocument).code, 0u);
    std::string complete = ReadFileBytes(fresh);
    uintmax_t size = complete.size();

    for (int moment = 0; moment < 10; ++moment) {
        SCOPED_TRACE(moment);
        objstream_test::WriteFileBytes(target, old);
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0)
            std::_Exit(SaveCurrent(target, kSaveStandard).code == 0 ? 0 : 3);
        // Moment 0 kills at once; the others once the temporary file holds a ninth of the data
        // more, the last once it holds all of it (around the rename).
        uintmax_t share = size * static_cast<uintmax_t>(moment) / 9;
        for (bool waiting = moment > 0; waiting;) {
            for (const auto& entry : fs::directory_iterator(m_dir.Path())) {
                std::error_code error;
                if (entry.path().filename().string().starts_with("SIT") && fs::file_size(entry.path(), error) >= share)
                    waiting = false;
            }
            int status = 0;
            if (::waitpid(child, &status, WNOHANG) == child) {
                child = 0; // ended before the moment came
                break;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        if (child != 0) {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
        }
        for (const auto& entry : fs::directory_iterator(m_dir.Path()))
            if (entry.path().filename().string().starts_with("SIT"))
                fs::remove(entry.path());
        // The target is whole: the old check or the new one.
        std::string bytes = ReadFileBytes(target);
        EXPECT_TRUE(bytes == old || bytes == complete);
        EXPECT_EQ(objstream_test::LoadDocument<CSiteMap>(bytes).error, 0u);
    }
    // Left alone, the same save replaces the target.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        std::_Exit(SaveCurrent(target, kSaveStandard).code == 0 ? 0 : 3);
    EXPECT_EQ(WaitFor(child), 0);
    EXPECT_EQ(ReadFileBytes(target), complete);
}
