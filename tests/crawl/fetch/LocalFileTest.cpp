// Local files as responses: existing files, missing ones, folders, odd names, and file links
// on web pages, which are never looked at.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include "FetchTestSupport.h"
#include "crawl/fetch/LocalFileHeaders.h"
#include "platform/Url.h"

namespace fetch_test {
namespace {

// Exercises local-file responses. Each test writes real files into a "site" folder inside the
// fixture's sandbox, then reads them through file URLs, either as a check's start page via
// Download or directly with ReadLocalFileHeaders. MayReadLocalFile decides whether a file link is
// read at all: per these tests, links from a file start page are read, while file links found on a
// web page are not.
class LocalFileTest : public FetchTest {
protected:
    std::string Folder() const { return m_sandbox.Dir().Path().string() + "/site"; }
    std::string MakeFile(const std::string& name, const std::string& bytes)
    {
        // Creating the folder again is harmless, so MakeFile can be called any number of times.
        std::filesystem::create_directories(Folder());
        std::string path = Folder() + "/" + name;
        // The temporary stream is closed at the end of the statement, so the bytes are on disk
        // before the path is returned.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
};

TEST_F(LocalFileTest, FilesFoldersAndMissingPaths)
{
    // The '#', the space and the non-ASCII bytes check that the file URL escapes them and reads
    // back to the same path.
    std::string path = MakeFile("page with #, space and \xC3\xA9.htm", "hello");
    struct stat info {};
    // The file's own modification time, read here, is what lastModified must match.
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    CPage* page = Start(CreateFileUrl(path));
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->GetOwnLink().GetProtocol(), ProtocolFile);
    CPageHeaders record = Download(*page);
    EXPECT_EQ(record.status, 200);
    EXPECT_EQ(record.contentLength, 5u);
    EXPECT_EQ(record.bytesRead, 5u);
    // The nanosecond part of st_mtim is carried over, not just the seconds.
    EXPECT_EQ(record.lastModified, UnixTimeToFileTime(info.st_mtim.tv_sec, info.st_mtim.tv_nsec));
    EXPECT_EQ(record.mimeType.str(), "text/html");
    // Local reads report no download time and never the case-insensitive server flag.
    EXPECT_EQ(record.downloadTime, 0u);
    EXPECT_EQ(record.serverFlags & kServerCaseInsensitive, 0u);
    // The page file is the original file itself, not a copy.
    EXPECT_EQ(m_fetcher.GetPageFileName(*page), path);

    // A missing file answers 404, but its MIME type still comes from the ".css" extension.
    record = ReadLocalFileHeaders(CreateFileUrl(Folder() + "/missing.css"));
    EXPECT_EQ(record.status, 404);
    EXPECT_EQ(record.mimeType.str(), "text/css");

    // A folder answers 200 with a length of 0.
    record = ReadLocalFileHeaders(CreateFileUrl(Folder()));
    EXPECT_EQ(record.status, 200);
    EXPECT_EQ(record.contentLength, 0u);
}

TEST_F(LocalFileTest, SizesSaturate)
{
    std::string path = MakeFile("big.bin", "");
    // A sparse file of 5 GiB takes no space.
    std::filesystem::resize_file(path, 5ull << 30);
    CPageHeaders record = ReadLocalFileHeaders(CreateFileUrl(path));
    EXPECT_EQ(record.status, 200);
    // 5 GiB does not fit in 32 bits, so both length and bytes read saturate at 0xFFFFFFFF.
    EXPECT_EQ(record.contentLength, 0xFFFFFFFFu);
    EXPECT_EQ(record.bytesRead, 0xFFFFFFFFu);
}

TEST_F(LocalFileTest, FileLinksOnWebPagesAreNeverLookedAt)
{
    // The file exists: a look at the disk would answer 200.
    std::string path = MakeFile("secret.txt", "s");
    // The check starts at an http address, so its links come from a web page.
    CPage* start = Start("http://www.qtest.localhost/index.html");
    ASSERT_NE(start, nullptr);
    CLink link(LinkNormal, CreateFileUrl(path), start);
    CPage linked(link, nullptr);
    ASSERT_EQ(linked.GetOwnLink().GetProtocol(), ProtocolFile);
    EXPECT_FALSE(MayReadLocalFile(linked));
    CPageHeaders record = Download(linked);
    // The answer is 903 with no length, although reading the disk would find the file.
    EXPECT_EQ(record.status, 903);
    EXPECT_EQ(record.contentLength, 0u);
}

TEST_F(LocalFileTest, FileLinksOfALocalCheckAreRead)
{
    std::string index = MakeFile("index.htm", "<a href=other.htm>");
    std::string other = MakeFile("other.htm", "other");
    CPage* start = Start(CreateFileUrl(index));
    ASSERT_NE(start, nullptr);
    // The relative "other.htm" resolves against the file start page, giving another file link
    // inside the local check.
    CLink link(LinkNormal, "other.htm", start);
    CPage linked(link, nullptr);
    EXPECT_TRUE(MayReadLocalFile(linked));
    EXPECT_EQ(Download(linked).status, 200);
}

} // namespace
} // namespace fetch_test
