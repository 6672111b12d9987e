// The generated site in the web.
#include "GeneratedSite.h"

#include <sys/stat.h>

#include <algorithm>
#include <memory>

#include "crawl/Link.h"
#include "crawl/Page.h"
#include "crawl/Web.h"

namespace checking_test {

// Answers from the file system: stat() on the file that GetPageFileName maps the page to decides
// between 200 and 404, and nothing is read. A missing file gives 404 with no content type and a
// length of 0.
CPageHeaders& GeneratedSiteBrowser::DownloadPage(CPageHeaders& out, CPage& page, uint32_t)
{
    // Reset first, so fields of an earlier answer in the same object do not carry into this one.
    out = CPageHeaders();
    struct stat info {};
    if (::stat(GetPageFileName(page).c_str(), &info) != 0) {
        out.status = HttpNotFound;
        out.statusText = "Not Found";
        return out;
    }
    out.status = HttpOk;
    out.SetContentType("text/html; charset=utf-8");
    // The length is the file's size in bytes, narrowed to 32 bits. bytesRead equals it because the
    // whole file counts as received.
    out.contentLength = static_cast<uint32_t>(info.st_size);
    out.bytesRead = out.contentLength;
    out.finalUrl = page.GetUrl();
    return out;
}

// Every separate fetch of headers finds nothing, whatever the URL.
CPageHeaders& GeneratedSiteBrowser::DownloadHeaders(CPageHeaders& out, std::string_view)
{
    out = CPageHeaders();
    out.status = HttpNotFound;
    return out;
}

std::string GeneratedSiteBrowser::GetPageFileName(const CPage& page)
{
    std::string_view url = page.GetUrl().view();
    std::string prefix = "http://" + m_host + "/";
    if (!url.starts_with(prefix))
        return m_folder + "/missing";
    return m_folder + "/" + std::string(url.substr(prefix.size()));
}

std::vector<CPage*> EnterGeneratedSite(const std::vector<GeneratedPage>& pages, GeneratedSiteBrowser& browser,
                                       const std::string& folder)
{
    // The files must exist before the loop below, since DownloadPage stats them.
    WriteSitePages(pages, folder);
    CWeb& web = GetWeb();
    web.SetCrawlScope(ScopeCheck);
    // Every page lies one level below the start page.
    web.SetDepthLimit(std::max(web.GetDepthLimit(), 2));
    // AddLink gets the raw pointer before the web takes ownership of the link in the next
    // statement.
    auto startLink = std::make_unique<CLink>(LinkNormal, browser.Url(pages.front().name), nullptr);
    CPage* start = web.AddLink(startLink.get());
    web.AdoptStartLink(std::move(startLink));
    std::vector<CPage*> entered{start};
    // AddLink can give null, so entered keeps the same positions as pages, with null where a page
    // was not entered.
    for (size_t i = 1; i < pages.size(); ++i)
        entered.push_back(start->AddLink(std::make_unique<CLink>(LinkNormal, browser.Url(pages[i].name), start)));
    for (CPage* page : entered) {
        if (page == nullptr)
            continue;
        CPageHeaders answer;
        // Records the answer as the page's headers, so each page looks downloaded without any
        // server.
        browser.DownloadPage(answer, *page, 0);
        page->GetHeaders() = answer;
    }
    return entered;
}

} // namespace checking_test
