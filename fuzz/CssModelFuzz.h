// The body of the style-sheet checker's fuzz target, shared with the test that replays its
// seeds: any bytes through the checker's buffer check into a page model, which must come out
// closed, with issue positions from line and column 1, and serialise to XML that parses again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "checking/CssValidator.h"
#include "checking/Rule.h"
#include "checking/RuleSet.h"
#include "foundation/Error.h"
#include "foundation/XmlDoc.h"
#include "foundation/XmlNode.h"

namespace css_model_fuzz {

// Puts the rule of syntax errors into the process's rule base as the rule base ships it (a
// parser rule of class STD, category STD-Css, priority 4), so that errors become issues.
inline CRule& EnterErrorRule()
{
    if (CRule* rule = GetRuleSet().FindRule("W3cCssError"))
        return *rule;
    auto rule = std::make_unique<CRule>("W3cCssError");
    rule->kind = RuleKindParser;
    rule->className = "STD";
    rule->certainty = 60;
    auto reference = std::make_unique<CRuleCategoryRef>();
    reference->priority = 4;
    reference->categoryId = "STD-Css";
    rule->categoryRefs.push_back(std::move(reference));
    GetRuleSet().GetRuleClass("STD").GetCategory("STD-Css");
    return GetRuleSet().EnterRule(std::move(rule));
}

// The broken promise of a model made from the bytes, or "" when all held.
inline std::string CheckModel(std::string_view bytes)
{
    CValidator root;
    root.NewModel();
    root.OpenElement("doc", 1, 1, CTextAnalysis::kNotProse);
    {
        CCssValidator checker(root);
        checker.SetLineOffset(10);
        checker.CheckBuffer(bytes.data(), bytes.size(), "text/css");
    }
    if (root.GetDepth() != 1)
        return "the checker left elements open";
    for (const auto& [id, issue] : root.GetPendingIssues())
        for (const IssuePosition& position : issue.positions)
            if (position.line < 10 || position.column < 1)
                return "an issue position before the sheet";
    root.CloseElement();
    CXmlDoc again;
    try {
        again.LoadXML(Serialize(root.GetModel().DocumentElement()), XmlSourceKind::Outside);
    } catch (CError* e) {
        CErrorHolder held(e);
        return "the model does not parse again";
    }
    return "";
}

inline int FuzzCssModel(const uint8_t* data, size_t size)
{
    if (!CheckModel(std::string_view(reinterpret_cast<const char*>(data), size)).empty())
        std::abort();
    return 0;
}

} // namespace css_model_fuzz
