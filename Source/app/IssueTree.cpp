// The issue tree of the page-issues lists.
#include "app/IssueTree.h"

#include <memory>

#include "app/SheetValues.h"
#include "checking/Rule.h"
#include "crawl/BrowserControl.h"
#include "crawl/PageHeaders.h"
#include "crawl/HttpStatus.h"
#include "crawl/Link.h"
#include "crawl/Page.h"
#include "crawl/Site.h"
#include "crawl/Web.h"
#include "foundation/HttpStatusTable.h"
#include "foundation/MiscUtil.h"
#include "foundation/Prefs.h"
#include "foundation/RunTool.h"
#include "platform/Url.h"
#include "maps/MapTree.h"

namespace {

// String resource of the no-problems text; the English text below is used when the resource gives
// an empty string.
constexpr uint32_t kIdsNoProblems = 50050;
// For this status, the status text's lines after the first are added as issue children of the
// page.
constexpr int32_t kStatusMarkupErrors = 1002;

// The status lines of a page: "OK" for 200, else its status text's lines (empty ones skipped).
std::vector<std::string> StatusLines(const IssueTreePage& page)
{
    if (page.status == 200)
        return {"OK"};
    std::vector<std::string> lines = SplitEditLines(page.statusText);
    // One empty line is added when the text has none, so lines.front() in AddPage always exists.
    if (lines.empty())
        lines.emplace_back();
    return lines;
}

IssueTreeNode NoProblemsNode()
{
    IssueTreeNode node;
    node.text = LoadUtf8String(kIdsNoProblems);
    if (node.text.empty())
        node.text = "No problems were found.";
    node.image = kIssueImageOk;
    return node;
}

void AddPage(std::vector<IssueTreeNode>& top, const IssueTreePage& page, int image)
{
    const std::vector<std::string> lines = StatusLines(page);
    // Only the first page added makes the top node, from its first status line and picture. Every
    // later page becomes a further child of that node whatever its own status, so there is never
    // more than one top node.
    if (top.empty()) {
        IssueTreeNode& first = top.emplace_back();
        first.text = lines.front();
        first.image = image;
        first.pageId = page.pageId;
        first.bold = true;
        first.expanded = true;
    }
    IssueTreeNode& node = top.front().children.emplace_back();
    node.text = page.address;
    node.image = kIssueImageAddress;
    node.pageId = page.pageId;
    node.expanded = true;
    // One extra slot for the linked-from child; markup-error lines can still make the vector grow.
    node.children.reserve(page.issues.size() + 1);
    auto add = [&](std::string text, int childImage) {
        IssueTreeNode& child = node.children.emplace_back();
        child.text = std::move(text);
        child.image = childImage;
        child.pageId = page.pageId;
    };
    if (!page.linkedFrom.empty())
        add(page.linkedFrom, kIssueImageLinkedFrom);
    if (page.status == kStatusMarkupErrors)
        for (size_t i = 1; i < lines.size(); ++i)
            add(lines[i], kIssueImageIssue);
    for (const IssueTreeIssue& issue : page.issues) {
        std::string text = issue.description;
        if (!issue.lines.empty()) {
            text += " line ";
            for (const int32_t line : issue.lines) {
                text += std::to_string(line);
                text += ' ';
            }
        }
        add(std::move(text), kIssueImageIssue);
    }
}

} // namespace

std::vector<IssueTreeNode> BuildIssueTree(const std::vector<IssueTreePage>& pages, IssueTreeScope scope)
{
    std::vector<IssueTreeNode> top;
    for (const IssueTreePage& page : pages) {
        // OnePage lists any page whose status is not 200, using its status row's picture; a 200
        // page is skipped and ends in the no-problems node.
        if (scope == IssueTreeScope::OnePage) {
            if (page.status != 200)
                AddPage(top, page, HttpStatusInfo(page.status).icon);
        } else if (IsListedStatus(page.status)) {
            AddPage(top, page, HttpStatusInfo(page.status).icon);
        } else if (!IsStatusOk(page.status)) {
            AddPage(top, page, kIssueImageUnknownFailure);
        }
    }
    // The no-problems node is added only when no page was listed, so the result always holds
    // exactly one top node.
    if (top.empty())
        top.push_back(NoProblemsNode());
    return top;
}

IssueTreePage DescribeIssuePage(const CPage& page)
{
    IssueTreePage facts;
    facts.pageId = page.GetPageId();
    facts.status = page.GetStatus();
    facts.statusText = page.GetStatusText();
    facts.address = page.GetUrl().str();
    if (const CLink* own = page.FindOwnLink())
        if (const CPage* from = own->GetOwnerPage(); from != nullptr && from != &page)
            facts.linkedFrom = from->GetUrl().str();
    facts.issues.reserve(page.GetIssues().size());
    for (const CIssue& issue : page.GetIssues()) {
        IssueTreeIssue& shown = facts.issues.emplace_back();
        // An issue whose rule is not a CRule keeps an empty description, but its line numbers are
        // still copied.
        if (const auto* rule = dynamic_cast<const CRule*>(issue.rule))
            shown.description = rule->description;
        shown.lines.reserve(issue.positions.size());
        for (const IssuePosition& position : issue.positions)
            shown.lines.push_back(position.line);
    }
    return facts;
}

std::vector<IssueTreePage> CollectIssuePages(const CWeb& web)
{
    std::vector<IssueTreePage> pages;
    for (const std::unique_ptr<CSite>& site : web.GetSites())
        for (const std::unique_ptr<CPage>& page : site->GetPages())
            if (GetPageNode(*page) != nullptr)
                pages.push_back(DescribeIssuePage(*page));
    return pages;
}

IssueMenuState IssueItemMenuState(const CPage* page, bool hasEditTool, bool hasSourceTool)
{
    IssueMenuState state;
    // A null page or a status of 400 to 599 inclusive leaves every command off. For example, 404
    // turns all of them off, while 301 turns Open on.
    if (page == nullptr || (page->GetStatus() >= 400 && page->GetStatus() <= 599))
        return state;
    state.open = true;
    state.edit = hasEditTool;
    state.viewSource = hasSourceTool;
    return state;
}

ToolTarget PageToolTarget(const CPage& page)
{
    ToolTarget target;
    target.address = page.GetUrl().str();
    if (const CLink* own = page.FindOwnLink())
        target.protocolKind = own->GetProtocol();
    // Only a file link gets a local path; when the address cannot be turned into a path, it stays
    // empty.
    if (target.protocolKind == kProtocolKindFile)
        target.localPath = FileUrlToPath(target.address).value_or(std::string());
    return target;
}

void LoadPageInBrowser(CPage& page)
{
    // Without a browser object nothing is loaded, and no error is raised.
    if (CBrowserControl* browser = GetBrowser()) {
        CPageHeaders headers;
        browser->LoadPage(headers, page, 0);
    }
}

void RunToolOnPage(const CPage& page, int tool)
{
    // A negative index is rejected before the cast to size_t, which would otherwise turn -1 into a
    // huge index. An unset tool does nothing.
    if (tool < 0 || !HasTool(static_cast<size_t>(tool)))
        return;
    const std::string* path = GetGlobalPrefs().toolPaths.GetAt(static_cast<size_t>(tool));
    if (path != nullptr)
        RunTool(PageToolTarget(page), *path);
}
