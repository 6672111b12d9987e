// The body of the site XML fuzz target: hostile texts in a small check written as site XML. The
// input is the option bits (two bytes) and then texts split at 0x1E that fill the check: two
// titles, an address, a Content-Type, a meta name and value, a rule id, a help text and two
// detail texts. Whatever they hold, the document must parse and, where no option cuts pages,
// hold one page element per shown page of the map tree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "checking/Rule.h"
#include "checking/RuleSet.h"
#include "crawl/Page.h"
#include "crawl/Site.h"
#include "crawl/Web.h"
#include "foundation/Error.h"
#include "foundation/XmlDoc.h"
#include "maps/ErrMapStyle.h"
#include "maps/MapTree.h"
#include "maps/SiteMap.h"
#include "maps/SiteXml.h"

namespace site_xml_fuzz {

// The bytes of data from start on, split at 0x1E into count texts (the last one takes the rest).
inline std::vector<std::string> SplitTexts(const uint8_t* data, size_t size, size_t start, size_t count)
{
    std::vector<std::string> texts(count);
    size_t field = 0;
    for (size_t i = start; i < size; ++i) {
        if (data[i] == 0x1E && field + 1 < texts.size())
            ++field;
        else
            texts[field] += static_cast<char>(data[i]);
    }
    return texts;
}

// A rule of class "ACC" in category "ACC-A" on one page, with its help and the category
// reference's text, entered into the rule base.
inline CRule& EnterFuzzRule(const std::string& id, const std::string& help, const std::string& referenceText = {})
{
    CRuleSet& rules = GetRuleSet();
    rules.GetRuleClass("ACC").GetCategory("ACC-A");
    auto made = std::make_unique<CRule>(id);
    made->className = "ACC";
    made->pageCount = 1;
    made->help = help;
    auto reference = std::make_unique<CRuleCategoryRef>();
    reference->categoryId = "ACC-A";
    reference->reference = referenceText;
    made->categoryRefs.push_back(std::move(reference));
    CRule& rule = rules.EnterRule(std::move(made));
    rules.BuildClassTemplate();
    return rule;
}

inline void Require(bool condition)
{
    if (!condition)
        std::abort();
}

// The option bits the first two bytes choose.
inline uint32_t FlagsOf(uint8_t low, uint8_t high)
{
    constexpr uint32_t kBits[] = {kSiteXmlPreview,  kSiteXmlExport,  kSiteXmlLinks,   kSiteXmlMimeType,
                                  kSiteXmlAllPages, kSiteXmlNoPages, kSiteXmlNoRules, kSiteXmlAscii,
                                  kSiteXmlMetaData};
    const uint32_t chosen = low | (static_cast<uint32_t>(high) << 8);
    uint32_t flags = 0;
    for (size_t i = 0; i < std::size(kBits); ++i)
        if ((chosen & (1u << i)) != 0)
            flags |= kBits[i];
    return flags;
}

// One input through the writer, the document written to path; returns the pages it holds.
inline int32_t FuzzSiteXml(const uint8_t* data, size_t size, const std::string& path)
{
    if (size < 2)
        return 0;
    const uint32_t flags = FlagsOf(data[0], data[1]);
    const std::vector<std::string> texts = SplitTexts(data, size, 2, 10);
    CRule& rule = EnterFuzzRule(texts[6], texts[7]);

    CWeb& web = GetWeb();
    web.SetCrawlScope(ScopeCheck);
    auto start = std::make_unique<CLink>(LinkNormal, "http://f.test/", nullptr);
    CPage* home = web.AddLink(start.get());
    web.AdoptStartLink(std::move(start));
    if (home != nullptr) {
        home->SetShortTitle(texts[0]);
        home->GetHeaders().mimeType = texts[3];
        home->GetMetaMap()[PooledString(texts[4])] = PooledString(texts[5]);
        CIssue issue;
        issue.rule = &rule;
        issue.details = {texts[8], texts[9]};
        home->GetIssues().push_back(issue);
        if (CPage* other = home->AddLink(std::make_unique<CLink>(LinkNormal, texts[2], home))) {
            other->SetShortTitle(texts[1]);
            other->GetIssues().push_back(issue);
        }
    }
    web.SetTreeRoot(std::make_unique<CTreeWebStruct>(web));
    CSiteMap::SetCurrentMap(CreateSiteMap(NewErrMapStyle()));

    int32_t pages = 0;
    try {
        CSiteMap::GetCurrentMap()->SaveXml(path, flags);
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        CXmlDoc doc;
        doc.LoadXML(text.str(), XmlSourceKind::Own);
        if ((flags & (kSiteXmlExport | kSiteXmlNoPages)) == 0) {
            CTreePageStruct* root = GetRootPageNode(web);
            size_t shown = root != nullptr ? 1 + CTreePageStruct::CountShownDescendants(*root) : 0;
            Require(doc.SelectNodes("//page").size() == shown);
        }
        pages = static_cast<int32_t>(doc.SelectNodes("//page").size());
    } catch (CError* e) {
        // The document must parse: only a write failure of the folder may end the run here.
        Require(dynamic_cast<CWriteError*>(e) != nullptr);
        DeleteError(e);
    }
    CSiteMap::SetCurrentMap(nullptr);
    web.Clear();
    GetRuleSet().Clear();
    return pages;
}

} // namespace site_xml_fuzz
