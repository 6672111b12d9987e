// The bodies of the link-extractor and robots.txt fuzz targets, shared with the replay test that
// runs their seeds and saved crash inputs in the normal build.
//
// Both expect the global settings, the readers' hooks and no web (ScanFuzzSetUp makes them once
// per process; the link-extraction benchmark uses it too). Each input gets a fresh web; afterwards the string pool must be empty again,
// which also proves that every pooled text the input made was released.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzInput.h"
#include "FuzzSettings.h"
#include "crawl/CrawlClasses.h"
#include "crawl/Link.h"
#include "crawl/ModelHooks.h"
#include "crawl/Page.h"
#include "crawl/Site.h"
#include "crawl/Web.h"
#include "crawl/scan/ParseFile.h"
#include "crawl/scan/RobotsTxt.h"
#include "foundation/Prefs.h"
#include "foundation/StringPool.h"
#include "foundation/Utf8.h"

namespace scan_fuzz {

inline void Require(bool condition)
{
    if (!condition)
        std::abort();
}

// The hooks the readers reach: checking does nothing, robots.txt is read by the readers.
inline void InstallHooks()
{
    InstallScanHooks();
    CheckingHooks checking;
    checking.hasChecker = [](std::string_view) { return true; };
    checking.checkPage = [](CPage&) {};
    checking.addPageIssue = [](std::string_view, CPage&, int32_t, int32_t) {};
    SetCheckingHooks(std::move(checking));
}

// Once per fuzzing process: settings in a folder of their own.
inline void ScanFuzzSetUp()
{
    static const bool s_ready = [] {
        UseOwnSettingsFolder();
        RegisterCrawlClasses();
        CreateGlobalPrefs();
        GetGlobalPrefs().saveAtEnd = false;
        InstallHooks();
        return true;
    }();
    (void)s_ready;
}

// A fresh web whose main site starts at url, with its start page.
inline CPage* StartWeb(const std::string& url, int32_t scope)
{
    CreateWeb();
    GetWeb().SetCrawlScope(scope);
    GetWeb().SetDepthLimit(GetGlobalPrefs().crawlDepth);
    auto link = std::make_unique<CLink>(LinkNormal, url, nullptr);
    CPage* page = GetWeb().AddLink(link.get());
    GetWeb().AdoptStartLink(std::move(link));
    return page;
}

inline void EndWeb()
{
    DestroyWeb();
    // Refuses while a count is not 0: a pooled text leaked or was released twice.
    Require(EmptyStringPoolForTests());
}

// The first byte: bits 0-1 the crawl scope (map or check), bit 2 UseAreaTags, bit 3 UseParamTags,
// bit 4 UseRobotProtocol, bit 5 a position override; the rest is the page.
inline int FuzzHtmlLinks(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    uint8_t options = data[0];
    CPrefs& prefs = GetGlobalPrefs();
    prefs.useAreaTags = (options & 4) != 0;
    prefs.useParamTags = (options & 8) != 0;
    prefs.useRobotProtocol = (options & 16) != 0;
    std::vector<char> bytes(data + 1, data + size);
    {
        CPage* page = StartWeb("http://www.qtest.localhost/dir/page.htm", (options & 1) != 0 ? ScopeCheck : ScopeMap);
        Require(page != nullptr);
        FILE* input = OpenBytes(bytes);
        bool overridden = (options & 32) != 0;
        if (input != nullptr) {
            ParseHtmlStream(*page, input, "fuzz", overridden ? 12 : 0, overridden ? 4 : 0);
            std::fclose(input);
        }
        Require(IsValidUtf8(page->GetTitle().view()));
        Require(IsValidUtf8(page->GetDocType().view()));
        for (const auto& link : page->GetOutgoingLinks()) {
            Require(IsValidUtf8(link->GetWrittenUrl().view()));
            Require(link->GetWrittenUrl().view().find_first_of("\r\n\t") == std::string_view::npos);
            Require(link->GetLine() >= 1 && link->GetColumn() >= 1);
            if ((options & 32) != 0)
                Require(link->GetLine() == 12 && link->GetColumn() == 4);
        }
    }
    EndWeb();
    return 0;
}

// The whole input is a robots.txt of a site on a non-default port.
inline int FuzzRobots(const uint8_t* data, size_t size)
{
    std::vector<char> bytes(data, data + size);
    GetGlobalPrefs().useRobotProtocol = 0; // the site is made without fetching anything
    {
        CPage* page = StartWeb("http://127.0.0.1:8123/", ScopeCheck);
        Require(page != nullptr);
        CSite& site = *page->GetSite();
        FILE* input = OpenBytes(bytes);
        if (input != nullptr) {
            ParseRobotsTxtStream(site, input, "robots");
            std::fclose(input);
        }
        for (const auto& pattern : site.GetExclusions()) {
            Require(pattern->GetType() == LinkPattern);
            Require(pattern->GetAbsoluteUrl().view().starts_with("http://127.0.0.1:8123"));
            Require(pattern->GetAbsoluteUrl().view().ends_with("*"));
        }
    }
    EndWeb();
    return 0;
}

} // namespace scan_fuzz
