// Publishing the map folder: the sites in the settings, the credentials, the folder rules and each
// transport against a server the test starts (a local folder, the loopback WebDAV store, pyftpdlib).
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "app/MapDoc.h"
#include "app/publish/PublishCredentials.h"
#include "app/publish/PublishService.h"
#include "app/publish/PublishSites.h"
#include "foundation/Prefs.h"
#include "foundation/TempFiles.h"
#include "platform/HttpSession.h"
#include "platform/SettingsStore.h"
#include "platform/Url.h"
#include "support/LogCapture.h"
#include "support/LoopbackServer.h"
#include "support/TempDir.h"
#include "support/TestCertificates.h"
#include "support/WebDavStore.h"

namespace fs = std::filesystem;

namespace {

// Binary mode keeps the bytes unchanged, including the 0xFF name file's content and the large
// patterned file.
std::string ReadBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Every file below folder: relative path -> bytes.
std::map<std::string, std::string> FilesBelow(const fs::path& folder)
{
    // The sorted map compares two trees as whole: they match only with the same relative names and
    // the same bytes. Folders with no files are not compared.
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files[fs::relative(entry.path(), folder).string()] = ReadBytes(entry.path());
    return files;
}

// Each test gets a map folder with names holding a space, '#', '%', '?', a newline and a 0xFF
// byte, plus an empty file and a 5 MiB file. HttpSession is started with the test CA file, so
// HTTPS servers signed by it are trusted.
class PublishTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(HttpSession::Init({"publish-test", GetTestCertificates().caFile}));
        fs::create_directories(dir / "home");
        // A map folder with nested folders, odd names, an empty and a large file.
        dir.Write("site/map.htm", "<html>map</html>");
        dir.Write("site/map.xml", "<sitemap/>");
        dir.Write("site/Report/report.js", "var x;");
        dir.Write("site/thumbnails/a b#%?.png", "png");
        dir.Write("site/thumbnails/empty.gif", "");
        dir.Write("site/thumbnails/new\nline.txt", "nl");
        dir.Write("site/caf\xFF.txt", "latin");
        // 5 << 20 is 5,242,880 bytes. The i * 31 + 7 pattern makes the content depend on position,
        // so a shifted, cut or padded copy fails the comparison.
        std::string big(5 << 20, '\0');
        for (size_t i = 0; i < big.size(); ++i)
            big[i] = static_cast<char>(i * 31 + 7);
        dir.Write("site/Report/big.bin", big);
        map = dir / "site";
    }
    // Shutdown pairs with the Init in SetUp.
    void TearDown() override
    {
        HttpSession::Shutdown();
        RemoveProcessTempFolder();
    }

    // The whole list is saved on each call. An ASSERT in this void helper ends only the helper, so
    // a refused save still lets the test go on and fail later.
    void AddSite(std::string name, std::string url, std::string user = "", uint32_t flags = 0)
    {
        sites.push_back({std::move(name), std::move(url), std::move(user), flags});
        ASSERT_EQ(SavePublishSites(sites, &store), "");
    }

    // A new service is built for each publish, reading idle at that moment. A test can therefore
    // shorten idle just before one call, as the hang case does.
    CPublishService Service() const
    {
        CPublishService::Options options;
        options.store = &store;
        options.netrcPath = dir / "publish.netrc";
        options.home = dir / "home";
        options.idleTimeout = idle;
        return CPublishService(options);
    }

    PublishResult Publish(const std::string& site, const std::string& password = "", PublishStop stop = nullptr) const
    {
        return Service().Publish({map, site, password}, nullptr, stop);
    }

    void StorePassword(const std::string& host, const std::string& user, const std::string& password)
    {
        // The fourth argument true stores the password. Later it is called with false and an empty
        // password to forget the entry.
        ASSERT_EQ(StorePublishPassword(host, user, password, true, dir / "publish.netrc"), "");
    }

    TempDir dir;
    // The store is mutable because the const Service() hands out a pointer to it.
    mutable SettingsStore store{dir / "settings.sqlite"};
    std::vector<PublishSite> sites;
    std::string map;
    std::chrono::milliseconds idle{30'000};
};

// Sites round-trip through the store, and names match without regard to case. Each refused site
// makes SavePublishSites return a reason containing the given text, and leaves the stored list
// unchanged. "web1" is refused as a duplicate of "Web1".
TEST_F(PublishTest, SitesRoundTripAndBadOnesAreRefused)
{
    AddSite("Web1", "file:///srv/www/");
    AddSite("dav", "https://dav.example.org/site", "ann", kPublishPlainPassword);
    AddSite("ftp", "sftp://files.example.org:2222/~/www");
    EXPECT_EQ(LoadPublishSites(&store), sites);
    EXPECT_EQ(FindPublishSite(sites, "WEB1")->url, "file:///srv/www/");

    const struct {
        PublishSite site;
        const char* why;
    } bad[] = {
        {{"web1", "file:///x/", "", 0}, "already"},
        {{"", "file:///x/", "", 0}, "1 to 255"},
        {{std::string(300, 'n'), "file:///x/", "", 0}, "1 to 255"},
        {{"a\tb", "file:///x/", "", 0}, "control"},
        {{"x", "http://u:p@h/", "", 0}, "user name"},
        {{"x", "smb://h/", "", 0}, "must begin"},
        {{"x", "file://relative/path", "", 0}, "absolute"},
        {{"x", "http://h/?q", "", 0}, "query"},
        {{"x", "ftp:///nohost", "", 0}, "host"},
    };
    for (const auto& c : bad) {
        std::vector<PublishSite> changed = sites;
        changed.push_back(c.site);
        std::string why = SavePublishSites(changed, &store);
        EXPECT_NE(why.find(c.why), std::string::npos) << c.site.name.substr(0, 20) << " " << c.site.url << ": " << why;
    }
    EXPECT_EQ(LoadPublishSites(&store), sites) << "the settings are unchanged";
}

TEST_F(PublishTest, UnknownSitesAndSchemesThisSystemLacksAreUnavailable)
{
    // Only file and http are offered, so an ftp site counts as unavailable. A name not in the list
    // is unavailable too.
    AddSite("ftp", "ftp://127.0.0.1/");
    CPublishService::Options options;
    options.store = &store;
    options.offeredSchemes = {"file", "http"};
    PublishResult lacking = CPublishService(options).Publish({map, "FTP", ""}, nullptr, nullptr);
    EXPECT_TRUE(lacking.unavailable);
    EXPECT_FALSE(lacking.ok);
    PublishResult unknown = Publish("nosuch");
    EXPECT_TRUE(unknown.unavailable);
}

TEST_F(PublishTest, TheFolderOfTheMapPageIsPublishedButNotAnUnsavedOne)
{
    // The published folder is the folder of the map page. An empty page path and a map in the
    // process temp folder are both refused; the latter asks for the check to be saved first.
    EXPECT_EQ(PublishFolder("/d/site/map.htm"), "/d/site");
    EXPECT_NE(RefusedPublishFolder(PublishFolder("")), "");
    EXPECT_EQ(RefusedPublishFolder("/d/site"), "");
    const std::string temporary = GetProcessTempFolder();
    EXPECT_NE(RefusedPublishFolder(PublishFolder(temporary + "map/map.htm")).find("Save the check first"),
              std::string::npos);
}

// A local folder target gets a byte-identical tree, and result.files counts every file sent. The
// target folder does not exist yet.
TEST_F(PublishTest, AFolderSiteGetsAByteIdenticalTree)
{
    AddSite("web1", CreateFileUrl(dir / "out/deep/www"));
    PublishResult result = Publish("WEB1");
    ASSERT_TRUE(result.ok) << result.text;
    EXPECT_EQ(FilesBelow(dir / "out/deep/www"), FilesBelow(map));
    EXPECT_EQ(result.files, FilesBelow(map).size());
    // Again over the first copy: replaced in place, nothing deleted.
    dir.Write("out/deep/www/kept.txt", "mine");
    ASSERT_TRUE(Publish("web1").ok);
    EXPECT_EQ(ReadBytes(dir / "out/deep/www/kept.txt"), "mine");
    // No name starting with '.' may remain anywhere under out.
    for (const auto& entry : fs::recursive_directory_iterator(dir.Path() / "out"))
        EXPECT_NE(entry.path().filename().string().front(), '.') << "left behind: " << entry.path();
}

// Failures name the entry relative to the map folder. A file named Report where a folder must go
// fails on "Report". A target inside the map folder is refused, and nothing is created there.
TEST_F(PublishTest, AFolderSiteFailsNamingTheEntry)
{
    AddSite("blocked", CreateFileUrl(dir / "blocked"));
    dir.Write("blocked/Report", "a file where a folder goes");
    PublishResult blocked = Publish("blocked");
    EXPECT_FALSE(blocked.ok);
    EXPECT_EQ(blocked.failedPath, "Report");
    EXPECT_NE(blocked.text.find("Report: "), std::string::npos) << blocked.text;

    AddSite("inside", CreateFileUrl(map + "/copy"));
    PublishResult inside = Publish("inside");
    EXPECT_FALSE(inside.ok);
    EXPECT_NE(inside.text.find("inside it"), std::string::npos) << inside.text;
    EXPECT_FALSE(fs::exists(map + "/copy"));

    // This part is skipped as root, since root can write into a 0555 folder. The mode is restored
    // afterwards so the temp folder can be removed.
    if (::geteuid() != 0) {
        fs::create_directories(dir / "readonly");
        ::chmod((dir / "readonly").c_str(), 0555);
        AddSite("readonly", CreateFileUrl(dir / "readonly"));
        PublishResult refused = Publish("readonly");
        EXPECT_FALSE(refused.ok);
        EXPECT_FALSE(refused.failedPath.empty()) << refused.text;
        ::chmod((dir / "readonly").c_str(), 0755);
    }
}

// A symbolic link or a FIFO in the map folder is caught while the tree is walked. failedPath stays
// empty and the target folder is never created.
TEST_F(PublishTest, LinksAndSpecialFilesFailBeforeAnyByteIsSent)
{
    AddSite("web1", CreateFileUrl(dir / "www"));
    fs::create_symlink("/etc/passwd", map + "/Report/passwd");
    PublishResult link = Publish("web1");
    EXPECT_FALSE(link.ok);
    EXPECT_EQ(link.failedPath, "");
    EXPECT_NE(link.text.find("Report/passwd: a symbolic link"), std::string::npos) << link.text;
    EXPECT_FALSE(fs::exists(dir / "www"));
    fs::remove(map + "/Report/passwd");
    ASSERT_EQ(::mkfifo((map + "/pipe").c_str(), 0600), 0);
    PublishResult fifo = Publish("web1");
    EXPECT_NE(fifo.text.find("pipe: a pipe"), std::string::npos) << fifo.text;
    EXPECT_FALSE(fs::exists(dir / "www"));
}

// Names sort in order, and each folder comes before its contents. Only the top-level map.htm moves
// to the end: z/map.htm keeps its place. So "b/" precedes "b/a.png", and "b/c/" and "b/c/d.png"
// follow it.
TEST(PublishOrder, FoldersBeforeTheirFilesAndTheMapPageLast)
{
    TempDir dir;
    for (const char* name : {"map.htm", "a.htm", "z/map.htm", "b/c/d.png", "b/a.png"})
        dir.Write(name);
    std::string error;
    std::vector<std::string> order;
    for (const PublishEntry& entry : ListPublishEntries(dir.Path(), &error))
        order.push_back(entry.relative + (entry.folder ? "/" : ""));
    EXPECT_EQ(order, (std::vector<std::string>{"a.htm", "b/", "b/a.png", "b/c/", "b/c/d.png", "z/", "z/map.htm",
                                               "map.htm"}));
}

// Every file arrives under "/" plus its relative path over a single connection. Each MKCOL comes
// before the PUTs inside its folder, and PUT /map.htm is last.
TEST_F(PublishTest, AWebDavSiteGetsEveryFileOverOneConnection)
{
    LoopbackServer server;
    WebDavStore davStore(server);
    AddSite("dav", server.Url("127.0.0.1", "/"));
    PublishResult result = Publish("dav");
    ASSERT_TRUE(result.ok) << result.text;
    std::map<std::string, std::string> expected;
    for (const auto& [path, bytes] : FilesBelow(map))
        expected["/" + path] = bytes;
    EXPECT_EQ(davStore.Files(), expected);
    std::vector<std::string> changes = davStore.Changes();
    ASSERT_FALSE(changes.empty());
    EXPECT_EQ(changes.back(), "PUT /map.htm");
    // at gives a change's index, or the list's size when the change is absent.
    auto at = [&](const std::string& change) { return std::find(changes.begin(), changes.end(), change) - changes.begin(); };
    EXPECT_LT(at("MKCOL /Report"), at("PUT /Report/report.js"));
    EXPECT_EQ(server.ConnectionCount(), 1);
    // The folders exist now: 405 counts as made.
    EXPECT_TRUE(Publish("dav").ok);
    for (const RecordedRequest& request : server.Requests()) {
        if (request.target.find("big.bin") != std::string::npos) {
            EXPECT_EQ(request.Header("Content-Type").value_or(""), "application/octet-stream");
        }
    }
}

// A failure reads "relative path: HTTP status reason". Because the map page goes last, a failure
// on any file leaves /map.htm unsent.
TEST_F(PublishTest, AWebDavFailureNamesTheFileAndItsStatus)
{
    LoopbackServer server;
    WebDavStore davStore(server);
    AddSite("dav", server.Url("127.0.0.1", "/"));
    davStore.Forbid("/thumbnails/a b#%?.png");
    PublishResult forbidden = Publish("dav");
    EXPECT_FALSE(forbidden.ok);
    EXPECT_EQ(forbidden.httpStatus, 403);
    EXPECT_EQ(forbidden.text, "thumbnails/a b#%?.png: HTTP 403 Forbidden");
    EXPECT_EQ(davStore.Files().count("/map.htm"), 0u) << "nothing after the failure";

    server.SetHandler(LoopbackServer::kDefaultHost, "/Report/", [](const RecordedRequest&) {
        return LoopbackResponse::Redirect(302, "http://elsewhere.example/");
    });
    PublishResult moved = Publish("dav");
    // A redirect is not followed; its Location is shown in the text.
    EXPECT_EQ(moved.text, "Report: HTTP 302 Found (Location: http://elsewhere.example/)");

    LoopbackResponse reason;
    reason.status = 500;
    reason.reason = std::string(100'000, 'r') + "\x01\x02";
    server.SetHandler(LoopbackServer::kDefaultHost, "/Report/", [reason](const RecordedRequest&) { return reason; });
    // A 100,000-character reason is cut below 300 characters, and its control bytes are left out.
    PublishResult longReason = Publish("dav");
    EXPECT_FALSE(longReason.ok);
    EXPECT_LT(longReason.text.size(), 300u);
    EXPECT_EQ(longReason.text.find('\x01'), std::string::npos);

    LoopbackResponse hang;
    hang.action = LoopbackResponse::Action::Hang;
    server.SetHandler(LoopbackServer::kDefaultHost, "/Report/", [hang](const RecordedRequest&) { return hang; });
    // idle is set before Publish, because Service() reads it on each call. With 300 ms, a server
    // that never answers fails as sending nothing.
    idle = std::chrono::milliseconds(300);
    PublishResult silent = Publish("dav");
    EXPECT_FALSE(silent.ok);
    EXPECT_NE(silent.text.find("Report: the server sent nothing"), std::string::npos) << silent.text;
}

TEST_F(PublishTest, AFileThatChangesOrAResetFailsNamingTheFile)
{
    // The large file grows while it is sent: it goes whole as walked or fails.
    AddSite("web1", CreateFileUrl(dir / "www"));
    // The first progress report appends to big.bin, so the file no longer matches the walk and is
    // named as changed.
    bool grown = false;
    PublishProgress grow = [&](uint64_t done, uint64_t) {
        if (done > 0 && !grown) {
            grown = true;
            std::ofstream(map + "/Report/big.bin", std::ios::app) << "more";
        }
    };
    PublishResult changed = Service().Publish({map, "web1", ""}, grow, nullptr);
    EXPECT_FALSE(changed.ok);
    EXPECT_EQ(changed.text, "Report/big.bin: the file changed during the upload");

    LoopbackServer server;
    WebDavStore davStore(server);
    AddSite("dav", server.Url("127.0.0.1", "/"));
    LoopbackResponse reset;
    reset.action = LoopbackResponse::Action::Reset;
    // A reset on map.xml fails with that file as failedPath, and the text carries libcurl's error
    // code.
    server.SetHandler(LoopbackServer::kDefaultHost, "/map.xml", [reset](const RecordedRequest&) { return reset; });
    PublishResult cut = Publish("dav");
    EXPECT_FALSE(cut.ok);
    EXPECT_EQ(cut.failedPath, "map.xml");
    EXPECT_NE(cut.text.find("(libcurl "), std::string::npos) << cut.text;
}

TEST_F(PublishTest, AStopEndsTheUploadMidFile)
{
    LoopbackServer server;
    WebDavStore davStore(server);
    AddSite("dav", server.Url("127.0.0.1", "/"));
    std::atomic<bool> stop{false};
    std::chrono::steady_clock::time_point asked;
    // Stopped once a megabyte of the large file is on its way.
    PublishProgress progress = [&](uint64_t done, uint64_t) {
        if (done > (1u << 20) && !stop.exchange(true))
            asked = std::chrono::steady_clock::now();
    };
    // The stop must take effect within a second of the request, mid-file, with no partial big.bin
    // kept by the store.
    PublishResult result = Service().Publish({map, "dav", ""}, progress, [&] { return stop.load(); });
    auto took = std::chrono::steady_clock::now() - asked;
    ASSERT_TRUE(stop.load());
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.stopped) << result.text;
    EXPECT_EQ(davStore.Files().count("/Report/big.bin"), 0u);
    EXPECT_LT(took, std::chrono::seconds(1));
}

TEST_F(PublishTest, CredentialsComeFromPublishNetrcAndNeverShow)
{
    LoopbackServer server;
    WebDavStore davStore(server);
    // Without a stored password the server answers 401. After storing one, the netrc file has mode
    // 0600 and the publish succeeds.
    davStore.RequireBasicAuth("ann", "s3cr3t-pw");
    AddSite("dav", server.Url("127.0.0.1", "/"), "ann");
    PublishResult anonymous = Publish("dav");
    EXPECT_EQ(anonymous.httpStatus, 401) << anonymous.text;

    StorePassword("127.0.0.1", "ann", "s3cr3t-pw");
    StorePassword("other.example", "bob", "kept");
    struct stat info {};
    ASSERT_EQ(::stat((dir / "publish.netrc").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    PublishResult withNetrc = Publish("dav");
    EXPECT_TRUE(withNetrc.ok) << withNetrc.text;

    // A failing server that echoes the password: it shows nowhere.
    LogCapture log;
    LoopbackResponse echo;
    echo.status = 500;
    echo.reason = "bad password s3cr3t-pw";
    server.SetHandler(LoopbackServer::kDefaultHost, "/map.xml", [echo](const RecordedRequest&) { return echo; });
    PublishResult failed = Publish("dav");
    EXPECT_FALSE(failed.ok);
    // A password echoed by the server shows as "****" in the result. It appears neither in the log
    // nor in the settings database.
    EXPECT_EQ(failed.text, "map.xml: HTTP 500 bad password ****");
    EXPECT_EQ(log.Read().find("s3cr3t-pw"), std::string::npos);
    EXPECT_EQ(ReadBytes(dir / "settings.sqlite").find("s3cr3t-pw"), std::string::npos);

    // Forgetting removes only that entry.
    ASSERT_EQ(StorePublishPassword("127.0.0.1", "ann", "", false, dir / "publish.netrc"), "");
    std::string error;
    EXPECT_EQ(LookupPublishCredential("127.0.0.1", "ann", &error, dir / "publish.netrc")->password, "");
    EXPECT_EQ(LookupPublishCredential("other.example", "bob", &error, dir / "publish.netrc")->password, "kept");

    ::chmod((dir / "publish.netrc").c_str(), 0644);
    PublishResult open = Publish("dav");
    EXPECT_NE(open.text.find("chmod 600"), std::string::npos) << open.text;
}

// http with a user to a host that is not loopback by name is refused before any connection. The
// typed password is not repeated in the text.
TEST_F(PublishTest, APasswordNeverTravelsInTheClearToAnotherHost)
{
    LoopbackServer server;
    WebDavStore davStore(server);
    // Not loopback by name: the password would go in the clear.
    AddSite("plain", server.Url("www.qtest.localhost", "/"), "ann");
    PublishResult refused = Publish("plain", "typed");
    EXPECT_FALSE(refused.ok);
    EXPECT_NE(refused.text.find("unencrypted"), std::string::npos) << refused.text;
    EXPECT_EQ(server.ConnectionCount(), 0);
    EXPECT_EQ(refused.text.find("typed"), std::string::npos);
}

// The server's certificate is trusted while the test CA file is given. After a restart with no CA
// file, the same server fails with libcurl code 60.
TEST_F(PublishTest, HttpsTrustsOnlyTheGivenCertificates)
{
    LoopbackServer server(GetTestCertificates().good);
    WebDavStore davStore(server);
    AddSite("secure", server.Url("127.0.0.1", "/"));
    EXPECT_TRUE(Publish("secure").ok);
    HttpSession::Shutdown();
    ASSERT_TRUE(HttpSession::Init({"publish-test", ""}));
    PublishResult untrusted = Publish("secure");
    EXPECT_FALSE(untrusted.ok);
    EXPECT_NE(untrusted.text.find("(libcurl 60)"), std::string::npos) << untrusted.text;
}

// Debian's python3, for which its python3-pyftpdlib is installed (not another one first in $PATH).
constexpr const char* kSystemPython = "/usr/bin/python3";

// pyftpdlib on 127.0.0.1, a free port, one user with a writable folder.
class FtpServer {
public:
    // The child runs pyftpdlib with root, user and password as arguments. The server binds port 0,
    // writes the chosen port and then points its stdout at /dev/null. If the pipe, fork or exec
    // fails, nothing is read, m_port stays 0, and the test's ASSERT_GT stops it.
    FtpServer(const std::string& root, const std::string& user, const std::string& password)
    {
        int out[2];
        if (::pipe(out) != 0)
            return;
        const std::string script = "import sys\n"
                                   "from pyftpdlib.authorizers import DummyAuthorizer\n"
                                   "from pyftpdlib.handlers import FTPHandler\n"
                                   "from pyftpdlib.servers import FTPServer\n"
                                   "import logging\nlogging.disable(logging.CRITICAL)\n"
                                   "a = DummyAuthorizer()\n"
                                   "a.add_user(sys.argv[2], sys.argv[3], sys.argv[1], perm='elradfmw')\n"
                                   "h = FTPHandler\nh.authorizer = a\n"
                                   "s = FTPServer(('127.0.0.1', 0), h)\n"
                                   "sys.stdout.write('%d\\n' % s.address[1])\nsys.stdout.flush()\n"
                                   "import os\nos.dup2(os.open(os.devnull, os.O_WRONLY), 1)\n"
                                   "s.serve_forever()\n";
        m_pid = ::fork();
        if (m_pid == 0) {
            ::dup2(out[1], 1);
            ::close(out[0]);
            ::execl(kSystemPython, kSystemPython, "-c", script.c_str(), root.c_str(), user.c_str(), password.c_str(), nullptr);
            ::_exit(127);
        }
        ::close(out[1]);
        // Read the whole line: closing the pipe while the server still writes to it would end the server
        // with a broken pipe.
        std::string line;
        char c = 0;
        while (line.size() < 16 && ::read(out[0], &c, 1) == 1 && c != '\n')
            line += c;
        ::close(out[0]);
        // atoi of the line read gives 0 when no digits came, which the test then rejects.
        m_port = std::atoi(line.c_str());
    }
    // SIGTERM ends the server, and waitpid reaps it so no zombie is left.
    ~FtpServer()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    int Port() const { return m_port; }

private:
    pid_t m_pid = -1;
    int m_port = 0;
};

// The test is skipped unless the system python can import pyftpdlib. Names with a newline or a
// 0xFF byte are removed first. After the upload, a folder in map.xml's place makes the server
// refuse, and map.xml is named without the password.
TEST_F(PublishTest, AnFtpSiteGetsItsFoldersAndFiles)
{
    if (std::system((std::string(kSystemPython) + " -c 'import pyftpdlib' 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "python3-pyftpdlib is not installed (scripts/setup.sh installs it)";
    fs::create_directories(dir / "ftproot");
    FtpServer server(dir / "ftproot", "ann", "ftp-pw");
    ASSERT_GT(server.Port(), 0);
    // The server's listing and reply texts carry names; keep those plain ASCII here.
    fs::remove(map + "/thumbnails/new\nline.txt");
    fs::remove(map + "/caf\xFF.txt");
    AddSite("ftp", "ftp://127.0.0.1:" + std::to_string(server.Port()) + "/www/", "ann");
    StorePassword("127.0.0.1", "ann", "ftp-pw");
    PublishResult result = Publish("ftp");
    ASSERT_TRUE(result.ok) << result.text;
    EXPECT_EQ(FilesBelow(dir / "ftproot/www"), FilesBelow(map));

    // A folder where a file goes: the server refuses the upload.
    fs::remove(dir / "ftproot/www/map.xml");
    fs::create_directories(dir / "ftproot/www/map.xml");
    PublishResult refused = Publish("ftp");
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.failedPath, "map.xml") << refused.text;
    EXPECT_EQ(refused.text.find("ftp-pw"), std::string::npos);
}

// The README's command that shows Publish to Web, run on a store of the test's own.
TEST(PublishMenuSwitch, TheReadmeCommandSetsTheSetting)
{
    // The test is skipped where no sqlite3 command can be found.
    if (std::system("command -v sqlite3 >/dev/null") != 0)
        GTEST_SKIP() << "sqlite3 is not installed (scripts/setup.sh installs it)";
    std::ifstream readme(std::string(QV_SOURCE_DIR) + "/README.md");
    std::string sql;
    for (std::string line; std::getline(readme, line);) {
        // It takes the indented sqlite3 line of the README. The SQL is the text between its first
        // and last double quotes.
        if (line.rfind("    sqlite3 ~/.config/Zentrova/Quorvale/settings.sqlite \"", 0) == 0) {
            sql = line.substr(line.find('"') + 1);
            sql.resize(sql.rfind('"'));
        }
    }
    ASSERT_FALSE(sql.empty()) << "the README shows no sqlite3 command";
    TempDir dir;
    const std::string path = dir / "settings.sqlite";
    // The command runs twice, first on a new store and then over the value it wrote. Both times
    // the per-check setting must read 1.
    for (int run = 0; run < 2; ++run) {
        // On a new store, then once more over the value it wrote.
        if (run == 0) {
            // The store is made and closed in its own scope, so the file exists before sqlite3
            // opens it.
            SettingsStore made(path);
            ASSERT_TRUE(made.IsUsable());
        }
        pid_t child = ::fork();
        if (child == 0) {
            ::execlp("sqlite3", "sqlite3", path.c_str(), sql.c_str(), nullptr);
            ::_exit(127);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        // The child exits 127 when sqlite3 cannot be started, which fails here.
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        SettingsStore store(path);
        CPrefs prefs("", PrefsRole::PerCheck, &store);
        EXPECT_EQ(prefs.showPublishMenu.Get(), 1);
    }
    // The temp folder of this process is removed, since this test has no fixture to do it.
    RemoveProcessTempFolder();
}

} // namespace
