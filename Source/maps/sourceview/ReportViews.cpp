// The source views beside a report: the source of each page, the plain model's facts through
// the view template, and the view itself.
#include "maps/sourceview/ReportViews.h"

#include <sys/stat.h>

#include <charconv>
#include <filesystem>
#include <memory>
#include <string_view>
#include <system_error>

#include "checking/Validator.h"
#include "crawl/BrowserControl.h"
#include "crawl/Link.h"
#include "crawl/Page.h"
#include "crawl/PageHeaders.h"
#include "crawl/Site.h"
#include "crawl/Web.h"
#include "foundation/DebugLog.h"
#include "foundation/Error.h"
#include "foundation/Prefs.h"
#include "foundation/XmlDoc.h"
#include "maps/SiteXml.h"
#include "maps/sourceview/SourceViewWriter.h"
#include "maps/sourceview/ViewPageThread.h"

namespace {

// The views lie one folder below the report pages and take their pictures from the report's.
constexpr std::string_view kReportFolderUrl = "../";

// Only a path that stat succeeds on and that names a regular file counts, so a missing path, a
// folder or a FIFO gives false.
bool IsRegularFile(const std::string& path)
{
    struct stat facts {};
    return ::stat(path.c_str(), &facts) == 0 && S_ISREG(facts.st_mode);
}

// Whether a page's body is worth fetching again for its view: a page of the main site that was
// fetched and checked.
bool IsFetchedPageOfTheSite(const CPage& page)
{
    // A page without a site is ruled out by the null test before the main-site comparison, and any
    // status other than OK or markup errors gives false.
    const CWeb& web = GetWeb();
    int32_t status = page.GetStatus();
    return page.GetSite() != nullptr && page.GetSite() == web.GetMainSite() &&
           page.GetOwnLink().GetProtocol() == ProtocolHttp && (status == HttpOk || status == HttpMarkupErrors);
}

// The page's source for its view; "" when there is none.
std::string PageSource(CPage& page)
{
    // Without a browser, or with an empty file name, nothing is read and the page's view gets its
    // markers only.
    CBrowserControl* browser = GetBrowser();
    const std::string file = browser != nullptr ? browser->GetPageFileName(page) : std::string();
    if (file.empty())
        return {};
    // A new download is tried only when the file is gone or is not a regular file, and only for a
    // fetched page of the main site; the file is tested again afterwards, and that second test
    // alone decides whether it is read.
    if (!IsRegularFile(file) && IsFetchedPageOfTheSite(page)) {
        LogPrintf(LOG_DETAIL, "WriteReportSourceViews: fetching %s again\n", page.GetUrl().c_str());
        CPageHeaders headers;
        browser->DownloadPage(headers, page, DownloadCheckableOnly);
    }
    std::string text;
    if (IsRegularFile(file))
        ReadPageSource(file, page, text);
    return text;
}

} // namespace

std::string GetReportViewsFolderName(const std::string& pageName)
{
    // For example, "report.htm" gives "report.htm.views", with no "/" at the end.
    return pageName + ".views";
}

std::vector<int32_t> SelectPagesWithIssues(const CXmlDoc& siteXml)
{
    std::vector<int32_t> ids;
    // The path selects every page element, at any depth, that has at least one issue child.
    for (XmlNode page : siteXml.SelectNodes("//page[issue]")) {
        std::optional<std::string> text = GetAttr(page, "pageid");
        int32_t id = 0;
        // A page without pageid, or with one that does not start with a number or overflows
        // int32_t, is skipped; from_chars stops at the first non-digit, so "12x" gives 12.
        if (text && std::from_chars(text->data(), text->data() + text->size(), id).ec == std::errc())
            ids.push_back(id);
    }
    return ids;
}

void WriteReportSourceViews(const std::vector<int32_t>& pageIds, const std::string& folder)
{
    // With an error_code, a folder that already exists leaves made clear, so writing into an
    // existing views folder again goes ahead.
    std::error_code made;
    std::filesystem::create_directory(folder, made);
    if (made)
        throw new CWriteError(folder, ErrnoToSystemError(made.value()), QV_SOURCE_FILE, __LINE__);
    // The template is loaded and set up once and then reused for every page.
    CXmlDoc stylesheet;
    stylesheet.Load((HasGlobalPrefs() ? GetGlobalPrefs().reportTemplatesFolder : std::string()) +
                        kSourceViewTemplateName,
                    XmlSourceKind::Own);
    stylesheet.SetXslNamespace();
    stylesheet.SetXslOutputEncoding("UTF-8");
    // With the views one folder below the report pages, this gives "../Report/" as the pictures'
    // address.
    stylesheet.SetXslParam("graphicsDirUrl", std::string(kReportFolderUrl) + "Report/");

    CWeb& web = GetWeb();
    for (int32_t id : pageIds) {
        CPage* page = web.FindPageById(id);
        // An id that the process web does not know gets no view file.
        if (page == nullptr)
            continue;
        const std::string text = PageSource(*page);
        // A fresh validator for each page, put into model-only mode before the plain model is
        // built, as CViewPageThread::Run does.
        CValidator model;
        model.SetModelOnly(true);
        model.BuildPlainModel(*page);
        std::string transformed = model.GetModel().TransformToString(stylesheet);
        // The file name is the folder followed directly by the id, so the folder must end in "/".
        std::unique_ptr<CXmlOutput> view = CXmlOutput::OpenFile(folder + std::to_string(id) + kSourceViewExtension, false);
        SourceViewOutcome outcome =
            WriteSourceView(text, transformed, CollectSourceViewIssues(*page), 0, 0, kReportFolderUrl, *view);
        view->Close();
        // A cut view is kept as written; the cut is only logged.
        if (outcome.cutAfterLine != 0)
            LogPrintf(LOG_ERRORS, "WriteReportSourceViews: the view of page %d is cut after line %d\n", id,
                      outcome.cutAfterLine);
    }
}
