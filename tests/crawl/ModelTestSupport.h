// The site model under test: sandboxed settings, the process-wide web, and doubles of the
// layers above the model (the checking engine, the link extractor, robots.txt, thumbnails and
// the browser object).
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "crawl/BrowserControl.h"
#include "crawl/CrawlClasses.h"
#include "crawl/Link.h"
#include "crawl/ModelHooks.h"
#include "crawl/Page.h"
#include "crawl/Site.h"
#include "crawl/Web.h"
#include "foundation/Prefs.h"
#include "foundation/RunState.h"
#include "support/SettingsSandbox.h"

namespace model_test {

// The times of the golden check's response record.
inline constexpr FILETIME kGoldenModified = 128753390450000000; // 2009-01-02 03:04:05 UTC
inline constexpr FILETIME kGoldenExpires = kGoldenModified + 3600 * kFileTimeUnitsPerSecond;

// One answer of the fake browser.
struct FakeAnswer {
    int32_t status = 200;
    std::string reason;
    std::string contentType = "text/html";
    std::string body = "<html></html>";
    uint32_t contentLength = 0;
    std::string etag;
    uint32_t serverFlags = kServerCaseInsensitive;
    FILETIME lastModified = 0;
    // Redirect hops before the answer: (status of the redirecting response, new address).
    std::vector<std::pair<int32_t, std::string>> redirects;
};

// GET and HEAD from tables, with the fetcher's not-modified shortcut; records what was asked.
class FakeBrowser : public CBrowserControl {
public:
    std::map<std::string, FakeAnswer> answers; // by address; others answer 404
    std::map<std::string, FakeAnswer> heads;   // HEAD answers by address; others answer 404
    std::vector<std::string> headRequests;
    std::vector<std::pair<std::string, uint32_t>> downloads; // address and option bits
    std::vector<std::string> writtenFiles;
    std::vector<std::string> browserLinkPages;
    std::string fileFolder; // where page files are written
    bool snapshots = true;

    bool Init() override { return true; }
    void ShutdownRenderer() override {}
    CPageHeaders& LoadUrl(CPageHeaders& out, std::string_view, uint32_t) override { return out; }
    CPageHeaders& LoadPage(CPageHeaders& out, CPage&, uint32_t) override { return out; }
    CPageHeaders& DownloadPage(CPageHeaders& out, CPage& page, uint32_t bits) override;
    CPageHeaders& DownloadHeaders(CPageHeaders& out, std::string_view address) override;
    void HighlightElement(const CLink&) override {}
    void Refresh() override {}
    std::string GetCurrentTitle() override { return {}; }
    std::string GetCurrentURL() override { return {}; }
    std::string GetPageFileName(const CPage& page) override;
    void WaitLoaded() override {}
    std::unique_ptr<Dib8> SnapPage(CPage& page, const CPageHeaders& headers, uint32_t flags) override;
    void AddBrowserLinks(CPage& page) override { browserLinkPages.push_back(page.GetUrl().str()); }
    void* GetBrowserWindow() override { return nullptr; }
};

// What the checking engine was asked.
struct RecordedIssue {
    std::string rule;
    CPage* page;
    int32_t line;
    int32_t column;
};

class ModelTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    CPrefs& Prefs() { return GetGlobalPrefs(); }
    CWeb& Web() { return GetWeb(); }
    // The start page of a check of url (null when refused); the start link is kept by the web.
    CPage* Start(const std::string& url, int32_t scope = ScopeMap, int32_t kind = TraverseNone,
                 int32_t type = LinkNormal);
    // A link found on page, entered through the page.
    CPage* Found(CPage* page, const std::string& text, int32_t type = LinkNormal, int32_t line = 0, int32_t column = 0);
    // The page of the web with this address; null when none.
    CPage* PageAt(const std::string& url) const;
    // The addresses of the page's outgoing links, in order.
    static std::vector<std::string> OutgoingUrls(const CPage& page);
    // Everything logged since the test switched the log on (EnableLogging).
    std::string ReadLog() const;
    // The check of the site golden (tests/data/crawl/site_golden.hex): two pages with a link, a
    // robots.txt pattern, a response record with a masked cookie and two headers, an issue.
    CSite& BuildGoldenCheck();

    SettingsSandbox m_sandbox;
    // The model's own run state, idle unless a test checks.
    CRunState m_runState;
    std::unique_ptr<CScopedRunState> m_installedRunState;
    FakeBrowser m_browser;
    std::set<std::string> m_checkable{"text/html"};
    std::vector<std::string> m_checkedPages;
    std::vector<RecordedIssue> m_issues;
    // Links the link-extractor double adds per page address: (type, text).
    std::map<std::string, std::vector<std::pair<int32_t, std::string>>> m_pageLinks;
    std::vector<std::string> m_parsedPages;
    bool m_failParse = false;
    // robots.txt doubles: patterns (paths) and whether the site is blocked.
    std::vector<std::string> m_robotsPaths;
    bool m_robotsBlocks = false;
    std::vector<std::string> m_robotsRequests;
    std::vector<std::string> m_savedThumbnails;
    bool m_thumbnailFileExists = false;
};

} // namespace model_test
