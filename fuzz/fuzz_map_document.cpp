// Fuzz target: a mutated site-check document read the way a document is opened: through the
// document reader into a fresh map and web, validated, adopted by the process web (the rule set
// merged, the tree rebuilt when damaged), walked (every reference of every page, the tree from
// the root's node, both counts, the shown-children walk, the labels of the shown pages), then
// cleared. Any input gives a clean
// error or a check whose every reference is alive; under AddressSanitizer nothing the document
// held outlives it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "FuzzInput.h"
#include "FuzzSettings.h"
#include "app/Startup.h"
#include "checking/RuleSet.h"
#include "crawl/Page.h"
#include "crawl/Site.h"
#include "crawl/Web.h"
#include "foundation/Error.h"
#include "foundation/Prefs.h"
#include "maps/MapStyle.h"
#include "maps/MapTree.h"
#include "maps/PageSetup.h"
#include "maps/SiteMap.h"

namespace {

void Require(bool condition)
{
    if (!condition)
        std::abort();
}

// Every reference the adopted check holds, followed: a freed object shows here.
int64_t WalkReferences(const CWeb& web)
{
    int64_t sum = 0;
    auto page = [](const CPage* p) -> int64_t { return p != nullptr ? p->GetPageId() + p->GetUrl().size() : 0; };
    auto link = [&page](const CLink* l) -> int64_t {
        return l != nullptr ? l->GetAbsoluteUrl().size() + page(l->GetOwnerPage()) + page(l->GetTargetPage()) : 0;
    };
    for (const auto& site : web.GetSites()) {
        sum += page(site->GetFirstPage()) + link(&site->GetStartLink());
        for (const auto& exclusion : site->GetExclusions())
            sum += link(exclusion.get());
    }
    web.ForEachPage([&](CPage& p) {
        sum += link(&p.GetOwnLink()) + link(&p.GetBaseLink()) + (p.GetSite() != nullptr ? 1 : 0);
        for (const CLink* incoming : p.GetIncomingLinks())
            sum += link(incoming);
        for (const auto& outgoing : p.GetOutgoingLinks())
            sum += link(outgoing.get());
        for (const CIssue& issue : p.GetIssues())
            sum += link(issue.concernedLink) + (issue.rule != nullptr ? issue.rule->GetClassTag() : 0);
        if (const CTreePageStruct* node = GetPageNode(p))
            sum += page(node->GetPage()) + (node->GetParent() != nullptr ? page(node->GetParent()->GetPage()) : 0);
    });
    for (const auto& start : web.GetStartLinks())
        sum += link(start.get());
    return sum;
}

int64_t Walk(CSiteMap& map)
{
    const CPageSetup& setup = map.GetPageSetup();
    int64_t sum = map.GetStyle()->GetKind() + setup.scale + setup.GetPrinterSettings().paperWidth +
                  WalkReferences(GetWeb());
    CTreePageStruct* root = GetRootPageNode(GetWeb());
    if (root == nullptr)
        return sum;
    int visited = 0;
    root->ForEachPage([&visited](CPage& page) {
        ++visited;
        return page.GetPageId();
    });
    int32_t all = CTreePageStruct::CountDescendants(*root);
    int32_t shown = CTreePageStruct::CountShownDescendants(*root);
    Require(visited == all + 1 && shown <= all && all < GetWeb().CountPages());
    // The shown walk, iteratively: each shown page once.
    std::vector<CTreePageStruct*> stack{root};
    int32_t walked = -1;
    while (!stack.empty()) {
        CTreePageStruct* node = stack.back();
        stack.pop_back();
        ++walked;
        sum += static_cast<int64_t>(map.GetPageLabel(node->GetPage()).size() + map.GetPageUri(node->GetPage()).size());
        for (CTreePageStruct* child = CTreePageStruct::GetFirstShownChild(*node); child != nullptr;
             child = CTreePageStruct::GetNextShownSibling(*child))
            stack.push_back(child);
    }
    Require(walked == shown);
    return sum;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/)
{
    UseOwnSettingsFolder();
    StartProgramCore();
    CreateWeb();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<char> buffer;
    FILE* file = OpenBytes(buffer, data, size);
    if (file == nullptr)
        return 0;
    volatile int64_t sink = 0;
    try {
        SiteMapDocument document = CSiteMap::ReadDocument(file);
        std::fclose(file);
        file = nullptr;
        CSiteMap::AdoptDocument(document);
        sink = sink + Walk(*document.map);
    } catch (CError* e) {
        DeleteError(e);
    }
    if (file != nullptr)
        std::fclose(file);
    GetWeb().Clear();
    GetRuleSet().Clear();
    return 0;
}
