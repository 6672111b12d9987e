// The upload layer: how it connects (a pure plan), the path segments it sends, our netrc reader and
// writer, and a PUT that libcurl must rewind, over the loopback WebDAV store.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "platform/HttpSession.h"
#include "platform/NetrcFile.h"
#include "platform/Upload.h"
#include "platform/Url.h"
#include "support/LoopbackServer.h"
#include "support/TempDir.h"
#include "support/TestCertificates.h"
#include "support/WebDavStore.h"

namespace {

// Letters, digits, "-._~", the sub-delimiters, ':' and '@' stay as they are. Every other byte, '/'
// included, becomes an uppercase %XX, whether or not it is part of valid UTF-8.
TEST(PathSegment, KeepsWhatAPathSegmentMayHoldAndEncodesTheRest)
{
    const struct {
        std::string segment;
        std::string encoded;
    } cases[] = {
        {"map.htm", "map.htm"},
        {"a b#c%d?e", "a%20b%23c%25d%3Fe"},
        {"x:y@z!$&'()*+,;=~_-", "x:y@z!$&'()*+,;=~_-"},
        {"line\nend/slash", "line%0Aend%2Fslash"},
        {"caf\xC3\xA9\xFF", "caf%C3%A9%FF"},
    };
    for (const auto& c : cases) {
        // Starting from "/base/" shows that the segment is appended to what the string already
        // holds.
        std::string out = "/base/";
        AppendPathSegmentEncoded(out, c.segment);
        EXPECT_EQ(out, "/base/" + c.encoded) << c.segment;
    }
}

TEST(UploadPlan, DecidesTlsRefusalsAndSshFilesBeforeConnecting)
{
    // The set acts as a fake file system that the exists callback answers from, so PlanUpload is
    // checked without touching disk or network.
    const std::set<std::string> present = {"/h/.ssh/known_hosts", "/h/.ssh/id_ecdsa", "/h/.ssh/id_ecdsa.pub",
                                           "/h/.ssh/id_rsa"};
    auto exists = [&](const std::string& path) { return present.count(path) != 0; };
    // Target fields are scheme, host, hasPassword, allowPlainPassword and home, in the order the
    // trace line prints them.
    const struct {
        UploadTarget target;
        bool refused;
        bool tls;
    } cases[] = {
        {{"http", "example.org", false, false, "/h"}, false, false},
        {{"http", "example.org", true, false, "/h"}, true, false},
        {{"http", "example.org", true, true, "/h"}, false, false},
        {{"http", "127.0.0.9", true, false, "/h"}, false, false},
        {{"http", "localhost", true, false, "/h"}, false, false},
        {{"http", "::1", true, false, "/h"}, false, false},
        {{"http", "127.example.org", true, false, "/h"}, true, false},
        {{"https", "example.org", true, false, "/h"}, false, false},
        {{"ftp", "example.org", false, false, "/h"}, false, false},
        {{"ftp", "example.org", true, false, "/h"}, false, true},
        {{"ftp", "example.org", true, true, "/h"}, false, false},
        {{"ftp", "127.0.0.1", true, false, "/h"}, false, false},
        {{"ftps", "example.org", true, false, "/h"}, false, false},
        {{"sftp", "example.org", true, false, "/h"}, false, false},
        {{"sftp", "example.org", true, false, "/nohome"}, true, false},
        {{"smb", "example.org", false, false, "/h"}, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target.scheme + "://" + c.target.host + (c.target.hasPassword ? " password" : "") +
                     (c.target.allowPlainPassword ? " flag" : "") + " " + c.target.home);
        UploadPlan plan = PlanUpload(c.target, exists);
        EXPECT_EQ(!plan.refusal.empty(), c.refused) << plan.refusal;
        EXPECT_EQ(plan.requireTls, c.tls);
    }
    UploadPlan ssh = PlanUpload({"sftp", "example.org", false, false, "/h"}, exists);
    EXPECT_EQ(ssh.knownHostsPath, "/h/.ssh/known_hosts");
    // Of the two private keys in the set, only id_ecdsa has a .pub beside it, and that pair is
    // chosen.
    EXPECT_EQ(ssh.privateKeyPath, "/h/.ssh/id_ecdsa");
    EXPECT_EQ(ssh.publicKeyPath, "/h/.ssh/id_ecdsa.pub");
    UploadPlan unknown = PlanUpload({"sftp", "example.org", false, false, "/nohome"}, exists);
    EXPECT_NE(unknown.refusal.find("connect once with ssh"), std::string::npos) << unknown.refusal;
    // An empty home yields no known_hosts path.
    EXPECT_EQ(PlanUpload({"http", "example.org", false, false, ""}, exists).knownHostsPath, "");
}

TEST(UploadSchemes, FileIsOursAndLibcurlOffersTheRest)
{
    std::vector<std::string> offered = OfferedUploadSchemes();
    ASSERT_FALSE(offered.empty());
    // "file" must come first, and http, https and ftp must be among the rest.
    EXPECT_EQ(offered.front(), "file");
    for (const char* scheme : {"http", "https", "ftp"})
        EXPECT_NE(std::find(offered.begin(), offered.end(), scheme), offered.end()) << scheme;
}

TEST(Netrc, ParsesEntriesQuotesCommentsAndMacros)
{
    const std::string text = "# mine\n"
                             "machine Example.org login ann password \"p w\\\"\\\\#\" account x\n"
                             "macdef init\ncd /\nls\n\n"
                             "machine example.org login bob password b2\n"
                             "default login anon password guest\n";
    std::string error;
    std::optional<NetrcFile> file = NetrcFile::Parse(text, &error);
    ASSERT_TRUE(file) << error;
    // The two machine entries and the default make three.
    ASSERT_EQ(file->Entries().size(), 3u);
    EXPECT_EQ(file->Find("EXAMPLE.ORG", "ann")->password, "p w\"\\#");
    EXPECT_EQ(file->Find("example.org", "bob")->password, "b2");
    // Machine names match regardless of case, and an empty login takes the first entry for the
    // host. A host with no machine entry falls to default, which must still match a given login,
    // so "carl" finds nothing.
    EXPECT_EQ(file->Find("example.org", "")->login, "ann");
    EXPECT_EQ(file->Find("other.org", "")->login, "anon");
    EXPECT_EQ(file->Find("other.org", "carl"), nullptr);

    // What it writes reads back the same.
    std::optional<NetrcFile> again = NetrcFile::Parse(file->Format(), &error);
    ASSERT_TRUE(again) << error << file->Format();
    EXPECT_EQ(again->Format(), file->Format());

    // These inputs must fail with an error message: a machine without a name, an unclosed quote, a
    // login before any machine, an unknown keyword, and an embedded NUL (22 bytes, built by
    // length).
    const std::string bad[] = {"machine", "machine h password \"open", "login x", "machine h bogus y",
                               std::string("machine h password a\0b", 22)};
    for (const std::string& text : bad) {
        EXPECT_FALSE(NetrcFile::Parse(text, &error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
}

TEST(Netrc, RefusesFilesOthersCouldReadAndWritesPrivately)
{
    TempDir dir;
    const std::string path = dir / "publish.netrc";
    std::string error;
    ASSERT_TRUE(NetrcFile::Read(path, &error)) << "a missing file is an empty one: " << error;

    std::ofstream(path) << "machine h login u password secret\nmachine k login v password w\n";
    ::chmod(path.c_str(), 0644);
    // A file others can read is refused. The error carries the chmod advice but never the file's
    // contents.
    EXPECT_FALSE(NetrcFile::Read(path, &error));
    EXPECT_NE(error.find("chmod 600"), std::string::npos) << error;
    EXPECT_EQ(error.find("secret"), std::string::npos) << error;

    ::chmod(path.c_str(), 0600);
    // A symbolic link is refused even when its target is private.
    std::filesystem::create_symlink(path, dir / "link.netrc");
    EXPECT_FALSE(NetrcFile::Read(dir / "link.netrc", &error));
    EXPECT_NE(error.find("chmod 600"), std::string::npos) << error;
    std::filesystem::create_directories(dir / "folder.netrc");
    EXPECT_FALSE(NetrcFile::Read(dir / "folder.netrc", &error));
    {
        std::ofstream big(dir / "big.netrc");
        // 2 << 20 is 2 MiB of spaces, which Read refuses.
        big << std::string(2 << 20, ' ');
    }
    ::chmod((dir / "big.netrc").c_str(), 0600);
    EXPECT_FALSE(NetrcFile::Read(dir / "big.netrc", &error));
    // Only root can give the file to another owner; a file owned by someone else is refused like a
    // readable one, and ownership is then handed back.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
        EXPECT_FALSE(NetrcFile::Read(path, &error));
        EXPECT_NE(error.find("chmod 600"), std::string::npos) << error;
        ASSERT_EQ(::chown(path.c_str(), 0, 0), 0);
    }

    std::optional<NetrcFile> file = NetrcFile::Read(path, &error);
    ASSERT_TRUE(file) << error;
    file->SetPassword("h", "u", "new secret");
    // Write returns nothing on success. The file ends with mode 0600 and keeps the untouched
    // entry.
    ASSERT_EQ(file->Write(path), std::nullopt);
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    std::optional<NetrcFile> read = NetrcFile::Read(path, &error);
    ASSERT_TRUE(read) << error;
    EXPECT_EQ(read->Find("h", "u")->password, "new secret");
    EXPECT_EQ(read->Find("k", "v")->password, "w");
    // The listing shows that writing left no extra file in the folder.
    EXPECT_EQ(FolderEntries(dir.Path()), (std::vector<std::string>{"big.netrc", "folder.netrc", "link.netrc", "publish.netrc"}));
}

class UploadSessionTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(HttpSession::Init({"upload-test", GetTestCertificates().caFile})); }
    void TearDown() override { HttpSession::Shutdown(); }

    // The store is built from the server, and members are constructed in declaration order, so
    // server must stay declared first.
    LoopbackServer server;
    WebDavStore store{server};
    TempDir dir;
};

// With Basic and Digest allowed, libcurl first sends without credentials, hears 401 and must
// rewind the file; a body over a megabyte waits for "100 Continue".
TEST_F(UploadSessionTest, RewindsAfterARefusedFirstAttemptAndWaitsForContinue)
{
    store.RequireBasicAuth("ann", "pw");
    // 3 << 20 is 3 MiB, above the megabyte that brings the Expect header. The pattern i * 7 + 3
    // makes shifted or repeated bytes fail the comparison.
    std::string bytes(3 << 20, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7 + 3);
    std::ofstream(dir / "big.bin", std::ios::binary) << bytes;
    int fd = ::open((dir / "big.bin").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    UploadOptions options;
    options.user = "ann";
    options.password = "pw";
    uint64_t lastProgress = 0;
    options.onProgress = [&](uint64_t sent) { lastProgress = sent; };
    UploadSession session(options);
    ASSERT_TRUE(session.Ready());
    UploadOutcome outcome = session.SendFile(server.Url("127.0.0.1", "/big.bin"), fd, bytes.size(), "application/x-test");
    ::close(fd);
    EXPECT_TRUE(outcome.transferred) << outcome.text;
    EXPECT_EQ(outcome.httpStatus, 201) << outcome.reason;
    EXPECT_EQ(lastProgress, bytes.size());
    ASSERT_EQ(store.Files().count("/big.bin"), 1u);
    EXPECT_TRUE(store.Files().at("/big.bin") == bytes);
    std::vector<RecordedRequest> requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u) << "a first attempt without credentials, then the rewound one";
    EXPECT_FALSE(requests[0].Header("Authorization"));
    EXPECT_EQ(requests[1].Header("Expect").value_or(""), "100-continue");
    EXPECT_EQ(requests.back().Header("Content-Type").value_or(""), "application/x-test");
    EXPECT_EQ(requests.back().Header("Authorization").value_or(""), "Basic " + Base64("ann:pw"));

    UploadOutcome made = session.MakeCollection(server.Url("127.0.0.1", "/sub/"));
    EXPECT_EQ(made.httpStatus, 201);
    // Making the same collection again answers 405, and MKCOL goes out with an empty body.
    EXPECT_EQ(session.MakeCollection(server.Url("127.0.0.1", "/sub/")).httpStatus, 405);
    EXPECT_EQ(server.Requests().back().method, "MKCOL");
    EXPECT_EQ(server.Requests().back().body, "");
    // Both PUT attempts and both MKCOL requests share the single connection the session keeps.
    EXPECT_EQ(server.ConnectionCount(), 1) << "one connection for the whole session";
}

} // namespace
