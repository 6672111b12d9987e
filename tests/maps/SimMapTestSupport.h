// The tower maps under test: the map fixture with tower maps in a pinned font and a small page
// template, rules of a priority, and the page facts the save tests read.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "SiteMapTestSupport.h"
#include "checking/Rule.h"
#include "checking/RuleSet.h"
#include "maps/SimMap.h"
#include "maps/SimMapStyle.h"

namespace map_test {

inline constexpr std::string_view kSimTestTemplate = "<html><body>\n<!--WENDLESCOPE MAP-->\n</body></html>\n";

// 0xFFRRGGBB of a COLORREF 0x00BBGGRR.
inline uint32_t Argb(uint32_t colorref)
{
    return 0xFF000000u | ((colorref & 0xFF) << 16) | (colorref & 0xFF00) | ((colorref >> 16) & 0xFF);
}

class SimMapTest : public MapTest {
protected:
    // A tower map of the check (kind by Style) in DejaVu Sans 8 with the test template.
    template <class Style = CSimMapStyle> std::unique_ptr<CSiteMap> NewSimMap()
    {
        auto style = std::make_unique<Style>(GetGlobalPrefs());
        style->SetFontName("DejaVu Sans");
        style->SetFontPointSize(8);
        style->SetTemplatePath(TemplatePath());
        return CreateSiteMap(std::move(style));
    }

    std::string TemplatePath()
    {
        if (m_template.empty())
            m_template = m_dir.Write("tpl/Test.htm", kSimTestTemplate);
        return m_template;
    }

    // A rule of the rule base whose issues have priority.
    CRule* PriorityRule(const std::string& id, int16_t priority)
    {
        EnterRule(id);
        CRule* rule = GetRuleSet().FindRule(id);
        auto reference = std::make_unique<CRuleCategoryRef>();
        reference->priority = priority;
        rule->categoryRefs.push_back(std::move(reference));
        return rule;
    }

private:
    std::string m_template;
};

} // namespace map_test
