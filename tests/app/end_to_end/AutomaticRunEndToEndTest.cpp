// The program end to end, as cron runs it: no display, no runtime folder, settings, log, data
// and temporary files in the test's folder. qcheck makes the first check of a small loopback
// site; then the program updates it with /AUTOMAP, and every failure ends with its status and
// one line on stderr while the document stays as it was.
#include "EndToEndSupport.h"

#include <sys/file.h>
#include <sys/stat.h>

#include <algorithm>

#include "platform/SettingsStore.h"
#include "support/TestCertificates.h"
#include "support/WebDavStore.h"

namespace {

using namespace end_to_end;

// Every file and folder below folder, relative to it, but what lies below the folders skipped.
std::vector<std::string> EntriesBelow(const fs::path& folder, const std::vector<std::string>& skipped)
{
    std::vector<std::string> entries;
    for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
        std::string relative = fs::relative(it->path(), folder).string();
        entries.push_back(relative);
        if (std::find(skipped.begin(), skipped.end(), relative) != skipped.end())
            it.disable_recursion_pending();
    }
    std::sort(entries.begin(), entries.end());
    return entries;
}

// The first check and an update of the site under a home of their own, with nothing set but $HOME
// and $TMPDIR: the settings, the document, its lock and its dashboard are all they leave there.
// A page of the site holds a picture from a secure server, so that the engine makes its snapshot
// over a secure connection (and opens its certificate store). The temporary folder keeps nothing.
TEST_F(AutomaticRunEndToEnd, ACheckUnderAFreshHomeLeavesOnlyItsOwnFiles)
{
    LoopbackServer secure(GetTestCertificates().good);
    LoopbackResponse picture = LoopbackResponse::Html("not a picture");
    picture.headers = {{"Content-Type", "image/png"}};
    secure.SetRoute(LoopbackServer::kDefaultHost, "/picture.png", picture);
    SetIndex("<img src=\"" + secure.Url("127.0.0.1", "/picture.png") + "\" alt=\"secure\">");
    fs::create_directories(m_dir / "fresh");
    std::map<std::string, std::string> fresh = {{"HOME", m_dir / "fresh"},       {"XDG_CONFIG_HOME", ""},
                                                {"XDG_DATA_HOME", ""},           {"XDG_CACHE_HOME", ""},
                                                {"QUORVALE_SETTINGS", ""},       {"QUORVALE_LOG_DIR", ""}};
    std::string document = m_dir / "fresh/checks/site.qchk";
    fs::create_directories(m_dir / "fresh/checks");

    RunResult check = Run({QV_QCHECK, m_server.Url("127.0.0.1", "/index.htm"), document}, fresh);
    ASSERT_FALSE(check.killed);
    ASSERT_EQ(check.status, 0) << check.err;
    RunResult update = Run({QV_QUORVALE, document, "/AUTOMAP"}, fresh);
    ASSERT_FALSE(update.killed);
    ASSERT_EQ(update.status, 0) << update.err;
    ASSERT_TRUE(fs::is_regular_file(m_dir / "fresh/checks/site/map.htm"));
    EXPECT_GT(secure.ConnectionCount(), 0) << "the snapshot never asked the secure server";

    const std::vector<std::string> expected = {
        ".config",
        ".config/Zentrova",
        ".config/Zentrova/Quorvale",
        ".config/Zentrova/Quorvale/settings.sqlite",
        "checks",
        "checks/site",
        "checks/site.qchk",
        "checks/site.qchk.lock",
    };
    EXPECT_EQ(EntriesBelow(m_dir / "fresh", {"checks/site"}), expected);
    EXPECT_EQ(EntriesBelow(m_dir / "tmp", {}), std::vector<std::string>({"child.err", "child.out"}));
}

// Every file below folder: relative path -> bytes.
std::map<std::string, std::string> FilesBelow(const fs::path& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files[fs::relative(entry.path(), folder).string()] = ReadFile(entry.path());
    return files;
}

// The sites written into the run's settings as the program keeps them: name and address.
void WritePublishSites(const fs::path& settings, const std::vector<std::pair<std::string, std::string>>& sites)
{
    SettingsStore store(settings);
    ASSERT_TRUE(store.IsUsable());
    SettingsTransaction transaction(store, SettingsAccess::Write);
    SettingsKeyId key = store.CreateKey("Software\\Zentrova\\Quorvale 3.0\\Publish Sites");
    for (size_t i = 0; i < sites.size(); ++i) {
        SettingsKeyId site = store.CreateKey("Site" + std::to_string(i + 1), nullptr, key);
        store.SetString(site, "Name", sites[i].first);
        store.SetString(site, "Url", sites[i].second);
        store.SetString(site, "User", i == 1 ? "ann" : "");
        store.SetDword(site, "Flags", 0);
    }
    transaction.Commit();
}

// After the update and the save, the map folder goes to a folder site, to a WebDAV site with the
// password from publish.netrc, and fails naming the file a server refuses.
TEST_F(AutomaticRunEndToEnd, PublishesTheMapFolderAfterTheSave)
{
    FirstCheck();
    LoopbackServer davServer;
    WebDavStore dav(davServer);
    const std::string password = "e2e-s3cret";
    dav.RequireBasicAuth("ann", password);
    WritePublishSites(m_dir / "config/settings.sqlite",
                      {{"web1", "file://" + (m_dir / "published/www")}, {"dav", davServer.Url("127.0.0.1", "/")}});
    {
        std::ofstream netrc(m_dir / "config/publish.netrc");
        netrc << "machine 127.0.0.1 login ann password " << password << "\n";
    }
    ::chmod((m_dir / "config/publish.netrc").c_str(), 0600);

    RunResult folder = Run({QV_QUORVALE, Document(), "/AUTOMAP", "/PUBLISH", "WEB1"});
    ASSERT_FALSE(folder.killed);
    EXPECT_EQ(folder.status, 0) << folder.err;
    EXPECT_EQ(FilesBelow(m_dir / "published/www"), FilesBelow(m_dir / "work/site"));

    RunResult uploaded = Run({QV_QUORVALE, "/LOG", Document(), "/AUTOMAP", "/PUBLISH", "dav"});
    ASSERT_FALSE(uploaded.killed);
    EXPECT_EQ(uploaded.status, 0) << uploaded.err;
    std::map<std::string, std::string> expected;
    for (const auto& [path, bytes] : FilesBelow(m_dir / "work/site"))
        expected["/" + path] = bytes;
    EXPECT_EQ(dav.Files(), expected);
    EXPECT_EQ(ReadFile(m_dir / "logs/Kelvor.log").find(password), std::string::npos);

    // One picture refused: status 6, the file named, the document saved all the same.
    std::string picture;
    for (const auto& [path, bytes] : expected)
        if (picture.empty() && (path.size() > 4 && (path.substr(path.size() - 4) == ".png" || path.substr(path.size() - 4) == ".gif")))
            picture = path;
    ASSERT_FALSE(picture.empty());
    dav.Forbid(picture);
    const std::string before = ReadFile(Document());
    RunResult refused = Run({QV_QUORVALE, "/LOG", Document(), "/AUTOMAP", "/PUBLISH", "dav"});
    ASSERT_FALSE(refused.killed);
    EXPECT_EQ(refused.status, 6) << refused.err;
    EXPECT_NE(refused.err.find("failed to post the map HTML files to the dav web site"), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find(picture.substr(1) + ": HTTP 403 Forbidden"), std::string::npos) << refused.err;
    EXPECT_TRUE(ReadFile(Document()) != before) << "saved before the publish";
    EXPECT_EQ(refused.err.find(password), std::string::npos);
    EXPECT_EQ(ReadFile(m_dir / "logs/Kelvor.log").find(password), std::string::npos);

    RunResult unknown = Run({QV_QUORVALE, Document(), "/AUTOMAP", "/PUBLISH", "nosuch"});
    EXPECT_EQ(unknown.status, 6) << unknown.err;
    EXPECT_NE(unknown.err.find("Publishing the map files is not available: the site 'nosuch'"), std::string::npos)
        << unknown.err;
}

TEST_F(AutomaticRunEndToEnd, UpdatesSavesAndRewritesTheDashboard)
{
    FirstCheck();
    // A valid page keeps its status: its issues are rules' issues, no markup faults.
    EXPECT_EQ(PageStatus(ReadFile(m_dir / "work/site/map.xml"), m_server.Url("127.0.0.1", "/a.htm")), 200);
    std::string before = ReadFile(Document());
    constexpr uint32_t kPageTag = PersistentClassInfoOf("CPage").tag;
    int pagesBefore = CountRecords(before, kPageTag);
    ASSERT_GT(pagesBefore, 0);
    auto dashboardTime = fs::last_write_time(m_dir / "work/site/map.htm");
    // The source view of every page with issues beside the report.
    ASSERT_FALSE(PagesWithIssues().empty());
    EXPECT_EQ(ViewFiles(), ExpectedViewFiles());

    m_server.SetRoute(LoopbackServer::kDefaultHost, "/b.htm",
                      Page("<p>Page b, <a href=\"new.htm\">new</a> and <a href=\"gone.htm\">gone</a>.</p>", kNew));
    m_server.Clear();
    RunResult result = Run({QV_QUORVALE, Document(), "/AUTOMAP"});
    ASSERT_FALSE(result.killed);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");

    std::string after = ReadFile(Document());
    EXPECT_TRUE(after != before) << "the document was not rewritten";
    EXPECT_EQ(CountRecords(after, kPageTag), pagesBefore + 2);
    // The program's printer defaults reach the map's page setup: both printer blocks are saved.
    EXPECT_NE(after.find("QPDM"), std::string::npos);
    EXPECT_NE(after.find("QPDN"), std::string::npos);
    // Nothing but the document, its lock and its folder: no temporary copy left behind.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(m_dir / "work"))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"site", "site.qchk", "site.qchk.lock"}));
    std::string xml = ReadFile(m_dir / "work/site/map.xml");
    // A fetched page: 200, or 1002 when the markup checker found errors in it.
    int fresh = PageStatus(xml, m_server.Url("127.0.0.1", "/new.htm"));
    EXPECT_TRUE(fresh == 200 || fresh == 1002) << fresh;
    EXPECT_EQ(PageStatus(xml, m_server.Url("127.0.0.1", "/gone.htm")), 404);
    EXPECT_GT(fs::last_write_time(m_dir / "work/site/map.htm"), dashboardTime);
    EXPECT_TRUE(fs::is_directory(m_dir / "work/site/thumbnails"));
    EXPECT_TRUE(TempFolderGone());
    std::map<std::string, int> requests;
    for (const RecordedRequest& request : m_server.Requests())
        ++requests[request.target];
    EXPECT_EQ(requests["/new.htm"], 1);
    // The views come from the downloads the check kept. A valid page unchanged since the first
    // check keeps its status 200, so the update takes it as unchanged without its body; its view
    // fetches it once more. The changed page is fetched once.
    EXPECT_EQ(requests["/b.htm"], 1);
    for (const char* page : {"/index.htm", "/a.htm", "/c.htm"})
        EXPECT_EQ(requests[page], 2) << page;
    EXPECT_EQ(ViewFiles(), ExpectedViewFiles());

    // Nothing changed since: the saved document opens and updates again, here through a symbolic
    // link with "#" and "%" in its name, which is followed and locked on its target.
    std::string link = m_dir / "work/link #1 %41.qchk";
    fs::create_symlink(Document(), link);
    result = Run({QV_QUORVALE, link, "/automap"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(ViewFiles(), ExpectedViewFiles());
    EXPECT_FALSE(fs::exists(link + ".lock"));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_FALSE(fs::exists(m_dir / "work/link #1 %41"));
}

TEST_F(AutomaticRunEndToEnd, FailuresEndWithTheirStatus)
{
    FirstCheck();
    std::string saved = ReadFile(Document());

    struct Case {
        const char* name;
        std::function<std::vector<std::string>(AutomaticRunEndToEnd&)> args;
        int status;
        std::string err;
    };
    const Case cases[] = {
        {"no document", [](AutomaticRunEndToEnd&) { return std::vector<std::string>{"/AUTOMAP"}; }, 2, "/AUTOMAP"},
        {"not a document", [](AutomaticRunEndToEnd&) { return std::vector<std::string>{"page.htm", "/AUTOMAP"}; }, 2,
         "page.htm"},
        {"missing",
         [](AutomaticRunEndToEnd& t) { return std::vector<std::string>{t.m_dir / "none/site.qchk", "/AUTOMAP"}; }, 3,
         "none/site.qchk"},
        {"cut short",
         [](AutomaticRunEndToEnd& t) {
             std::string copy = t.CopyDocument("cut");
             fs::resize_file(copy, fs::file_size(copy) / 2);
             return std::vector<std::string>{copy, "/AUTOMAP"};
         },
         3, "copies/cut/site.qchk"},
        {"fifo",
         [](AutomaticRunEndToEnd& t) {
             fs::create_directories(t.m_dir / "copies/fifo");
             ::mkfifo((t.m_dir / "copies/fifo/x.qchk").c_str(), 0600);
             return std::vector<std::string>{t.m_dir / "copies/fifo/x.qchk", "/AUTOMAP"};
         },
         3, "copies/fifo/x.qchk"},
        {"a folder",
         [](AutomaticRunEndToEnd& t) {
             fs::create_directories(t.m_dir / "copies/folder/dir.qchk");
             return std::vector<std::string>{t.m_dir / "copies/folder/dir.qchk", "/AUTOMAP"};
         },
         3, "copies/folder/dir.qchk"},
        {"empty",
         [](AutomaticRunEndToEnd& t) {
             fs::create_directories(t.m_dir / "copies/empty");
             std::ofstream(t.m_dir / "copies/empty/site.qchk");
             return std::vector<std::string>{t.m_dir / "copies/empty/site.qchk", "/AUTOMAP"};
         },
         3, "copies/empty/site.qchk"},
        {"a device", [](AutomaticRunEndToEnd&) { return std::vector<std::string>{"/dev/zero", "/AUTOMAP"}; }, 2,
         "/dev/zero"},
        {"map folder is a file",
         [](AutomaticRunEndToEnd& t) {
             std::string copy = t.CopyDocument("blocked");
             std::ofstream(t.m_dir / "copies/blocked/site") << "in the way";
             return std::vector<std::string>{copy, "/AUTOMAP"};
         },
         5, "copies/blocked/site"},
        {"no publishing service",
         [](AutomaticRunEndToEnd& t) {
             return std::vector<std::string>{t.CopyDocument("publish"), "/AUTOMAP", "/PUBLISH", "web1"};
         },
         6, "Publishing the map files is not available"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = c.args(*this);
        args.insert(args.begin(), QV_QUORVALE);
        std::string document = args[1];
        std::string before = fs::is_regular_file(document) ? ReadFile(document) : std::string();
        RunResult result = Run(args);
        ASSERT_FALSE(result.killed);
        EXPECT_EQ(result.status, c.status) << result.err;
        EXPECT_NE(result.err.find(c.err), std::string::npos) << result.err;
        EXPECT_EQ(result.err.rfind("quorvale: ", 0), 0u) << result.err;
        EXPECT_EQ(result.out, "");
        if (c.status == 6) {
            EXPECT_TRUE(ReadFile(document) != before) << "saved before the publish";
        } else if (!before.empty()) {
            EXPECT_TRUE(ReadFile(document) == before) << "the document changed";
        }
    }
    EXPECT_TRUE(ReadFile(Document()) == saved) << "the document changed";
}

// The files of a report folder outside its thumbnails: path inside it -> bytes.
std::map<std::string, std::string> ReportFiles(const fs::path& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        std::string path = fs::relative(entry.path(), folder).string();
        if (path.rfind("thumbnails", 0) != 0 && entry.is_regular_file())
            files[path] = ReadFile(entry.path());
    }
    return files;
}

// A report that fails after the document was saved: the run ends with status 9, the document is
// the updated check, and the previous report stays whole; the next run writes the report.
TEST_F(AutomaticRunEndToEnd, AReportThatFailsAfterTheSaveHasItsOwnStatus)
{
    FirstCheck();
    // The build's install tree, but a dashboard template that stops at the page list of the
    // document's report (the one with source views: the temporary copy that ends the update has
    // none).
    const fs::path install = m_dir / "install";
    const fs::path built = QV_BUILD_INSTALL_FOLDER;
    fs::create_directories(install / "Templates/Reports");
    for (const auto& entry : fs::directory_iterator(built))
        if (entry.path().filename() != "Templates")
            fs::create_symlink(entry.path(), install / entry.path().filename());
    for (const auto& entry : fs::directory_iterator(built / "Templates"))
        if (entry.path().filename() != "Reports")
            fs::create_symlink(entry.path(), install / "Templates" / entry.path().filename());
    for (const auto& entry : fs::directory_iterator(built / "Templates/Reports"))
        fs::copy_file(entry.path(), install / "Templates/Reports" / entry.path().filename());
    std::string dashboard = ReadFile(install / "Templates/Reports/Dashboard.htm.xsl");
    const std::string start = "<xsl:template match=\"/\">";
    ASSERT_NE(dashboard.find(start), std::string::npos);
    dashboard.insert(dashboard.find(start) + start.size(),
                     "<xsl:if test=\"$mapCategory = 'INV' and $mapSourceViews != ''\">"
                     "<xsl:message terminate=\"yes\">stop</xsl:message></xsl:if>");
    std::ofstream(install / "Templates/Reports/Dashboard.htm.xsl", std::ios::binary | std::ios::trunc) << dashboard;

    const std::string saved = ReadFile(Document());
    const std::map<std::string, std::string> report = ReportFiles(m_dir / "work/site");
    ASSERT_TRUE(report.count("map.htm") && report.count("map.INV.htm") && report.count("Report/report.js"));
    m_server.SetRoute(LoopbackServer::kDefaultHost, "/b.htm", Page("<p>Page b, <a href=\"new.htm\">new</a>.</p>", kNew));
    RunResult result = Run({QV_QUORVALE, Document(), "/AUTOMAP"}, {{"QUORVALE_HOME", install}});
    ASSERT_FALSE(result.killed);
    EXPECT_EQ(result.status, 9) << result.err;
    EXPECT_NE(result.err.find("was saved, but its report could not be written"), std::string::npos) << result.err;
    EXPECT_TRUE(ReadFile(Document()) != saved) << "the updated check is saved";
    const std::map<std::string, std::string> after = ReportFiles(m_dir / "work/site");
    EXPECT_EQ(after.size(), report.size());
    for (const auto& [path, bytes] : report)
        EXPECT_TRUE(after.count(path) && after.at(path) == bytes) << "changed: " << path;
    for (const auto& entry : fs::directory_iterator(m_dir / "work/site"))
        EXPECT_NE(entry.path().filename().string().front(), '.') << "left behind: " << entry.path();

    result = Run({QV_QUORVALE, Document(), "/AUTOMAP"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_NE(ReadFile(m_dir / "work/site/map.xml").find(m_server.Url("127.0.0.1", "/new.htm")), std::string::npos);
}

TEST_F(AutomaticRunEndToEnd, BlockedStartPageFailsTheUpdate)
{
    FirstCheck();
    std::string saved = ReadFile(Document());
    SetIndex("<meta name=\"robots\" content=\"nofollow\">", kNew);
    RunResult result = Run({QV_QUORVALE, "/LOG", Document(), "/AUTOMAP"});
    ASSERT_FALSE(result.killed);
    EXPECT_EQ(result.status, 4) << result.err;
    EXPECT_NE(result.err.find("The site's start page cannot be opened"), std::string::npos) << result.err;
    EXPECT_TRUE(ReadFile(Document()) == saved) << "the document changed";
    std::string log = ReadFile(m_dir / "logs/Kelvor.log");
    EXPECT_NE(log.find("InitInstance(): IN\n"), std::string::npos);
    EXPECT_NE(log.find("RunAutomatic: status 4"), std::string::npos);
}

TEST_F(AutomaticRunEndToEnd, HeldLockAndBrokenInstallation)
{
    FirstCheck();
    std::string saved = ReadFile(Document());
    {
        int fd = ::open((fs::canonical(Document()).string() + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
        RunResult result = Run({QV_QUORVALE, Document(), "/AUTOMAP"});
        ::close(fd);
        EXPECT_EQ(result.status, 7) << result.err;
        EXPECT_NE(result.err.find("Another run holds the document"), std::string::npos) << result.err;
    }
    // An install tree without Icon.bmp.
    fs::create_directories(m_dir / "install/Graphics");
    fs::copy_file(std::string(QV_BUILD_INSTALL_FOLDER) + "Graphics/Logo.bmp", m_dir / "install/Graphics/Logo.bmp");
    RunResult result = Run({QV_QUORVALE, Document(), "/AUTOMAP"}, {{"QUORVALE_HOME", m_dir / "install"}});
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_NE(result.err.find(m_dir / "install/Graphics/Icon.bmp"), std::string::npos) << result.err;
    EXPECT_TRUE(ReadFile(Document()) == saved) << "the document changed";
}

TEST_F(AutomaticRunEndToEnd, TerminationStopsWithoutSaving)
{
    FirstCheck();
    std::string saved = ReadFile(Document());
    LoopbackResponse hang = Page("<p>Page c.</p>", kNew);
    hang.action = LoopbackResponse::Action::Hang;
    m_server.SetRoute(LoopbackServer::kDefaultHost, "/c.htm", hang);
    m_server.Clear();
    Child child({QV_QUORVALE, Document(), "/AUTOMAP"}, m_env, m_dir / "tmp");
    bool asked = false;
    auto end = std::chrono::steady_clock::now() + kChildBound;
    while (!asked && std::chrono::steady_clock::now() < end) {
        m_server.WaitForRequests(m_server.Requests().size() + 1, std::chrono::milliseconds(200));
        for (const RecordedRequest& request : m_server.Requests())
            asked = asked || request.target == "/c.htm";
    }
    ASSERT_TRUE(asked);
    child.Signal(SIGTERM);
    RunResult result = child.Wait();
    ASSERT_FALSE(result.killed);
    EXPECT_EQ(result.status, 8) << result.err;
    EXPECT_NE(result.err.find("The run was stopped"), std::string::npos) << result.err;
    EXPECT_TRUE(ReadFile(Document()) == saved) << "the document changed";
}

// A document holding an XSL map (written by qcrawl --xsl and --save): the automatic run updates it
// and rewrites its page through the map's template.
TEST_F(AutomaticRunEndToEnd, RewritesAnXslMapPage)
{
    const std::string document = m_dir / "work/xsl.qchk";
    RunResult result = Run({QV_QCRAWL, m_server.Url("127.0.0.1", "/index.htm"), "--xsl", "Outline.htm.xsl",
                            m_dir / "work/outline.htm", "--save", document});
    ASSERT_FALSE(result.killed);
    ASSERT_EQ(result.status, 0) << result.err;
    const std::string page = m_dir / "work/xsl/map.htm";
    ASSERT_TRUE(fs::is_regular_file(page));
    ASSERT_NE(ReadFile(page).find("pages not shown."), std::string::npos) << "the outline template wrote it";
    EXPECT_EQ(ReadFile(page).find("new.htm"), std::string::npos);
    auto written = fs::last_write_time(page);

    m_server.SetRoute(LoopbackServer::kDefaultHost, "/b.htm", Page("<p>Page b, <a href=\"new.htm\">new</a>.</p>", kNew));
    result = Run({QV_QUORVALE, document, "/AUTOMAP"});
    ASSERT_FALSE(result.killed);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    std::string rewritten = ReadFile(page);
    EXPECT_GT(fs::last_write_time(page), written);
    EXPECT_NE(rewritten.find("pages not shown."), std::string::npos) << rewritten.substr(0, 300);
    EXPECT_NE(rewritten.find(m_server.Url("127.0.0.1", "/new.htm")), std::string::npos) << "the updated check";
    EXPECT_TRUE(TempFolderGone());
}

} // namespace
