// The crawl benchmark's generated site: page N links to pages 10N+1 .. 10N+10, the home page,
// its parent and its next sibling (about 13 links a page). A fake browser answers every page 200
// text/html without writing anything; the links come from an extractor double; robots.txt,
// thumbnails, the resource guard and the site-wide rules are doubles too.
#pragma once

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "crawl/BrowserControl.h"
#include "crawl/CrawlHooks.h"
#include "crawl/Link.h"
#include "crawl/ModelHooks.h"
#include "crawl/Page.h"

inline constexpr char kGeneratedHost[] = "bench.qtest.localhost";

// The address of the site's root, without the closing slash; a real server changes its port.
inline std::string& GeneratedRoot()
{
    static std::string s_root = std::string("http://") + kGeneratedHost;
    return s_root;
}

inline int64_t GeneratedPageNumber(std::string_view url)
{
    size_t slash = url.rfind('/');
    return slash == std::string_view::npos ? 0 : std::atoll(std::string(url.substr(slash + 1)).c_str());
}

inline std::string GeneratedPageUrl(int64_t n)
{
    return GeneratedRoot() + "/" + std::to_string(n) + ".html";
}

// Every page answers 200 text/html; nothing is written to disk.
class GeneratedSiteBrowser : public CBrowserControl {
public:
    bool Init() override { return true; }
    void ShutdownRenderer() override {}
    CPageHeaders& LoadUrl(CPageHeaders& out, std::string_view, uint32_t) override { return out; }
    CPageHeaders& LoadPage(CPageHeaders& out, CPage&, uint32_t) override { return out; }
    CPageHeaders& DownloadPage(CPageHeaders& out, CPage& page, uint32_t) override
    {
        out = CPageHeaders();
        out.status = HttpOk;
        out.SetContentType("text/html");
        out.contentLength = 2048;
        out.bytesRead = 2048;
        out.finalUrl = page.GetUrl();
        return out;
    }
    CPageHeaders& DownloadHeaders(CPageHeaders& out, std::string_view) override
    {
        out = CPageHeaders();
        out.status = HttpNotFound;
        return out;
    }
    void HighlightElement(const CLink&) override {}
    void Refresh() override {}
    std::string GetCurrentTitle() override { return {}; }
    std::string GetCurrentURL() override { return {}; }
    std::string GetPageFileName(const CPage&) override { return {}; }
    void WaitLoaded() override {}
    std::unique_ptr<Dib8> SnapPage(CPage&, const CPageHeaders&, uint32_t) override { return nullptr; }
    void* GetBrowserWindow() override { return nullptr; }
};

// The hooks of the generated site. checkPage: the checker double (none by default); the issues
// it raises go through the installed addPageIssue hook when one is there.
inline void InstallGeneratedSite(std::function<void(CPage&)> checkPage = {})
{
    SetParseFileHook([](CPage& page, const std::string&) {
        int64_t n = GeneratedPageNumber(page.GetUrl().view());
        for (int64_t child = 10 * n + 1; child <= 10 * n + 10; ++child)
            page.AddLink(std::make_unique<CLink>(LinkNormal, GeneratedPageUrl(child), &page));
        page.AddLink(std::make_unique<CLink>(LinkNormal, GeneratedPageUrl(0), &page));
        page.AddLink(std::make_unique<CLink>(LinkNormal, GeneratedPageUrl(n > 0 ? (n - 1) / 10 : 0), &page));
        page.AddLink(std::make_unique<CLink>(LinkNormal, GeneratedPageUrl(n + 1), &page));
    });
    SetRobotsTxtHook([](CLink&, CSite&) {});
    CheckingHooks checking = GetCheckingHooks();
    checking.hasChecker = [](std::string_view mimeType) { return mimeType == "text/html"; };
    checking.checkPage = checkPage ? std::move(checkPage) : [](CPage&) {};
    if (!checking.addPageIssue)
        checking.addPageIssue = [](std::string_view, CPage&, int32_t, int32_t) {};
    SetCheckingHooks(std::move(checking));
    ThumbnailHooks thumbnails;
    thumbnails.saveThumbnail = [](CPage&) {};
    thumbnails.thumbnailFileExists = [](const CPage&) { return false; };
    SetThumbnailHooks(std::move(thumbnails));
    SetResourceGuardHook([](int) { return 0u; });
    RulesHooks rules = GetRulesHooks();
    if (!rules.resetRules)
        rules.resetRules = [](int) {};
    rules.checkGlobalRules = [](CPage&, int) {};
    SetRulesHooks(std::move(rules));
}
