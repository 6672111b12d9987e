// Folder copy and clear, with links that must never lead outside the given folders.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "foundation/FolderUtil.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// Reads a file's bytes; a missing file gives an empty string.
std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A source folder with three files, a hidden one among them, a sub-folder and links.
struct SourceFolder {
    // Builds src with four regular files, one of them hidden and one in sub. It also makes
    // outside/secret and four links in src: to the outside folder, to the secret file, to nothing,
    // and to itself.
    explicit SourceFolder(const TempDir& dir)
    {
        dir.Write("src/a.htm", "A");
        dir.Write("src/b.gif", "B");
        dir.Write("src/.hidden", "H");
        dir.Write("src/sub/inner.txt", "I");
        dir.Write("outside/secret", "S");
        fs::create_directory_symlink(dir.Path() / "outside", dir.Path() / "src/linkdir");
        fs::create_symlink(dir.Path() / "outside/secret", dir.Path() / "src/linkfile");
        fs::create_symlink(dir.Path() / "nowhere", dir.Path() / "src/dangling");
        fs::create_symlink(dir.Path() / "src/loop", dir.Path() / "src/loop");
    }
};

} // namespace

TEST(FolderUtilTest, CopyFolderCopiesRegularFilesOnly)
{
    TempDir dir;
    SourceFolder source(dir);
    // A file already at the destination must be overwritten.
    dir.Write("dest/a.htm", "old");
    EXPECT_TRUE(CopyFolder(dir / "dest", dir / "src"));
    EXPECT_EQ(ReadFile(dir.Path() / "dest/a.htm"), "A");
    EXPECT_EQ(ReadFile(dir.Path() / "dest/b.gif"), "B");
    EXPECT_EQ(ReadFile(dir.Path() / "dest/.hidden"), "H");
    // Sub-folders and every kind of link are skipped. symlink_status would see even a copied
    // dangling link, so absence here is exact.
    for (const char* name : {"sub", "linkdir", "linkfile", "dangling", "loop"})
        EXPECT_FALSE(fs::exists(fs::symlink_status(dir.Path() / "dest" / name))) << name;
    // A destination two levels deep that does not exist yet is created.
    EXPECT_TRUE(CopyFolder(dir / "new/deeper", dir / "src"));
    EXPECT_EQ(ReadFile(dir.Path() / "new/deeper/b.gif"), "B");
}

TEST(FolderUtilTest, FailedCopyDoesNotStopTheOthers)
{
    TempDir dir;
    SourceFolder source(dir);
    // A folder where a file should go fails that copy, even for root.
    fs::create_directories(dir.Path() / "dest/b.gif");
    // CopyFolder returns false when any file fails, but still copies the others.
    EXPECT_FALSE(CopyFolder(dir / "dest", dir / "src"));
    EXPECT_EQ(ReadFile(dir.Path() / "dest/a.htm"), "A");
    EXPECT_EQ(ReadFile(dir.Path() / "dest/.hidden"), "H");

    fs::create_directories(dir.Path() / "dest2/a.htm");
    // With true as the third argument the files are moved. A failed file makes the result nonzero
    // and keeps its source, while each copied source is removed.
    EXPECT_NE(CopyFolderFiles(dir / "dest2", dir / "src", true), 0u);
    EXPECT_EQ(ReadFile(dir.Path() / "dest2/b.gif"), "B");
    // Only the sources that were copied are gone.
    EXPECT_TRUE(fs::exists(dir.Path() / "src/a.htm"));
    EXPECT_FALSE(fs::exists(dir.Path() / "src/b.gif"));
    EXPECT_FALSE(fs::exists(dir.Path() / "src/.hidden"));
    EXPECT_TRUE(fs::exists(dir.Path() / "src/sub/inner.txt"));
    // The file reached only through links is left alone.
    EXPECT_EQ(ReadFile(dir.Path() / "outside/secret"), "S");

    // A destination that is an existing file makes CopyFolder fail.
    EXPECT_FALSE(CopyFolder(dir / "src/a.htm", dir / "src")) << "destination is a file";
}

TEST(FolderUtilTest, CopyFolderFiles)
{
    TempDir dir;
    dir.Write("src/only.png", "P");
    // A trailing slash on the source is accepted. With false the source is kept, and success
    // returns 0.
    EXPECT_EQ(CopyFolderFiles(dir / "dest", dir / "src/", false), 0u);
    EXPECT_EQ(ReadFile(dir.Path() / "dest/only.png"), "P");
    EXPECT_TRUE(fs::exists(dir.Path() / "src/only.png"));

    EXPECT_EQ(CopyFolderFiles(dir / "dest", dir / "src/", true), 0u);
    EXPECT_FALSE(fs::exists(dir.Path() / "src/only.png"));
    EXPECT_EQ(CopyFolderFiles(dir / "dest", dir / "src/", true), 0u) << "empty source";

    // A missing source folder returns 2.
    EXPECT_EQ(CopyFolderFiles(dir / "dest", dir / "missing/", false), 2u);
}

TEST(FolderUtilTest, CopyReplacesALinkAtTheDestination)
{
    TempDir dir;
    dir.Write("src/a.htm", "new");
    dir.Write("outside/target", "keep");
    fs::create_directories(dir.Path() / "dest");
    // The destination name is a link to a file outside both folders.
    fs::create_symlink(dir.Path() / "outside/target", dir.Path() / "dest/a.htm");
    EXPECT_EQ(CopyFolderFiles(dir / "dest", dir / "src", false), 0u);
    // The link itself is replaced by a regular file, and the file it pointed to keeps its bytes.
    EXPECT_EQ(ReadFile(dir.Path() / "outside/target"), "keep");
    EXPECT_FALSE(fs::is_symlink(dir.Path() / "dest/a.htm"));
    EXPECT_EQ(ReadFile(dir.Path() / "dest/a.htm"), "new");
}

// Each copy is a new file renamed over the old one, never a rewrite of the old file in place: a
// second name of the old file keeps its bytes, and no temporary file stays in the folder.
TEST(FolderUtilTest, CopyReplacesTheOldFileWhole)
{
    TempDir dir;
    dir.Write("src/report.css", "new rules");
    dir.Write("dest/report.css", "old");
    // A second name for the old destination file, to show whether the copy rewrote it in place.
    fs::create_hard_link(dir.Path() / "dest/report.css", dir.Path() / "kept.css");
    EXPECT_TRUE(CopyFolder(dir / "dest", dir / "src"));
    EXPECT_EQ(ReadFile(dir.Path() / "dest/report.css"), "new rules");
    EXPECT_EQ(ReadFile(dir.Path() / "kept.css"), "old");
    size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.Path() / "dest"))
        ++entries;
    // Only report.css is left, so no temporary file remains.
    EXPECT_EQ(entries, 1u);
}

TEST(FolderUtilTest, DeleteFolderContents)
{
    TempDir dir;
    SourceFolder source(dir);
    dir.Write("src/sub/deeper/.dot/x", "X");
    fs::create_directory_symlink(dir.Path() / "outside", dir.Path() / "src/sub/deeper/link");
    // Everything inside is removed, including hidden and nested folders, and 0 is returned. The
    // folder itself stays, and links inside are removed without being followed.
    EXPECT_EQ(DeleteFolderContents(dir / "src/"), 0u);
    EXPECT_TRUE(fs::is_directory(dir.Path() / "src"));
    EXPECT_TRUE(fs::is_empty(dir.Path() / "src"));
    EXPECT_EQ(ReadFile(dir.Path() / "outside/secret"), "S");

    // A link given as the folder is not followed.
    fs::create_directory_symlink(dir.Path() / "outside", dir.Path() / "link");
    // A link named as the folder makes the call fail, and nothing behind the link is deleted.
    EXPECT_NE(DeleteFolderContents(dir / "link"), 0u);
    EXPECT_EQ(ReadFile(dir.Path() / "outside/secret"), "S");
    // A missing folder returns 2.
    EXPECT_EQ(DeleteFolderContents(dir / "missing/"), 2u);
}

TEST(FolderUtilTest, DeleteFolderContentsRefusesDangerousPaths)
{
    TempDir dir;
    dir.Write("keep");
    fs::path current = fs::current_path();
    // The working directory is moved into the temporary folder, so a relative path that slipped
    // through could reach only this folder.
    fs::current_path(dir.Path());
    // Empty, relative and dot paths, root, a double slash, and paths that reduce to root through
    // .. are each refused with 87.
    for (const char* folder : {"", "rel/", ".", "./", "/", "//", "/..", "/tmp/.."})
        EXPECT_EQ(DeleteFolderContents(folder), 87u) << folder;
    fs::current_path(current);
    // The file still exists, so none of the refused calls deleted anything.
    EXPECT_TRUE(fs::exists(dir.Path() / "keep"));
}
