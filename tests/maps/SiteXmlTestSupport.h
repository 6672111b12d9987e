// The site XML under test: the small model M that the golden files describe, and reading back
// what the writer wrote.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "SiteMapTestSupport.h"
#include "checking/Rule.h"
#include "foundation/XmlDoc.h"
#include "maps/SiteXml.h"

namespace sitexml_test {

// The golden files' folder.
std::string GoldenPath(const std::string& name);

// The document text parsed as the program loads a site XML; fails the test (and gives an empty
// document) when it does not parse.
CXmlDoc ParseSiteXml(const std::string& text);
// The number of nodes the XPath selects.
size_t CountNodes(const CXmlDoc& doc, const std::string& xpath);
// The value of the first node the XPath selects ("" when none).
std::string ValueOf(const CXmlDoc& doc, const std::string& xpath);
// Every element with its attributes and every text, one line each, in document order: what a
// template can read of the document.
std::vector<std::string> Flatten(const CXmlDoc& doc);

class SiteXmlTest : public map_test::MapTest {
protected:
    void SetUp() override;

    // The model M: classes ACC (on; ACC-A with limit 6, ACC-B off) and SEO (off); rules R1 to
    // R4; one statistics record; one benchmark record; pages 1 to 6 (see the test file).
    void BuildModel();
    // A rule of class className with one reference per category id (priority 2 for the first,
    // 3 for the others).
    CRule& AddRule(const std::string& id, const std::string& className, const std::vector<std::string>& categories,
                   uint32_t pageCount);
    // A statistics record read as the rule base reads one.
    static void AddStatsRecord(const std::string& name);

    // SaveXml of the current map into the test folder; the file's text.
    std::string Save(uint32_t flags, const std::string& name = "site.xml");
    std::string PathOf(const std::string& name) const { return (m_dir.Path() / name).string(); }

    CSiteMap* m_map = nullptr;
    CPage* m_home = nullptr;
    CPage* m_child = nullptr;
    CPage* m_missing = nullptr;
    CPage* m_outside = nullptr;
    CPage* m_under = nullptr;
    CPage* m_hidden = nullptr;
    // The rule of an issue that is no rule of the rule base.
    std::unique_ptr<CRule> m_strayRule;
};

} // namespace sitexml_test
