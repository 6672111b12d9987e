// The rules of parser messages: "W3cHtml" + the message number + its quoted arguments, and of
// HTML5 parse errors: "W3cHtml5-" + the error's kind; found in the rule base or made after the
// rule "W3cHtmlError".
#include <cstdio>
#include <map>
#include <memory>

#include "checking/HtmlValidator.h"
#include "checking/Rule.h"
#include "checking/RuleSet.h"

namespace {

constexpr std::string_view kModelRule = "W3cHtmlError";

bool IsAsciiDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsAsciiAlnum(char c)
{
    return IsAsciiDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Rules made while the rule base has no "W3cHtmlError": not entered there (their class is
// unknown, so they never raise an issue), but kept for the process like entered ones, so that
// a pointer to one stays good.
std::map<std::string, std::unique_ptr<CRule>, std::less<>>& LooseRules()
{
    static std::map<std::string, std::unique_ptr<CRule>, std::less<>> s_rules;
    return s_rules;
}

CRule* FindLooseRule(std::string_view id)
{
    auto found = LooseRules().find(id);
    return found != LooseRules().end() ? found->second.get() : nullptr;
}

CRule* KeepLooseRule(std::unique_ptr<CRule> rule)
{
    std::string id = rule->ruleId;
    return LooseRules().emplace(std::move(id), std::move(rule)).first->second.get();
}

// The first non-blank character upper-cased, a final "." added.
std::string TidyText(std::string_view text)
{
    std::string tidy(text);
    size_t first = tidy.find_first_not_of(" \t");
    if (first != std::string::npos && tidy[first] >= 'a' && tidy[first] <= 'z')
        tidy[first] = static_cast<char>(tidy[first] - 'a' + 'A');
    if (!tidy.ends_with('.'))
        tidy += '.';
    return tidy;
}

} // namespace

CRule* CHtmlValidator::MessageToRule(std::string_view number, std::string_view text, bool entity)
{
    std::string id = "W3cHtml";
    if (!number.empty()) {
        id += number;
    } else {
        for (char c : text)
            if (IsAsciiAlnum(c))
                id += c;
    }
    CRuleSet& rules = GetRuleSet();
    const CRule* base = rules.FindRule(id + "-BaseRule");
    if (!entity) {
        // Quoted arguments name the rule: "-" then their letters and digits, other characters
        // as two hex digits; outside quotes only digits count.
        bool quoted = false;
        for (char c : text) {
            auto byte = static_cast<unsigned char>(c);
            if (byte >= 0x80)
                continue;
            if (c == '"') {
                quoted = !quoted;
                if (quoted)
                    id += '-';
            } else if (quoted && !IsAsciiAlnum(c)) {
                char hex[3];
                std::snprintf(hex, sizeof hex, "%2.2x", byte);
                id += hex;
            } else if (quoted || IsAsciiDigit(c)) {
                id += c;
            }
            if (id.size() >= kMaxMarkupRuleId)
                break;
        }
    }
    if (id.size() > kMaxMarkupRuleId)
        id.resize(kMaxMarkupRuleId);
    return MakeMarkupRule(std::move(id), TidyText(text), base);
}

CRule* CHtmlValidator::Html5ErrorToRule(Html5ErrorKind kind)
{
    if (kind == Html5ErrorKind::NoDtd)
        return MessageToRule("188", kNoDtdMessage, true);
    std::string_view name = Html5ErrorName(kind);
    // "DuplicateAttribute" reads "duplicate attribute".
    std::string words;
    for (char c : name) {
        if (c >= 'A' && c <= 'Z') {
            if (!words.empty())
                words += ' ';
            c = static_cast<char>(c - 'A' + 'a');
        }
        words += c;
    }
    return MakeMarkupRule("W3cHtml5-" + std::string(name), TidyText("HTML parse error: " + words), nullptr);
}

CRule* CHtmlValidator::MakeMarkupRule(std::string id, std::string_view description, const CRule* base)
{
    CRuleSet& rules = GetRuleSet();
    if (CRule* found = rules.FindRule(id))
        return found;
    if (CRule* found = FindLooseRule(id))
        return found;
    CRule* model = rules.FindRule(kModelRule);
    if (m_newRules >= kMaxNewMarkupRules) {
        if (model != nullptr)
            return model;
        if (CRule* loose = FindLooseRule(kModelRule))
            return loose;
        auto standIn = std::make_unique<CRule>(std::string(kModelRule));
        standIn->kind = RuleKindParser;
        return KeepLooseRule(std::move(standIn));
    }
    ++m_newRules;
    auto rule = std::make_unique<CRule>(id);
    rule->kind = RuleKindParser;
    rule->description = description;
    if (base != nullptr)
        rule->help = base->help;
    if (model == nullptr)
        return KeepLooseRule(std::move(rule));
    rule->className = model->className;
    rule->certainty = model->certainty;
    if (!model->categoryRefs.empty()) {
        const CRuleCategoryRef& first = *model->categoryRefs.front();
        auto reference = std::make_unique<CRuleCategoryRef>();
        reference->priority = first.priority;
        reference->categoryId = first.categoryId;
        reference->reference = first.reference;
        reference->categoryName = first.categoryName;
        reference->bookmark = first.bookmark;
        reference->version = first.version;
        rule->categoryRefs.push_back(std::move(reference));
    }
    return &rules.EnterRule(std::move(rule));
}
