// The feed page.
#include "app/FeedPage.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <memory>

#include "crawl/BrowserControl.h"
#include "crawl/Link.h"
#include "crawl/Page.h"
#include "crawl/PageHeaders.h"
#include "foundation/Error.h"
#include "foundation/TempFiles.h"
#include "foundation/XmlDoc.h"
#include "platform/FileContents.h"

namespace {

// Numbers the feed pages of this process; each page written takes the next value, so the first is
// feed1.htm. It is never reset, so earlier pages are not overwritten.
int g_feedPageCount = 0;

} // namespace

std::optional<std::string> TransformFeedFile(const std::string& feedPath, const std::string& templatePath)
{
    CXmlDoc feed;
    feed.Load(feedPath, XmlSourceKind::Outside);
    CXmlDoc stylesheet;
    stylesheet.Load(templatePath, XmlSourceKind::Own);
    stylesheet.SetXslNamespace();
    std::string page = feed.TransformToString(stylesheet);
    const size_t marker = page.find(kFeedPageMarker);
    // A marker at position 0 counts as missing: a result that starts with the marker gives no
    // page, just like one without it.
    if (marker == std::string::npos || marker == 0)
        return std::nullopt;
    return page;
}

std::optional<std::string> BuildFeedPage(std::string_view address, const std::string& templatePath)
{
    CBrowserControl* browser = GetBrowser();
    if (browser == nullptr)
        return std::nullopt;
    // The page built below is declared after this link, so it is destroyed first, while the
    // pointer pushed into its incoming links still points at a live link.
    CLink link(LinkNormal, address, nullptr);
    // Only a web feed is fetched; its copy is ours to remove.
    if (link.GetProtocol() != ProtocolHttp)
        return std::nullopt;
    auto page = std::make_unique<CPage>(link, nullptr);
    page->GetIncomingLinks().push_back(&link);
    CPageHeaders headers;
    browser->DownloadPage(headers, *page, 0);
    // DownloadPage stores the feed in a file named by the browser object; this path is what gets
    // transformed and then removed.
    const std::string feedPath = browser->GetPageFileName(*page);
    std::optional<std::string> text;
    // The catch removes the fetched copy and rethrows the same CError pointer, so the copy is also
    // removed when the transform throws.
    try {
        text = TransformFeedFile(feedPath, templatePath);
    } catch (CError*) {
        std::remove(feedPath.c_str());
        throw;
    }
    std::remove(feedPath.c_str());
    if (!text)
        return std::nullopt;

    const std::string folder = GetProcessTempFolder() + "Feeds/";
    // EEXIST is accepted, so later calls reuse the folder made by the first one; mode 0700 keeps
    // it to the user.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        throw new CWriteError(folder, ErrnoToSystemError(errno), QV_SOURCE_FILE, __LINE__);
    const std::string path = folder + "feed" + std::to_string(++g_feedPageCount) + ".htm";
    // ReplaceFileContents reports an errno-style code, with 0 meaning success.
    if (int error = ReplaceFileContents(path, *text); error != 0)
        throw new CWriteError(path, ErrnoToSystemError(error), QV_SOURCE_FILE, __LINE__);
    return path;
}
