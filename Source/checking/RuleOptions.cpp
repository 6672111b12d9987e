// The rule options document (classes, categories, listed rules, the keyword lists and the
// page-weight limit), and the class and category states kept in the settings.
//
// The document may come back from outside (an imported ".qset"): names from it are looked up in
// the rule set's maps, never written into an XPath, and every value is converted with bounds.
#include <algorithm>
#include <limits>
#include <unordered_map>

#include "checking/RuleSet.h"
#include "checking/RuleXml.h"
#include "crawl/Web.h"
#include "foundation/Escape.h"
#include "foundation/Prefs.h"
#include "foundation/PrefsKey.h"
#include "foundation/XmlDoc.h"
#include "foundation/XmlXPath.h"
#include "platform/AsciiCase.h"

namespace {

constexpr std::string_view kSeoClass = "SEO";
// These two rules always appear in the options document, because they carry the error keyword list
// and the page-weight limit.
constexpr std::string_view kKeywordRule = "ErrKeyword";
constexpr std::string_view kPageWeightRule = "ErrPageWeight";

// Joins with CRLF and leaves no trailing line break; an empty list gives "".
std::string JoinLines(const std::vector<std::string>& items)
{
    std::string text;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i != 0)
            text += "\r\n";
        text += items[i];
    }
    return text;
}

// A state text as a number: not a number counts 0, outside 0-5 becomes 2.
int16_t StateNumber(std::string_view text)
{
    // For example, "3" stays 3, "7" and "-1" become 2 (off), and "x" becomes 0 (on).
    int64_t value = ParseXmlInt64(text);
    return value < 0 || value > 5 ? kRuleStateOff : static_cast<int16_t>(value);
}

// Whether the text starts as a decimal integer does (blanks, a sign, a digit).
bool IsIntegerText(std::string_view text)
{
    // " -4" and "+0x" pass; "-", "" and "abc" do not.
    while (!text.empty() && IsAsciiWhiteSpace(text.front()))
        text.remove_prefix(1);
    if (!text.empty() && (text.front() == '+' || text.front() == '-'))
        text.remove_prefix(1);
    return !text.empty() && text.front() >= '0' && text.front() <= '9';
}

// The lines of a keywords text: split at runs of CR and LF, trimmed, empty ones left out; a
// line that comes again moves to where it comes last (an equal entry is removed before the add).
std::vector<std::string> KeywordLines(std::string_view text)
{
    // The pieces are views into text, and the lines copy them. For example, "a\r\nb\n\na" gives
    // the pieces a, b, a; the last position of a is 2, so the result is b, a.
    std::vector<std::string_view> pieces;
    std::unordered_map<std::string_view, size_t> last;
    size_t start = 0;
    // The <= lets the text after the last line break form a piece; when no break is found, end is
    // the text's size and start goes past it.
    while (start <= text.size()) {
        size_t end = std::min(text.find_first_of("\r\n", start), text.size());
        std::string_view piece = TrimAsciiWhiteSpace(text.substr(start, end - start));
        if (!piece.empty()) {
            last[piece] = pieces.size();
            pieces.push_back(piece);
        }
        start = end + 1;
    }
    std::vector<std::string> lines;
    for (size_t i = 0; i < pieces.size(); ++i)
        if (last[pieces[i]] == i)
            lines.emplace_back(pieces[i]);
    return lines;
}

// False when there is no site or it has no check settings.
bool InCheckList(std::string_view id)
{
    CWeb* web = FindWeb();
    CPrefs* check = web != nullptr ? web->GetCheckSettings() : nullptr;
    return check != nullptr && check->ignoredRuleList.Find(id) >= 0;
}

} // namespace

// Names are XML-escaped inside single-quoted attributes, and classes, categories and rules come in
// map order.
std::string CRuleSet::GetPrefsXml() const
{
    CPrefs& prefs = GetGlobalPrefs();
    std::string xml = "<prefs><classes>";
    for (const auto& [name, ruleClass] : m_classes) {
        xml += "<class name='" + XmlEscape(name) + "' state='" + std::to_string(ruleClass->state) + "' >";
        if (name == kSeoClass)
            xml += "<keywords>" + XmlEscape(JoinLines(prefs.seoKeywordList.GetItems())) + "</keywords>";
        for (const auto& [id, category] : ruleClass->categories)
            xml += "<category name='" + XmlEscape(id) + "' state='" + std::to_string(category->state) +
                   "' maxpriority='" + std::to_string(category->priorityLimit) + "' />";
        xml += "</class>";
    }
    xml += "</classes><rules>";
    for (const auto& [id, rule] : m_rules) {
        int stored = rule->GetStoredIgnoreState();
        // A rule is listed when it is one of the two special rules, has a stored ignore state, or
        // is named in either list; the state written is the effective one, which may be 3 or 4.
        bool listed = id == kKeywordRule || id == kPageWeightRule || stored == kRuleIgnoredForCheck ||
                      stored == kRuleIgnoredAlways || prefs.ignoredRuleList.Find(id) >= 0 || InCheckList(id);
        if (!listed)
            continue;
        xml += "<rule ruleid='" + XmlEscape(id) + "' state='" + std::to_string(rule->GetIgnoreState()) + "' >";
        if (id == kKeywordRule)
            xml += "<keywords>" + XmlEscape(JoinLines(prefs.errorKeywordList.GetItems())) + "</keywords>";
        else if (id == kPageWeightRule)
            xml += "<max>" + std::to_string(prefs.maxPageWeight.Get()) + "</max>";
        xml += "</rule>";
    }
    xml += "</rules></prefs>";
    return xml;
}

// Names from the document that are not in the rule set are skipped. Rule states go through
// SetIgnoreState, so 0 and 2 also change the ignore lists and 3 and 4 set the meta flags.
void CRuleSet::SetPrefsXml(const CXmlDoc& doc)
{
    for (XmlNode classElement : doc.SelectNodes("/prefs/classes/class")) {
        CRuleClass* ruleClass = FindRuleClass(AttrText(classElement, "name"));
        if (ruleClass == nullptr)
            continue;
        ruleClass->state = StateNumber(AttrText(classElement, "state"));
        for (XmlNode child : ChildElements(classElement, "category")) {
            CRuleCategory* category = ruleClass->FindCategory(AttrText(child, "name"));
            if (category == nullptr)
                continue;
            category->state = StateNumber(AttrText(child, "state"));
            // Limits run from 1 to 6; a text that is no number leaves the limit as it is.
            std::string limit = AttrText(child, "maxpriority");
            // For example, "9" becomes 6, "0" becomes 1, and "" leaves the limit unchanged.
            if (IsIntegerText(limit))
                category->priorityLimit = static_cast<int16_t>(std::clamp<int64_t>(ParseXmlInt64(limit), 1, 6));
        }
    }
    for (XmlNode ruleElement : doc.SelectNodes("/prefs/rules/rule"))
        if (CRule* rule = FindRule(AttrText(ruleElement, "ruleid")))
            rule->SetIgnoreState(StateNumber(AttrText(ruleElement, "state")));

    CPrefs& prefs = GetGlobalPrefs();
    XmlNode root = doc.Document();
    // The XPaths are fixed text; the keyword lists are replaced by what the document holds at
    // those paths.
    prefs.seoKeywordList.SetItems(KeywordLines(GetNodeText("/prefs/classes/class[ @name='SEO' ]/keywords", root)));
    prefs.errorKeywordList.SetItems(
        KeywordLines(GetNodeText("/prefs/rules/rule[ @ruleid='ErrKeyword' ]/keywords", root)));
    // The value is clamped to the int32_t range before it is stored.
    int64_t max = GetNodeInt("/prefs/rules/rule[ @ruleid='ErrPageWeight' ]/max", root);
    prefs.maxPageWeight = static_cast<int32_t>(
        std::clamp<int64_t>(max, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

void CRuleSet::LoadClassStates()
{
    TakeClassStates(nullptr);
}

// With no earlier set, a name in the program's ignore list starts off, any other name starts on,
// and the limit comes from the settings. With an earlier set, states are copied by name, and only
// new classes and categories fall back to the settings.
void CRuleSet::TakeClassStates(const CRuleSet* from)
{
    CPrefs& prefs = GetGlobalPrefs();
    auto listed = [&prefs](std::string_view name) { return prefs.ignoredRuleList.Find(name) >= 0; };
    CPrefsKeyScope scope = OpenPrefsKey(prefs.GetSiteSuffix(), SettingsAccess::Read);
    for (const auto& [name, ruleClass] : m_classes) {
        const CRuleClass* earlier = from != nullptr ? from->FindRuleClass(name) : nullptr;
        ruleClass->state = earlier != nullptr ? earlier->state : listed(name) ? kRuleStateOff : kRuleStateOn;
        for (const auto& [id, category] : ruleClass->categories) {
            const CRuleCategory* before = earlier != nullptr ? earlier->FindCategory(id) : nullptr;
            if (before != nullptr) {
                category->state = before->state;
                category->priorityLimit = before->priorityLimit;
            } else {
                category->state = listed(id) ? kRuleStateOff : kRuleStateOn;
                category->priorityLimit = static_cast<int16_t>(prefs.GetRulePriority(id));
            }
        }
    }
    scope.Close();
}

// Class names, category ids and rule ids all share the one ignore list. Each name is removed
// first, so it appears at most once, and any state other than on (not just off) puts it back.
void CRuleSet::SaveClassStates() const
{
    CPrefs& prefs = GetGlobalPrefs();
    auto keep = [&prefs](std::string_view name, int16_t state) {
        prefs.ignoredRuleList.Remove(name);
        if (state != kRuleStateOn)
            prefs.ignoredRuleList.Add(name);
    };
    CPrefsKeyScope scope = OpenPrefsKey(prefs.GetSiteSuffix(), SettingsAccess::Write);
    for (const auto& [name, ruleClass] : m_classes) {
        keep(name, ruleClass->state);
        for (const auto& [id, category] : ruleClass->categories) {
            keep(id, category->state);
            // The limit is stored as unsigned; it runs from 1 to 6 when it comes from SetPrefsXml.
            prefs.SetRulePriority(id, static_cast<uint16_t>(category->priorityLimit));
        }
    }
    scope.Close();
}
