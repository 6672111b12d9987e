// The site-map fixture.
#include "SiteMapTestSupport.h"

#include <algorithm>
#include <sstream>

#include "checking/Rule.h"
#include "checking/RuleSet.h"
#include "crawl/CrawlHooks.h"
#include "foundation/Error.h"
#include "foundation/Prefs.h"
#include "maps/MapStyle.h"

namespace map_test {

namespace fs = std::filesystem;

// The page flags a document keeps.
constexpr uint32_t kStoredFlags = kPageVisited | kPageFollowLinks | kPageOnMap | kPageRefetch | kPageNew;

// Only the name prefix is tested, so any listed entry whose name starts with SIT counts.
bool HasTemporaryDocument(const fs::path& folder)
{
    std::vector<std::string> names = FolderEntries(folder);
    return std::any_of(names.begin(), names.end(), [](const std::string& name) { return name.starts_with("SIT"); });
}

// Runs action and turns a thrown CError* into plain values; a code of 0 means nothing was thrown.
// Exceptions of other types are not caught here.
Thrown ThrownBy(const std::function<void()>& action)
{
    Thrown thrown;
    try {
        action();
    } catch (CError* e) {
        CErrorHolder held(e);
        thrown.code = e->GetCode();
        // Silent errors are told apart by their dynamic type, and only read and write errors have
        // their file name copied.
        thrown.silent = dynamic_cast<CSilentError*>(e) != nullptr;
        if (auto* read = dynamic_cast<CReadError*>(e))
            thrown.fileName = read->GetFileName();
        if (auto* write = dynamic_cast<CWriteError*>(e))
            thrown.fileName = write->GetFileName();
    }
    return thrown;
}

// Walks the tree depth-first in preorder with an explicit stack instead of recursion, so a deep
// tree does not deepen the call stack.
std::vector<std::string> TreeLines(const CWeb& web)
{
    std::vector<std::string> lines;
    CTreePageStruct* root = GetRootPageNode(web);
    // A web with no tree root yields no lines.
    if (root == nullptr)
        return lines;
    // Each entry pairs a node with its level, and level 2 becomes four leading blanks.
    std::vector<std::pair<const CTreePageStruct*, size_t>> stack{{root, 0}};
    while (!stack.empty()) {
        auto [node, level] = stack.back();
        stack.pop_back();
        lines.push_back(std::string(2 * level, ' ') + node->GetPage()->GetUrl().str());
        std::vector<const CTreePageStruct*> children;
        for (const CTreePageStruct* child = CTreePageStruct::GetFirstShownChild(*node); child != nullptr;
             child = CTreePageStruct::GetNextShownSibling(*child))
            children.push_back(child);
        // Children are pushed in reverse, so the first shown child is popped first and siblings
        // keep their order in the lines.
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            stack.emplace_back(*it, level + 1);
    }
    return lines;
}

void MapTest::SetUp()
{
    ModelTest::SetUp();
    // The rule set is emptied before each test, so rules entered by an earlier test never leak in.
    GetRuleSet().Clear();
    RulesHooks hooks;
    // The global rules check does nothing, so the only issues are those placed by hand.
    hooks.checkGlobalRules = [](CPage&, int) {};
    SetRulesHooks(std::move(hooks));
    InstallRuleSetHooks();
    // The resource guard hook always answers 0.
    SetResourceGuardHook([](int) { return 0u; });
    CWeb::LoadPictures();
    // Dashboards are written with the template and report files as the build installs them.
    GetGlobalPrefs().reportTemplatesFolder = std::string(QV_BUILD_INSTALL_FOLDER) + "Templates/Reports/";
    GetGlobalPrefs().graphicsFolder = std::string(QV_BUILD_INSTALL_FOLDER) + "Graphics/";
    // Message boxes are not shown. Their text is recorded in m_reports, and each box answers 1 to
    // its caller.
    SetMessageBoxHook([this](const std::string& text, unsigned) {
        m_reports.push_back(text);
        return 1;
    });
}

void MapTest::TearDown()
{
    // The current map is dropped before the base fixture tears the model down. The rules hooks and
    // the rule set are cleared after that.
    CSiteMap::SetCurrentMap(nullptr);
    SetMessageBoxHook({});
    SetResourceGuardHook({});
    ModelTest::TearDown();
    SetRulesHooks({});
    GetRuleSet().Clear();
}

std::unique_ptr<CSiteMap> MapTest::NewMap()
{
    return CreateSiteMap(NewErrMapStyle());
}

// Any current map is replaced. The new one is handed to the current-map slot, and the returned
// reference points into it.
CSiteMap& MapTest::MakeCurrentMap()
{
    CSiteMap::SetCurrentMap(NewMap());
    return *CSiteMap::GetCurrentMap();
}

void MapTest::EnterRule(const std::string& id, uint32_t pageCount)
{
    auto rule = std::make_unique<CRule>(id);
    // Every rule entered this way belongs to class ACC.
    rule->className = "ACC";
    rule->pageCount = pageCount;
    GetRuleSet().EnterRule(std::move(rule));
}

void MapTest::BuildTree()
{
    Web().SetTreeRoot(std::make_unique<CTreeWebStruct>(Web()));
}

void MapTest::BuildHandCheck()
{
    EnterRule("RuleA", 2);
    EnterRule("RuleB", 1);
    Prefs().blockedUrlList.SetItems({"*/private/*"});
    Web().LoadBlockedPatterns();
    CPage* home = Start("http://h.test/");
    CPage* folder = Found(home, "docs/", LinkNormal, 3, 7);
    CPage* page = Found(home, "docs/guide.html", LinkNormal, 4, 9);
    Found(home, "http://other.test/x.html", LinkNormal, 5, 1);
    Found(folder, "guide.html", LinkNormal, 2, 2);
    home->SetTitle("Home page");
    folder->SetTitle("Docs");
    home->SetStatus(HttpOk);
    folder->SetStatus(HttpOk);
    page->SetStatus(HttpNotFound);
    home->SetDocType("<!DOCTYPE html>");
    // What META tags changed: links not followed, an expected type.
    folder->SetFollowLinks(false);
    page->SetExpectedMimeType("text/html");
    CIssue first;
    first.rule = GetRuleSet().FindRule("RuleA");
    // The first issue names home's first outgoing link and carries two positions and two details.
    first.concernedLink = home->GetOutgoingLinks()[0].get();
    first.positions = {{3, 7}, {9, 1}};
    first.details = {"one", "two"};
    home->GetIssues().push_back(first);
    CIssue second;
    second.rule = GetRuleSet().FindRule("RuleB");
    second.positions = {{1, 1}};
    page->GetIssues().push_back(second);
    BuildTree();
    // The user moved the guide below the folder page's first child place.
    CTreePageStruct& moved = *GetPageNode(*page);
    // The node is unlinked from its place before it is inserted again.
    CTreePageStruct::Unlink(moved);
    CTreePageStruct::InsertAfter(moved, nullptr, *GetPageNode(*home));

    // The map is made current only after the tree exists. Its title style and page setup are set
    // to non-default values so a round trip has something to keep.
    CSiteMap& map = MakeCurrentMap();
    map.GetStyle()->SetTitleStyle(kTitleShortName);
    CPageSetup& setup = map.GetPageSetup();
    setup.scale = 75;
    setup.headerFields = {3, 4, 5};
    setup.SetExtent(Rect32{0, 0, 640, 480});
}

std::vector<std::string> MapTest::Summary() const
{
    std::vector<std::string> lines;
    // A missing page prints as "-", so a link with no target still gives a line.
    auto id = [](const CPage* page) { return page != nullptr ? std::to_string(page->GetPageId()) : std::string("-"); };
    for (const auto& site : GetWeb().GetSites()) {
        std::ostringstream out;
        out << "site " << site->GetStartLink().GetAbsoluteUrl().str() << " first " << id(site->GetFirstPage())
            << " pages " << site->GetPages().size() << " exclusions " << site->GetExclusions().size();
        lines.push_back(out.str());
    }
    for (const auto& pattern : GetWeb().GetBlockedPatterns())
        lines.push_back("blocked " + pattern->GetAbsoluteUrl().str());
    GetWeb().ForEachPage([&](CPage& page) {
        std::ostringstream out;
        out << "page " << page.GetPageId() << " " << page.GetUrl().str() << " status " << page.GetStatus() << " '"
            << page.GetStatusText() << "' title '" << page.GetTitle().str() << "' short '"
            << page.GetShortTitle().str() << "' depth " << page.GetDepth() << " flags " << (page.GetFlags() & kStoredFlags)
            << " doctype '" << page.GetDocType().str() << "' expects '" << page.GetExpectedMimeType().str() << "'";
        lines.push_back(out.str());
        for (const auto& link : page.GetOutgoingLinks()) {
            std::ostringstream l;
            l << "  link " << link->GetAbsoluteUrl().str() << " type " << link->GetType() << " rel "
              << link->GetRelation() << " at " << link->GetLine() << ":" << link->GetColumn() << " to "
              << id(link->GetTargetPage()) << " from " << id(link->GetOwnerPage());
            lines.push_back(l.str());
        }
        lines.push_back("  incoming " + std::to_string(page.GetIncomingLinks().size()));
        for (const CIssue& issue : page.GetIssues()) {
            std::ostringstream i;
            const auto* rule = dynamic_cast<const CRule*>(issue.rule);
            // global is 1 only when the issue's rule is the very object the rule base holds under
            // that id. An equal rule that the base does not hold prints 0.
            i << "  issue " << (rule != nullptr ? rule->ruleId : "-") << " global "
              << (rule != nullptr && GetRuleSet().FindRule(rule->ruleId) == rule) << " link "
              << (issue.concernedLink != nullptr ? issue.concernedLink->GetAbsoluteUrl().str() : "-");
            for (const IssuePosition& position : issue.positions)
                i << " " << position.line << ":" << position.column;
            for (const std::string& detail : issue.details)
                i << " '" << detail << "'";
            lines.push_back(i.str());
        }
        // Pages outside the tree have no node line.
        if (const CTreePageStruct* node = GetPageNode(page)) {
            auto nodeId = [&](const CTreePageStruct* n) { return n != nullptr ? id(n->GetPage()) : "-"; };
            lines.push_back("  node parent " + nodeId(node->GetParent()) + " next " + nodeId(node->GetNext()) +
                            " previous " + nodeId(node->GetPrevious()) + " child " + nodeId(node->GetFirstChild()) +
                            " placed " + std::to_string(node->IsPlaced()));
        }
    });
    for (const std::string& line : TreeLines(GetWeb()))
        lines.push_back("tree " + line);
    // The setup and style lines appear only while a map is current.
    if (const CSiteMap* map = CSiteMap::GetCurrentMap()) {
        const CPageSetup& setup = map->GetPageSetup();
        std::ostringstream out;
        out << "setup " << setup.horizontalAlignment << " " << setup.verticalAlignment << " " << setup.scale;
        for (int32_t field : setup.headerFields)
            out << " h" << field;
        for (int32_t field : setup.footerFields)
            out << " f" << field;
        // An extent equal to an empty Rect32 is left out, the same as a missing one.
        if (setup.GetExtent() && *setup.GetExtent() != Rect32{})
            out << " extent " << setup.GetExtent()->right << "x" << setup.GetExtent()->bottom;
        lines.push_back(out.str());
        const CMapStyle* style = map->GetStyle();
        lines.push_back("style " + std::to_string(style->GetKind()) + " title " +
                        std::to_string(style->GetTitleStyle()) + " url " + std::to_string(style->GetUrlStyle()));
    }
    return lines;
}

Thrown MapTest::SaveCurrent(const std::string& path, uint32_t flags)
{
    CSiteMap* map = CSiteMap::GetCurrentMap();
    // With no current map, a new one is made current first, so the save always has a map.
    if (map == nullptr)
        map = &MakeCurrentMap();
    return ThrownBy([&] { map->Save(path, flags, 0); });
}

Thrown MapTest::OpenPath(const std::string& path)
{
    // Any CError from Open becomes the returned code; 0 means the document opened.
    return ThrownBy([&] { CSiteMap::Open(path); });
}

} // namespace map_test
