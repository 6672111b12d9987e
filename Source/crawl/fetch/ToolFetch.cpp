// Fetching for tools: a page of its own outside the model, whose file outlives it until the
// temporary files are removed at process end.
#include "crawl/fetch/ToolFetch.h"

#include "crawl/BrowserControl.h"
#include "crawl/Link.h"
#include "crawl/Page.h"
#include "foundation/TempFiles.h"

FetchedFile FetchForTool(const std::string& address)
{
    CBrowserControl* browser = GetBrowser();
    if (browser == nullptr)
        return {HttpServiceUnavailable, {}};
    CLink link(LinkNormal, address, nullptr);
    CPage page(link, nullptr);
    CPageHeaders record;
    browser->DownloadPage(record, page, 0);
    std::string path = browser->GetPageFileName(page);
    if (page.GetOwnLink().GetProtocol() != ProtocolFile)
        AddTempFile(path);
    return {record.status, path};
}

void RegisterToolFetchHook()
{
    SetToolFetchHook(&FetchForTool);
}
