// The body of the markup stream fuzz target at the checker: any bytes go through the stream
// reader (MarkupStreamFuzz.h), then through the markup checker's handlers under a root whose rule
// base holds "W3cHtmlError", so arbitrary message texts reach the splitter and MessageToRule.
// The same bytes, read as a page, go through the HTML5 path: the tree builder and its stream
// writer (in this process here; the program runs them in its sandbox), the stream reader and the
// checker's handlers in HTML5 mode. The model must serialise to XML that parses again, and every
// rule made must have an id of "W3cHtml" and letters, digits and "-", at most 200 characters.
// Shared with the test that replays the seeds in the normal build.
#pragma once

#include <memory>
#include <string>

#include "Html5Tree.h"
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

// Each variant of the replay: as a page with its own DTD, as an XML page without one, and as the
// stream the HTML5 parser writes.
inline void FuzzMarkupChecker(std::string_view input, bool standIn, SgmlParseMode mode)
{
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

// The bytes as a page of the HTML5 path: valid UTF-8, as the checker sends it, each byte that
// is no part of one made U+FFFD. The stream must be whole, read back without damage.
inline std::string Html5Stream(std::string_view bytes)
{
    std::string page;
    for (size_t at = 0; at < bytes.size();) {
        uint32_t c = 0;
        size_t length = sgml_utf8::Decode(bytes, at, c);
        if (length == 0) {
            page += "\xEF\xBF\xBD";
            ++at;
        } else {
            page.append(bytes.substr(at, length));
            at += length;
        }
    }
    std::string stream;
    sgml_program::Html5TreeOutcome outcome = sgml_program::WriteHtml5Stream(page, kSgmlDefaultStreamCap, stream, nullptr);
    Require(outcome.result != sgml_program::Html5TreeResult::StreamCap);
    CheckingHandler handler;
    SgmlReplayResult result = ReplaySgmlStream(stream, handler);
    Require(result.complete && !result.damaged);
    return stream;
}

inline void FuzzMarkupStreamAndChecker(const uint8_t* data, size_t size)
{
    std::string_view input(reinterpret_cast<const char*>(data), size);
    FuzzMarkupStream(data, size);
    FuzzMarkupChecker(input, false, SgmlParseMode::Sgml);
    FuzzMarkupChecker(input, true, SgmlParseMode::Xml);
    FuzzMarkupChecker(Html5Stream(input), false, SgmlParseMode::Html5);
}

} // namespace markup_fuzz
