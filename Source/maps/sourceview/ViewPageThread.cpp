// CViewPageThread, BuildSourceView and the issue records of the view.
#include "maps/sourceview/ViewPageThread.h"

#include <sys/stat.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <memory>

#include "checking/MarkupCopy.h"
#include "checking/Rule.h"
#include "checking/Validator.h"
#include "crawl/BrowserControl.h"
#include "crawl/Link.h"
#include "crawl/Page.h"
#include "crawl/PageHeaders.h"
#include "foundation/DebugLog.h"
#include "foundation/Error.h"
#include "foundation/FileHandle.h"
#include "foundation/PathUtil.h"
#include "foundation/Prefs.h"
#include "foundation/RunState.h"
#include "foundation/StatusBridge.h"
#include "foundation/TempFiles.h"
#include "foundation/XmlDoc.h"
#include "maps/SiteMap.h"
#include "maps/SiteXml.h"
#include "platform/FileContents.h"
#include "platform/Url.h"

namespace {

// Whether something other than a regular file holds the path (a folder, a FIFO, a device): the
// view neither fetches into it nor builds the page's model from it.
bool HoldsOtherThanAFile(const std::string& path)
{
    struct stat facts {};
    return ::stat(path.c_str(), &facts) == 0 && !S_ISREG(facts.st_mode);
}

// Puts the page's follow-links flag bit back on every way out of the check.
class FollowLinksGuard {
public:
    explicit FollowLinksGuard(CPage& page) : m_page(page), m_follow(page.HasFlag(kPageFollowLinks)) {}
    ~FollowLinksGuard() { m_page.SetFollowLinks(m_follow); }
    FollowLinksGuard(const FollowLinksGuard&) = delete;
    FollowLinksGuard& operator=(const FollowLinksGuard&) = delete;

private:
    CPage& m_page;
    bool m_follow;
};

// Leaves the modal state with what entering it returned, on every way out.
class ModalGuard {
public:
    ModalGuard() : m_previous(EnterModalState(true)) {}
    ~ModalGuard() { LeaveModalState(m_previous); }
    ModalGuard(const ModalGuard&) = delete;
    ModalGuard& operator=(const ModalGuard&) = delete;

private:
    int m_previous;
};

std::string GraphicsFolderUrl()
{
    std::string folder = HasGlobalPrefs() ? GetGlobalPrefs().graphicsFolder : std::string();
    std::string url = CreateFileUrl(folder);
    if (url.empty() || url.back() != '/')
        url += '/';
    return url;
}

} // namespace

std::vector<SourceViewIssue> CollectSourceViewIssues(const CPage& page)
{
    std::vector<SourceViewIssue> issues;
    for (const CIssue& issue : page.GetIssues()) {
        const auto* rule = dynamic_cast<const CRule*>(issue.rule);
        if (rule == nullptr) {
            LogPrintf(LOG_ERRORS, "CollectSourceViewIssues: an issue of %s without its rule is not shown\n",
                      page.GetUrl().c_str());
            continue;
        }
        SourceViewIssue record;
        record.ruleId = rule->ruleId;
        record.priority = rule->GetPriority();
        record.description = rule->description;
        record.detail = issue.details.empty() ? std::string() : issue.details.front();
        record.help = rule->help;
        for (const auto& reference : rule->categoryRefs)
            if (reference)
                record.references.push_back({reference->reference, reference->categoryName, reference->bookmark});
        record.positions = issue.positions;
        issues.push_back(std::move(record));
    }
    return issues;
}

bool ReadPageSource(const std::string& path, const CPage& page, std::string& text)
{
    std::string bytes;
    if (HoldsOtherThanAFile(path))
        return false;
    if (int error = ReadFileContents(path, bytes); error != 0) {
        LogPrintf(LOG_ERRORS, "ReadPageSource: %s cannot be read (error %d)\n", path.c_str(), error);
        return false;
    }
    text = DecodeMarkupPage(bytes, page.GetCharset().view());
    return true;
}

std::string GetSourceViewPath(const CPage& page)
{
    char name[32];
    std::snprintf(name, sizeof name, "%016" PRIxPTR, reinterpret_cast<uintptr_t>(&page));
    return GetProcessTempFolder() + name + kSourceViewExtension;
}

void CViewPageThread::Run()
{
    m_result.clear();
    CBrowserControl* browser = GetBrowser();
    const std::string sourcePath = browser != nullptr ? browser->GetPageFileName(m_page) : std::string();
    const std::string templatePath =
        (HasGlobalPrefs() ? GetGlobalPrefs().reportTemplatesFolder : std::string()) + kSourceViewTemplateName;
    const std::string viewPath = GetSourceViewPath(m_page);

    // The files: a source that is gone is fetched again.
    CFileHandle source;
    bool haveSource = !sourcePath.empty() && source.fopen(sourcePath, "r");
    std::unique_ptr<CXmlOutput> view;
    try {
        view = CXmlOutput::OpenFile(viewPath, false);
    } catch (CError* e) {
        CErrorHolder held(e); // logged by the open; the view is skipped
    }
    // The download writes the page's file: a path that something else holds is not fetched into
    // (opening a FIFO for writing would wait for a reader for ever).
    if (!haveSource && browser != nullptr && !sourcePath.empty() && !HoldsOtherThanAFile(sourcePath)) {
        CPageHeaders headers;
        browser->DownloadPage(headers, m_page, DownloadCheckableOnly);
        haveSource = source.fopen(sourcePath, "a+");
    }
    ReportProgress(33);
    source.fclose();

    // The model, built as a check builds it but without touching the site model.
    CValidator root;
    {
        FollowLinksGuard follow(m_page);
        m_page.SetFollowLinks(false);
        root.SetModelOnly(true);
        // Without a file, the model has no content.
        if (HoldsOtherThanAFile(sourcePath))
            root.BuildPlainModel(m_page);
        else
            root.ParsePage(m_page);
    }

    std::string text;
    if (haveSource)
        haveSource = ReadPageSource(sourcePath, m_page, text);

    CXmlDoc stylesheet;
    stylesheet.Load(templatePath, XmlSourceKind::Own);
    stylesheet.SetXslNamespace();
    stylesheet.SetXslOutputEncoding("UTF-8");
    const std::string graphicsUrl = GraphicsFolderUrl();
    stylesheet.SetXslParam("graphicsDirUrl", graphicsUrl + "Report/");
    std::string transformed = root.GetModel().TransformToString(stylesheet);
    ReportProgress(66);

    if (haveSource && view) {
        WriteSourceView(text, transformed, CollectSourceViewIssues(m_page), m_line, m_column, graphicsUrl, *view);
        view->Close();
    }
    view.reset();

    if (CSiteMap::GetCurrentMap() != nullptr && !IsPathInFolder(viewPath, GetProcessTempFolder()))
        AddTempFile(viewPath);
    m_result = viewPath + "?" + m_page.GetUrl().c_str();
    ReportProgress(100);
}

std::string BuildSourceViewInModalState(int32_t line, CPage& page, int32_t column)
{
    if (int state = GetRunState(); state != kRunModal) {
        LogPrintf(LOG_ERRORS, "BuildSourceViewInModalState: refused in run state %d\n", state);
        return std::string();
    }
    CViewPageThread worker(page, line, column);
    worker.RunHere();
    return worker.GetResult();
}

std::string BuildSourceView(int32_t line, CPage& page, int32_t column)
{
    if (int state = GetRunState(); state != kRunIdle) {
        LogPrintf(LOG_ERRORS, "BuildSourceView: refused in run state %d\n", state);
        return std::string();
    }
    ModalGuard modal;
    return BuildSourceViewInModalState(line, page, column);
}
