// The body of the markup stream fuzz target at the checker: any bytes go through the stream
// reader (MarkupStreamFuzz.h), then through the markup checker's handlers under a root whose rule
// base holds "W3cHtmlError", so arbitrary message texts reach the splitter and MessageToRule.
// The model must serialise to XML that parses again, and every rule made must have an id of
// "W3cHtml" and letters, digits and "-", at most 200 characters. Shared with the test that
// replays the seeds in the normal build.
#pragma once

#include <memory>
#include <string>

#include "MarkupStreamFuzz.h"
#include "checking/HtmlValidator.h"
#include "checking/Rule.h"
#include "checking/RuleSet.h"
#include "foundation/Error.h"
#include "foundation/XmlDoc.h"
#include "foundation/XmlNode.h"

namespace markup_fuzz {

inline bool IsMadeRuleId(const std::string& id)
{
    if (id.size() > kMaxMarkupRuleId || id.rfind("W3cHtml", 0) != 0)
        return false;
    for (char c : id)
        if (!IsRuleNamePart(c) && c != '-')
            return false;
    return true;
}

// Each variant of the replay: as a page with its own DTD, and as a page without one in each mode.
inline void FuzzMarkupChecker(const uint8_t* data, size_t size, bool standIn, SgmlParseMode mode)
{
    std::string_view input(reinterpret_cast<const char*>(data), size);
    CRuleSet& rules = GetRuleSet();
    rules.Clear();
    auto model = std::make_unique<CRule>("W3cHtmlError");
    model->kind = RuleKindParser;
    model->className = "W3C";
    auto reference = std::make_unique<CRuleCategoryRef>();
    reference->categoryId = "W3C-Markup";
    model->categoryRefs.push_back(std::move(reference));
    rules.GetRuleClass("W3C").GetCategory("W3C-Markup");
    rules.EnterRule(std::move(model));

    CValidator root;
    root.NewModel();
    root.OpenElement("doc", 1, 1, CTextAnalysis::kNotProse);
    {
        CHtmlValidator checker(root);
        CHtmlValidator::ReplayOptions options;
        options.standIn = standIn;
        options.mode = mode;
        options.doctypeName = "HTML";
        options.declarationEnd = {1, 15};
        options.shift = standIn ? SgmlColumnShift{1, 65, 50} : SgmlColumnShift{};
        options.lineCount = 1000;
        checker.Replay(input, options);
    }
    while (root.GetDepth() > 0)
        root.CloseElement();
    std::string text = Serialize(root.GetModel().Document());
    CXmlDoc again;
    try {
        again.LoadXMLUtf8(text, XmlSourceKind::Own);
    } catch (CError* error) {
        CErrorHolder held(error);
        Require(false);
    }
    for (const auto& [id, rule] : rules.GetRules())
        Require(IsMadeRuleId(id) || id == "W3cHtmlError");
    rules.Clear();
}

inline void FuzzMarkupStreamAndChecker(const uint8_t* data, size_t size)
{
    FuzzMarkupStream(data, size);
    FuzzMarkupChecker(data, size, false, SgmlParseMode::Sgml);
    FuzzMarkupChecker(data, size, true, SgmlParseMode::Sgml);
    FuzzMarkupChecker(data, size, true, SgmlParseMode::Xml);
}

} // namespace markup_fuzz
