// The model fixture and its doubles.
#include "ModelTestSupport.h"

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <mutex>

#include "foundation/DebugLog.h"
#include "foundation/Error.h"
#include "foundation/TempFiles.h"
#include "platform/Url.h"
#include "support/FileBytes.h"

namespace model_test {

namespace {

class CrawlEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        static std::once_flag s_once;
        std::call_once(s_once, [] { RegisterCrawlClasses(); });
    }
};

[[maybe_unused]] ::testing::Environment* const g_crawlEnvironment =
    ::testing::AddGlobalTestEnvironment(new CrawlEnvironment);

} // namespace

CPageHeaders& FakeBrowser::DownloadPage(CPageHeaders& out, CPage& page, uint32_t bits)
{
    std::string url = page.GetUrl().str();
    downloads.emplace_back(url, bits);
    out = CPageHeaders();
    if (page.GetOwnLink().GetProtocol() == ProtocolFile) {
        std::optional<std::string> path = FileUrlToPath(url);
        struct stat info {};
        out.status = path && ::stat(path->c_str(), &info) == 0 ? HttpOk : HttpNotFound;
        out.mimeType = "text/html";
        return out;
    }
    auto found = answers.find(url);
    if (found == answers.end()) {
        out.status = HttpNotFound;
        out.statusText = "Not Found";
        return out;
    }
    const FakeAnswer* answer = &found->second;
    const CPageHeaders& previous = page.GetHeaders();
    if ((bits & DownloadIfModified) != 0 && previous.status == HttpOk &&
        previous.lastModified == answer->lastModified && previous.expires > GetSystemFileTime() &&
        !page.HasFlag(kPageRefetch)) {
        out.status = HttpNotModified;
        out.lastModified = answer->lastModified;
        return out;
    }
    std::string finalUrl = url;
    for (const auto& [status, next] : answer->redirects) {
        page.SetRedirectUrl(next);
        page.GetHeaders().redirectStatus = status;
        finalUrl = next;
    }
    if (auto last = answers.find(finalUrl); last != answers.end() && last->second.redirects.empty())
        answer = &last->second;
    out.status = answer->status;
    out.statusText = answer->reason;
    out.SetContentType(answer->contentType);
    out.contentLength = answer->contentLength != 0 ? answer->contentLength : static_cast<uint32_t>(answer->body.size());
    out.bytesRead = static_cast<uint32_t>(answer->body.size());
    out.etag = answer->etag;
    out.serverFlags = answer->serverFlags;
    out.lastModified = answer->lastModified;
    out.finalUrl = finalUrl;
    std::string file = GetPageFileName(page);
    std::ofstream(file, std::ios::binary) << answer->body;
    writtenFiles.push_back(file);
    return out;
}

CPageHeaders& FakeBrowser::DownloadHeaders(CPageHeaders& out, std::string_view address)
{
    headRequests.emplace_back(address);
    out = CPageHeaders();
    auto found = heads.find(std::string(address));
    if (found == heads.end()) {
        out.status = HttpNotFound;
        return out;
    }
    out.status = found->second.status;
    out.contentLength = found->second.contentLength;
    out.etag = found->second.etag;
    out.serverFlags = found->second.serverFlags;
    return out;
}

std::string FakeBrowser::GetPageFileName(const CPage& page)
{
    if (page.GetOwnLink().GetProtocol() == ProtocolFile)
        return FileUrlToPath(page.GetUrl().view()).value_or("");
    char name[64];
    std::snprintf(name, sizeof(name), "%p.htm", static_cast<const void*>(&page));
    return fileFolder + name;
}

std::unique_ptr<Dib8> FakeBrowser::SnapPage(CPage&, const CPageHeaders&, uint32_t)
{
    return snapshots ? std::make_unique<Dib8>(60, 44) : nullptr;
}

void ModelTest::SetUp()
{
    m_installedRunState = std::make_unique<CScopedRunState>(m_runState);
    m_runState.Set(kRunIdle);
    CreateGlobalPrefs();
    Prefs().saveAtEnd = false;
    Prefs().pageDelay = 0;
    CreateWeb();
    Web().SetDepthLimit(Prefs().crawlDepth);
    m_browser.fileFolder = GetProcessTempFolder();
    SetBrowser(&m_browser);

    CheckingHooks checking;
    checking.hasChecker = [this](std::string_view mimeType) { return m_checkable.count(std::string(mimeType)) > 0; };
    checking.checkPage = [this](CPage& page) { m_checkedPages.push_back(page.GetUrl().str()); };
    checking.addPageIssue = [this](std::string_view rule, CPage& page, int32_t line, int32_t column) {
        m_issues.push_back({std::string(rule), &page, line, column});
    };
    SetCheckingHooks(std::move(checking));
    SetParseFileHook([this](CPage& page, const std::string&) {
        m_parsedPages.push_back(page.GetUrl().str());
        if (m_failParse)
            throw new CMsgError("the page does not parse", 0xE000A, QV_SOURCE_FILE, __LINE__);
        for (const auto& [type, text] : m_pageLinks[page.GetUrl().str()])
            page.AddLink(std::make_unique<CLink>(type, text, &page));
    });
    SetRobotsTxtHook([this](CLink& robots, CSite& site) {
        m_robotsRequests.push_back(robots.GetAbsoluteUrl().str());
        for (const std::string& path : m_robotsPaths)
            site.AddExclusion(std::make_unique<CLink>(LinkPattern, robots.GetRootUrl() + path + "*", nullptr));
        if (m_robotsBlocks)
            site.SetBlocked(true);
    });
    ThumbnailHooks thumbnails;
    thumbnails.saveThumbnail = [this](CPage& page) { m_savedThumbnails.push_back(page.GetUrl().str()); };
    thumbnails.thumbnailFileExists = [this](const CPage&) { return m_thumbnailFileExists; };
    SetThumbnailHooks(std::move(thumbnails));
}

void ModelTest::TearDown()
{
    DisableLogging();
    DestroyWeb();
    SetBrowser(nullptr);
    SetCheckingHooks({});
    SetParseFileHook({});
    SetRobotsTxtHook({});
    SetThumbnailHooks({});
    DestroyGlobalPrefs();
    m_installedRunState.reset();
}

CSite& ModelTest::BuildGoldenCheck()
{
    CPage* home = Start("http://h.test/");
    home->GetIncomingLinks().clear(); // the start link stays with the web
    Found(home, "b.html", LinkNormal, 3, 5);
    CSite& site = *Web().GetMainSite();
    site.AddExclusion(std::make_unique<CLink>(LinkPattern, "http://h.test/private/*", nullptr));
    home->SetTitle("Home");
    home->SetShortTitle("Home");
    home->SetDocType("<!DOCTYPE html>");
    CPageHeaders& headers = home->GetHeaders();
    headers.status = HttpOk;
    headers.contentLength = 1234;
    headers.bytesRead = 1234;
    headers.downloadTime = 56;
    headers.lastModified = kGoldenModified;
    headers.expires = kGoldenExpires;
    headers.finalUrl = "http://h.test/";
    headers.SetContentType("text/html; charset=UTF-8");
    headers.statusText = "OK";
    headers.etag = "\"v1\"";
    headers.AddCookie(" SID=abc123; Path=/");
    headers.SetHeader("X-Powered-By", "test");
    headers.SetHeader("Content-Language", "en");
    CIssue issue;
    issue.concernedLink = home->GetOutgoingLinks()[0].get();
    issue.positions = {{3, 5}, {10, 1}};
    issue.details = {"first detail", "second"};
    home->GetIssues().push_back(issue);
    return site;
}

CPage* ModelTest::Start(const std::string& url, int32_t scope, int32_t kind, int32_t type)
{
    Web().SetCrawlScope(scope);
    auto link = std::make_unique<CLink>(type, url, nullptr);
    CPage* page = Web().AddLink(link.get());
    Web().AdoptStartLink(std::move(link));
    Web().SetTraverseKind(kind);
    return page;
}

CPage* ModelTest::Found(CPage* page, const std::string& text, int32_t type, int32_t line, int32_t column)
{
    auto link = std::make_unique<CLink>(type, text, page);
    link->SetPosition(line, column);
    return page->AddLink(std::move(link));
}

CPage* ModelTest::PageAt(const std::string& url) const
{
    CPage* found = nullptr;
    GetWeb().ForEachPage([&](CPage& page) {
        if (found == nullptr && page.GetUrl() == url)
            found = &page;
    });
    return found;
}

std::vector<std::string> ModelTest::OutgoingUrls(const CPage& page)
{
    std::vector<std::string> urls;
    for (const auto& link : page.GetOutgoingLinks())
        urls.push_back(link->GetAbsoluteUrl().str());
    return urls;
}

std::string ModelTest::ReadLog() const
{
    return ReadFileBytes(m_sandbox.Dir() / "logs/Kelvor.log");
}

} // namespace model_test
