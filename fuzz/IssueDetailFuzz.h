// The body of the issue-detail fuzz target, shared with the replay test that runs its seeds in
// the normal build. The input is an item byte, then a detail text, a title, an href value and an
// attribute value separated by zero bytes; the detail is formatted over a small model holding the
// three values. The output, wrapped in an element, must parse whenever the detail does with each
// plain "{...}" standing for its text (empty or not) and each "{#...}" for an element; and unless
// the detail itself writes "href", every href of the output must be an http, https or in-page
// address.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "checking/Rule.h"
#include "checking/RuleQueries.h"
#include "checking/Validator.h"
#include "foundation/Error.h"
#include "foundation/XmlDoc.h"
#include "platform/AsciiCase.h"

namespace issue_detail_fuzz {

inline void Require(bool condition)
{
    if (!condition)
        std::abort();
}

inline bool Parses(const std::string& text)
{
    CXmlDoc doc;
    try {
        doc.LoadXMLUtf8(text, XmlSourceKind::Outside);
    } catch (CError* error) {
        CErrorHolder held(error);
        return false;
    }
    return true;
}

// The formatted detail with each expression replaced as its shape: the stand-in text for a
// value, an element for a link.
inline std::string Shape(const std::string& detail, std::string_view value)
{
    std::string out;
    size_t done = 0;
    for (size_t open = detail.find('{'); open != std::string::npos; open = detail.find('{', done)) {
        size_t close = detail.find('}', open + 1);
        if (close == std::string::npos)
            break;
        out.append(detail, done, open - done);
        if (open + 1 < close && detail[open + 1] == '#')
            out += "<a/>";
        else
            out += value;
        done = close + 1;
    }
    out.append(detail, done, std::string::npos);
    return out;
}

// Every href attribute of a tag. Values come escaped (quotes too), so a quote ends its value and
// "href=" inside a value is no attribute: only names met outside quoted values count.
inline bool HrefsAreSafe(std::string_view text)
{
    bool inTag = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (!inTag) {
            inTag = c == '<';
            continue;
        }
        if (c == '>') {
            inTag = false;
        } else if (c == '\'' || c == '"') {
            const size_t end = text.find(c, i + 1);
            if (end == std::string_view::npos)
                return true;
            i = end;
        } else if ((c == ' ' || c == '\t' || c == '\n') && text.substr(i + 1).starts_with("href=") && i + 6 < text.size() &&
                   (text[i + 6] == '\'' || text[i + 6] == '"')) {
            std::string_view value = text.substr(i + 7);
            if (!StartsWithNoCase(value, "http://") && !StartsWithNoCase(value, "https://") && !value.starts_with('#'))
                return false;
        }
    }
    return true;
}

inline int FuzzIssueDetail(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const int item = data[0] % 8;
    std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    std::string_view parts[4];
    for (size_t i = 0; i < 4; ++i) {
        size_t zero = i < 3 ? rest.find('\0') : std::string_view::npos;
        parts[i] = rest.substr(0, zero);
        rest = zero == std::string_view::npos ? std::string_view() : rest.substr(zero + 1);
    }
    static CRule s_rule("FuzzDetail");
    s_rule.detail = std::string(parts[0]);

    CValidator root;
    root.NewModel();
    root.OpenElement("doc", 1, 1, CTextAnalysis::kNotProse);
    root.SetAttribute("href", parts[2]);
    root.SetAttribute("x", parts[3]);
    root.OpenElement("title", 2, 1, CTextAnalysis::kInline);
    root.AppendText(parts[1]);
    root.CloseElement();
    root.CloseElement();

    CIssue issue;
    issue.rule = &s_rule;
    CValidator::FormatIssueDetail(issue, item, root);
    Require(issue.details.size() == 1);
    const std::string& out = issue.details[0];
    const std::string format = s_rule.FormatDetail(item);
    const std::string shape = Shape(format, "");
    // A value is escaped text, empty or not: the output must parse when the detail does with
    // either in each value's place (text around a value may not join into one character).
    if (Parses("<x>" + shape + "</x>") && Parses("<x>" + Shape(format, "v") + "</x>"))
        Require(Parses("<x>" + out + "</x>"));
    if (LowerAsciiCopy(shape).find("href") == std::string::npos)
        Require(HrefsAreSafe(out));
    // Every input brings new expressions: the cache would only grow.
    ClearRuleQueries();
    return 0;
}

} // namespace issue_detail_fuzz
