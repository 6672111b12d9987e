// Fetching and reading robots.txt.
#include "crawl/scan/RobotsTxt.h"

#include <cstdio>

#include "crawl/BrowserControl.h"
#include "crawl/Link.h"
#include "crawl/Page.h"
#include "crawl/Site.h"
#include "crawl/scan/RepCompiler.h"
#include "foundation/DebugLog.h"
#include "foundation/Error.h"
#include "foundation/FileHandle.h"

// m_link is declared before m_page, so the copied address exists when the page is built on it.
CRobotsTxt::CRobotsTxt(const CLink& link, CSite& site)
    : m_site(site), m_link(std::make_unique<CLink>(LinkOwnPage, link.GetAbsoluteUrl().view(), link.GetOwnerPage())),
      m_page(std::make_unique<CPage>(*m_link, &site))
{
}

CRobotsTxt::~CRobotsTxt()
{
    // The fetched copy is ours alone; nothing reads it after the parse. Only a copy in the
    // process's temporary folder goes: a local robots.txt is the user's own file.
    m_page->DeleteDownloadedFile();
}

// Without a browser nothing is fetched: the site stays unblocked and gains no exclusions.
void CRobotsTxt::Process()
{
    CBrowserControl* browser = GetBrowser();
    if (browser == nullptr)
        return;
    CPageHeaders answer;
    browser->DownloadPage(answer, *m_page, 0);
    m_page->SetHeaders(answer);
    int32_t status = answer.status;
    // For example, status 500 is neither a refusal nor a 404, so whatever file the download left
    // is parsed.
    if (status == 401 || status == 403) {
        m_site.SetBlocked(true);
        LogPrintf(LOG_WINDOWS, "CRobotsTxt::Process: blocked to all agents status=%d\n", status);
    } else if (status != 404) {
        Parse();
    }
}

void CRobotsTxt::Parse()
{
    CBrowserControl* browser = GetBrowser();
    if (browser == nullptr)
        return;
    // The browser names the local file of this page; the page's address names it in the log.
    ParseRobotsTxtFile(m_site, browser->GetPageFileName(*m_page), m_page->GetUrl().str());
}

void ParseRobotsTxtFile(CSite& site, const std::string& path, const std::string& robotsUrl)
{
    LogPrintf(LOG_WINDOWS, "\nCRobotsTxt::Parse %s (%s)\n", path.c_str(), robotsUrl.c_str());
    CFileHandle file;
    // A file that cannot be opened adds no exclusions and logs nothing beyond the line above.
    if (file.fopen(path, "rt"))
        ParseRobotsTxtStream(site, file.get(), robotsUrl);
}

void ParseRobotsTxtStream(CSite& site, FILE* input, const std::string& robotsUrl)
{
    // Patterns the compiler added before a thrown error stay in the site; the error is only
    // logged.
    try {
        CRepCompiler compiler(input, site, robotsUrl);
        compiler.Parse();
    } catch (CError* e) {
        CErrorHolder held(e);
        LogPrintf(LOG_ERRORS, "CRobotsTxt::Parse caught unexpected error\n");
    } catch (const std::exception& e) {
        LogPrintf(LOG_ERRORS, "CRobotsTxt::Parse caught unexpected error: %s\n", e.what());
    }
}
