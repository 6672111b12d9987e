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
#include "platform/FileContents.h"

namespace {

// The views lie one folder below the report pages and take their pictures from the report's.
constexpr std::string_view kReportFolderUrl = "../";
constexpr std::string_view kSourceCopyExtension = ".src";

bool IsRegularFile(const std::string& path)
{
    struct stat facts {};
    return ::stat(path.c_str(), &facts) == 0 && S_ISREG(facts.st_mode);
}

// A copy of a page's source: its address on the first line, then the text.
std::string SourceCopy(const CPage& page, std::string_view text)
{
    std::string copy(page.GetUrl().view());
    copy += '\n';
    copy += text;
    return copy;
}

bool ReadSourceCopy(const std::string& path, const CPage& page, std::string& text)
{
    std::string bytes;
    if (!IsRegularFile(path) || ReadFileContents(path, bytes) != 0)
        return false;
    std::string_view address = page.GetUrl().view();
    if (bytes.size() <= address.size() || bytes.compare(0, address.size(), address) != 0 || bytes[address.size()] != '\n')
        return false;
    text = bytes.substr(address.size() + 1);
    return true;
}

// Whether a page's body is worth fetching again for its view: a page of the main site that was
// fetched and checked.
bool IsFetchedPageOfTheSite(const CPage& page)
{
    const CWeb& web = GetWeb();
    int32_t status = page.GetStatus();
    return page.GetSite() != nullptr && page.GetSite() == web.GetMainSite() &&
           page.GetOwnLink().GetProtocol() == ProtocolHttp && (status == HttpOk || status == HttpMarkupErrors);
}

// The page's source for its view; false when there is none.
bool FindPageSource(CPage& page, const std::string& previousFolder, std::string& text)
{
    CBrowserControl* browser = GetBrowser();
    const std::string file = browser != nullptr ? browser->GetPageFileName(page) : std::string();
    if (!file.empty() && IsRegularFile(file))
        return ReadPageSource(file, page, text);
    if (!previousFolder.empty() &&
        ReadSourceCopy(previousFolder + std::to_string(page.GetPageId()) + std::string(kSourceCopyExtension), page,
                       text))
        return true;
    if (browser == nullptr || file.empty() || !IsFetchedPageOfTheSite(page))
        return false;
    LogPrintf(LOG_DETAIL, "WriteReportSourceViews: fetching %s again\n", page.GetUrl().c_str());
    CPageHeaders headers;
    browser->DownloadPage(headers, page, DownloadCheckableOnly);
    return IsRegularFile(file) && ReadPageSource(file, page, text);
}

} // namespace

std::string GetReportViewsFolderName(const std::string& pageName)
{
    return pageName + ".views";
}

std::vector<int32_t> SelectPagesWithIssues(const CXmlDoc& siteXml)
{
    std::vector<int32_t> ids;
    for (XmlNode page : siteXml.SelectNodes("//page[issue]")) {
        std::optional<std::string> text = GetAttr(page, "pageid");
        int32_t id = 0;
        if (text && std::from_chars(text->data(), text->data() + text->size(), id).ec == std::errc())
            ids.push_back(id);
    }
    return ids;
}

void WriteReportSourceViews(const std::vector<int32_t>& pageIds, const std::string& folder,
                            const std::string& previousFolder)
{
    std::error_code made;
    std::filesystem::create_directory(folder, made);
    if (made)
        throw new CWriteError(folder, ErrnoToSystemError(made.value()), QV_SOURCE_FILE, __LINE__);
    CXmlDoc stylesheet;
    stylesheet.Load((HasGlobalPrefs() ? GetGlobalPrefs().reportTemplatesFolder : std::string()) +
                        kSourceViewTemplateName,
                    XmlSourceKind::Own);
    stylesheet.SetXslNamespace();
    stylesheet.SetXslOutputEncoding("UTF-8");
    stylesheet.SetXslParam("graphicsDirUrl", std::string(kReportFolderUrl) + "Report/");

    CWeb& web = GetWeb();
    for (int32_t id : pageIds) {
        CPage* page = web.FindPageById(id);
        if (page == nullptr)
            continue;
        const std::string name = folder + std::to_string(id);
        std::string text;
        if (FindPageSource(*page, previousFolder, text)) {
            if (int error = ReplaceFileContents(name + std::string(kSourceCopyExtension), SourceCopy(*page, text)))
                throw new CWriteError(name + std::string(kSourceCopyExtension), ErrnoToSystemError(error),
                                      QV_SOURCE_FILE, __LINE__);
        }

        CValidator model;
        model.SetModelOnly(true);
        model.BuildPlainModel(*page);
        std::string transformed = model.GetModel().TransformToString(stylesheet);
        std::unique_ptr<CXmlOutput> view = CXmlOutput::OpenFile(name + kSourceViewExtension, false);
        SourceViewOutcome outcome =
            WriteSourceView(text, transformed, CollectSourceViewIssues(*page), 0, 0, kReportFolderUrl, *view);
        view->Close();
        if (outcome.cutAfterLine != 0)
            LogPrintf(LOG_ERRORS, "WriteReportSourceViews: the view of page %d is cut after line %d\n", id,
                      outcome.cutAfterLine);
    }
}
