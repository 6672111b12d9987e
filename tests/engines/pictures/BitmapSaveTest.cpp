// Saving picture files: failures of every kind leave the old file and no temporary file, and
// carry the right code.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "support/FileBytes.h"
#include "support/FileSizeLimit.h"
#include "support/PictureTestUtil.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// Takes 100 bytes, then fails with EIO.
class FailingSink : public ByteSink {
public:
    // Whole writes are accepted while the running total stays at or below 100 bytes. The write
    // that would pass 100 fails with EIO and is not counted. For example, writes of 60 then 50
    // bytes: the second fails because 110 > 100.
    bool Write(std::span<const uint8_t> bytes) override
    {
        if (m_written + bytes.size() > 100) {
            SetErrno(EIO);
            return false;
        }
        m_written += bytes.size();
        return true;
    }

private:
    size_t m_written = 0;
};

// Writes 10 bytes, then fails.
class HalfWriter : public CBitmapFile {
public:
    using CBitmapFile::CBitmapFile;
    using CBitmapFile::Save;
    // This leaves 10 bytes written and then throws, so the tests can check that a half-written
    // save never reaches the target name.
    void Save(FILE* file) override
    {
        std::fwrite("0123456789", 1, 10, file);
        // Errors are thrown as heap pointers, matching the CError* catch and DeleteError used
        // below.
        throw new CWriteError(GetPath(), 0xE000A, QV_SOURCE_FILE, __LINE__);
    }
};

// Returns the code of the CWriteError that the action raises, or 0 when ExpectError yields none.
uint32_t WriteErrorCode(const std::function<void()>& action)
{
    CErrorHolder error;
    CWriteError* write = ExpectError<CWriteError>(error, action);
    return write ? write->GetCode() : 0;
}

// The picture is made on first use and shared by every test, so all saves and expected encodings
// use identical pixels.
const Picture& Thumbnail()
{
    static const Picture picture = NoisePicture(60, 44, 5);
    return picture;
}

} // namespace

TEST(BitmapSaveTest, WriterFailuresCarryTheSystemError)
{
    // A 32-bit picture with varied colours sends the PNG writer through a path other than the
    // 8-bit thumbnail.
    const Picture rgb = RgbPicture(60, 44, [](int x, int y) { return static_cast<uint32_t>(x * 999 + y * 12345); });
    const struct {
        const char* name;
        std::function<void(FILE*)> save;
        std::function<void(ByteSink&)> write;
        const char* logLine;
    } writers[] = {
        {"GIF", [](FILE* f) { CGIFFile(Thumbnail()).Save(f); }, [](ByteSink& s) { CGIFFile(Thumbnail()).Write(s); },
         "CGIFFile::Save failed\n"},
        {"PNG", [](FILE* f) { CPngFile(Thumbnail()).Save(f); }, [](ByteSink& s) { CPngFile(Thumbnail()).Write(s); },
         "CPngFile::Save failed\n"},
        {"PNG 32", [&](FILE* f) { CPngFile(rgb).Save(f); }, [&](ByteSink& s) { CPngFile(rgb).Write(s); },
         "CPngFile::Save failed\n"},
    };
    for (const auto& writer : writers) {
        SCOPED_TRACE(writer.name);
        ScopedErrorLog log;
        // /dev/full fails every write with ENOSPC, and the save must carry that through as its
        // error code.
        FILE* full = std::fopen("/dev/full", "wb");
        ASSERT_NE(full, nullptr);
        EXPECT_EQ(WriteErrorCode([&] { writer.save(full); }), 112u); // ENOSPC
        std::fclose(full);
        FailingSink failing;
        // The same writer going through a ByteSink must report EIO, mapped by ErrnoToSystemError.
        EXPECT_EQ(WriteErrorCode([&] { writer.write(failing); }), ErrnoToSystemError(EIO));
        EXPECT_NE(log.Text().find(writer.logLine), std::string::npos);
    }
}

TEST(BitmapSaveTest, ReplacesAnExistingFile)
{
    TempDir dir;
    const std::string path = dir.Write("map.gif", "old contents");
    // A fixed umask makes the expected mode 0644 predictable. The old umask is put back at once so
    // other tests are unaffected.
    const mode_t old = ::umask(022);
    CGIFFile(Thumbnail()).Save(path);
    ::umask(old);
    EXPECT_EQ(AsBytes(ReadFileBytes(path)), EncodeGif(Thumbnail()));
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);
    // Only the target remains, so the replacement left no temporary file beside it.
    EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"map.gif"});

    const std::string png = dir / "map.png";
    CPngFile(Thumbnail()).Save(png);
    EXPECT_EQ(AsBytes(ReadFileBytes(png)), EncodePng(Thumbnail()));
}

TEST(BitmapSaveTest, AFailedSaveKeepsTheOldFile)
{
    TempDir dir;
    const std::string path = dir.Write("thumb.gif", "old contents");
    ScopedErrorLog log;
    // The writer's own code passes through unchanged, the old contents stay, and the failure is
    // logged under CBitmapFile::Save.
    EXPECT_EQ(WriteErrorCode([&] { HalfWriter(Thumbnail()).Save(path); }), 0xE000Au);
    EXPECT_EQ(ReadFileBytes(path), "old contents");
    EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"thumb.gif"});
    EXPECT_NE(log.Text().find("CBitmapFile::Save failed\n"), std::string::npos);

    // A GIF that cannot be written (no 8-bit picture) fails the same way.
    const Picture rgb = Picture::Create(4, 4, PictureFormat::Rgb32);
    // The GIF writer cannot write an Rgb32 picture, and the failure must leave the target exactly
    // as the half-written save did.
    EXPECT_EQ(WriteErrorCode([&] { CGIFFile(rgb).Save(path); }), 0xE000Au);
    EXPECT_EQ(ReadFileBytes(path), "old contents");
    EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"thumb.gif"});
}

TEST(BitmapSaveTest, AFileSizeLimitFailsAtFlushOrClose)
{
    TempDir dir;
    const std::string path = dir.Write("thumb.gif", "old contents");
    // The child's status reports what happened: 0 if the save threw an error carrying EFBIG, 2 for
    // any other error, and 1 if nothing was thrown.
    const int status = RunWithFileSizeLimit(200, [&] {
        try {
            CGIFFile(Thumbnail()).Save(path);
        } catch (CError* error) {
            const int efbig = error->GetCode() == ErrnoToSystemError(EFBIG) ? 0 : 2;
            DeleteError(error);
            return efbig;
        }
        return 1;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ReadFileBytes(path), "old contents");
    EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"thumb.gif"});
}

TEST(BitmapSaveTest, TargetsThatCannotBeWritten)
{
    TempDir dir;
    fs::create_directory(dir.Path() / "folder");
    // A fifo is a target that is neither a regular file nor a folder.
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    // Each target must fail with its own code and create nothing. The listing afterwards shows no
    // temporary file was left behind.
    const struct {
        std::string path;
        uint32_t code;
    } cases[] = {
        {dir / "missing/thumb.gif", 2},
        {dir / "folder", ErrnoToSystemError(EISDIR)},
        {dir / "fifo", ErrnoToSystemError(EACCES)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WriteErrorCode([&] { CGIFFile(Thumbnail()).Save(c.path); }), c.code) << c.path;
    EXPECT_EQ(FolderEntries(dir.Path()), (std::vector<std::string>{"fifo", "folder"}));
    EXPECT_TRUE(fs::is_empty(dir.Path() / "folder"));

    // The base CBitmapFile fails with the same code as HalfWriter, and no base.gif is created.
    EXPECT_EQ(WriteErrorCode([&] { CBitmapFile(Thumbnail()).Save(dir / "base.gif"); }), 0xE000Au);
    EXPECT_EQ(FolderEntries(dir.Path()), (std::vector<std::string>{"fifo", "folder"}));
}

TEST(BitmapSaveTest, ReadOnlyFolder)
{
    // Root ignores folder permissions, so the save would succeed and the test would prove nothing.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root may write into any folder";
    TempDir dir;
    const std::string path = dir.Write("thumb.gif", "old contents");
    ::chmod(dir.Path().c_str(), 0500);
    // With mode 0500 nothing new can be created in the folder, so the save fails before it touches
    // the old file.
    EXPECT_EQ(WriteErrorCode([&] { CGIFFile(Thumbnail()).Save(path); }), 5u);
    ::chmod(dir.Path().c_str(), 0700);
    // Write permission is given back first so the folder can be emptied afterwards. The old
    // contents must still be there.
    EXPECT_EQ(ReadFileBytes(path), "old contents");
}

TEST(BitmapSaveTest, SaveThumbnailSwallowsItsErrors)
{
    TempDir dir;
    // SaveThumbnail adds .gif to the name it is given.
    EXPECT_TRUE(SaveThumbnail(dir / "thumb1", Thumbnail()));
    EXPECT_EQ(AsBytes(ReadFileBytes(dir / "thumb1.gif")), EncodeGif(Thumbnail()));

    ScopedErrorLog log;
    bool saved = true;
    // Errors inside SaveThumbnail must not escape. CatchError gives nullptr when nothing was
    // thrown, and the failure shows only as a false return and a logged line.
    EXPECT_EQ(CatchError([&] { saved = SaveThumbnail(dir / "missing/thumb2", Thumbnail()); }), nullptr);
    EXPECT_FALSE(saved);
    EXPECT_NE(log.Text().find("SaveThumbnail failed\n"), std::string::npos);
}
