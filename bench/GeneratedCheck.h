// The generated check of the site XML, XSL map and tower map benchmarks: page N links to pages
// 10N+1 .. 10N+10, the home page, its parent and its next sibling (about 13 links a page; the
// tower map's flat and chain shapes link otherwise); three issues on
// every page, each with two positions and one detail holding a source link; two meta entries a
// page; the tree built by Refresh; a dashboard map of it current. Settings, log and files live
// in a folder of their own, removed at the end.
#pragma once

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "DocumentBenchStart.h"
#include "PeakRss.h"
#include "checking/BenchmarkSet.h"
#include "checking/Rule.h"
#include "checking/RuleSet.h"
#include "crawl/CrawlClasses.h"
#include "crawl/ModelHooks.h"
#include "crawl/Page.h"
#include "crawl/Site.h"
#include "crawl/Web.h"
#include "foundation/Prefs.h"
#include "maps/ErrMapStyle.h"
#include "maps/MapClasses.h"
#include "maps/MapServices.h"
#include "maps/MapTree.h"
#include "maps/SiteMap.h"

namespace generated_check {

inline constexpr char kRoot[] = "http://bench.qtest.localhost/";

using ::StatusMegabytes;

inline std::string PageUrl(int n)
{
    return std::string(kRoot) + std::to_string(n) + ".html";
}

// The services, settings in a folder of their own, the rule base and the current check.
class Bench {
public:
    static Bench& Get()
    {
        static Bench s_bench;
        return s_bench;
    }
    const std::string& Folder() const { return m_folder; }

    // The shape of the links that make the tree: page N to pages 10N+1 .. 10N+10 (the tree), the
    // home page to every page (flat), page N to page N+1 only (a chain).
    enum class Shape { Tree, Flat, Chain };

    // A check of pages pages, its tree and a map of it, unless it is the one there already.
    void Use(int pages, Shape shape = Shape::Tree)
    {
        if (pages == m_pages && shape == m_shape)
            return;
        m_pages = pages;
        m_shape = shape;
        GetGlobalPrefs().maxPageCount = pages;
        CWeb& web = GetWeb();
        web.Clear();
        web.SetCrawlScope(ScopeMap);
        web.SetDepthLimit(GetGlobalPrefs().crawlDepth);
        auto start = std::make_unique<CLink>(LinkNormal, PageUrl(0), nullptr);
        web.AddLink(start.get());
        web.AdoptStartLink(std::move(start));
        const char* rules[] = {"BenchRuleA", "BenchRuleB", "BenchRuleC"};
        for (int n = 0; n < pages; ++n) {
            CPage* page = web.FindPageById(n + 1);
            if (page == nullptr)
                break;
            if (shape == Shape::Tree) {
                for (int child = 10 * n + 1; child <= 10 * n + 10; ++child)
                    page->AddLink(std::make_unique<CLink>(LinkNormal, PageUrl(child), page));
                page->AddLink(std::make_unique<CLink>(LinkNormal, PageUrl(0), page));
                page->AddLink(std::make_unique<CLink>(LinkNormal, PageUrl(n > 0 ? (n - 1) / 10 : 0), page));
            } else if (shape == Shape::Flat && n == 0) {
                for (int child = 1; child < pages; ++child)
                    page->AddLink(std::make_unique<CLink>(LinkNormal, PageUrl(child), page));
            }
            page->AddLink(std::make_unique<CLink>(LinkNormal, PageUrl(n + 1), page));
            page->SetStatus(HttpOk);
            page->SetTitle("Page " + std::to_string(n) + " & more");
            page->GetHeaders().mimeType = "text/html";
            page->GetMetaMap()[PooledString("description")] = PooledString("About page " + std::to_string(n));
            page->GetMetaMap()[PooledString("keywords")] = PooledString("bench, site, xml");
            for (const char* id : rules) {
                CIssue issue;
                issue.rule = GetRuleSet().FindRule(id);
                issue.positions = {{n % 100 + 1, 5}, {n % 100 + 7, 9}};
                issue.details = {"<a href='#' onkeypress='this.click()' onclick='viewSource( " + std::to_string(n + 1) +
                                 ", 0, 0 )' class='viewsource'>" + PageUrl(n) +
                                 "</a><span class='accessible'>,</span>"};
                page->GetIssues().push_back(std::move(issue));
            }
        }
        web.SetTreeRoot(std::make_unique<CTreeWebStruct>(web));
        CSiteMap::SetCurrentMap(CreateSiteMap(NewErrMapStyle()));
    }

private:
    Bench()
    {
        m_folder = StartDocumentBench();
        InstallRuleSetHooks();
        SetRobotsTxtHook([](CLink&, CSite&) {});
        CRuleClass& acc = GetRuleSet().GetRuleClass("ACC");
        for (const char* id : {"BenchRuleA", "BenchRuleB", "BenchRuleC"}) {
            auto rule = std::make_unique<CRule>(id);
            rule->className = "ACC";
            rule->pageCount = 1;
            rule->help = "<p>What <code>" + std::string(id) + "</code> checks.</p>";
            auto reference = std::make_unique<CRuleCategoryRef>();
            reference->categoryId = "ACC-A";
            reference->priority = 2;
            acc.GetCategory("ACC-A");
            rule->categoryRefs.push_back(std::move(reference));
            GetRuleSet().EnterRule(std::move(rule));
        }
        GetRuleSet().BuildClassTemplate();
        CreateWeb();
    }
    ~Bench()
    {
        std::error_code error;
        std::filesystem::remove_all(m_folder, error);
    }

    std::string m_folder;
    int m_pages = 0;
    Shape m_shape = Shape::Tree;
};

} // namespace generated_check
