// The detail text of an issue: the rule's detail for a range item with its "{expression}" parts
// replaced by values from the page model. Values are escaped and never scanned again; a link is
// made only to a page of the check or to an absolute http or https address.
#include <string>

#include "checking/Rule.h"
#include "checking/RuleQueries.h"
#include "checking/Validator.h"
#include "crawl/Page.h"
#include "crawl/Web.h"
#include "foundation/Escape.h"
#include "platform/AsciiCase.h"

namespace {

// A value that may stand in an href: an absolute web address, written from its first byte.
bool IsWebAddress(std::string_view value)
{
    return StartsWithNoCase(value, "http://") || StartsWithNoCase(value, "https://");
}

// The replacement of a "{#expression}" whose value is value.
std::string LinkText(const std::string& value)
{
    std::string escaped = XmlEscape(value);
    // Looked up in the address index only: no request is ever sent for a detail text.
    CWeb* web = FindWeb();
    if (CPage* page = web != nullptr ? web->FindPageOfUrl(value) : nullptr) {
        return "<a href='#' onkeypress='this.click()' onclick='viewSource( " + std::to_string(page->GetPageId()) +
               ", 0, 0 )' class='viewsource'>" + escaped + "</a><span class='accessible'>,</span>";
    }
    if (IsWebAddress(value))
        return "<a href='" + escaped + "'>" + escaped + "</a>";
    return escaped;
}

} // namespace

void CValidator::FormatIssueDetail(CIssue& issue, int item, const CValidator& context)
{
    const auto* rule = dynamic_cast<const CRule*>(issue.rule);
    if (rule == nullptr)
        return;
    const std::string text = rule->FormatDetail(item);
    const XmlNode document = context.GetModel().Document();
    std::string out;
    out.reserve(text.size());
    size_t done = 0;
    while (done < text.size()) {
        size_t open = text.find('{', done);
        size_t close = open == std::string::npos ? std::string::npos : text.find('}', open + 1);
        if (close == std::string::npos)
            break;
        out.append(text, done, open - done);
        std::string_view expression(text.data() + open + 1, close - open - 1);
        bool link = !expression.empty() && expression.front() == '#';
        if (link)
            expression.remove_prefix(1);
        std::string value = GetRuleQuery(expression).EvalString(document, rule->ruleId, context.CurrentModelNames());
        out += link ? LinkText(value) : XmlEscape(value);
        done = close + 1;
    }
    out.append(text, done, std::string::npos);
    issue.details.push_back(std::move(out));
}
