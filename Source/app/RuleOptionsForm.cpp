// The rule options form applied to the settings document.
//
// The page shows every value as it stands in the document, but a box can only be ticked or clear
// and the guideline list names one category or all of them: a rule ignored for this check or by
// a meta tag (states 1, 3 and 4) shows clear, and two accessibility categories on show as "*".
// Applying controls the person left alone would rewrite those states, so each control counts
// only when it was changed. The page-weight field shows kilobytes of a limit held in bytes; an
// untouched field keeps the bytes exactly.
#include "app/RuleOptionsForm.h"

#include "checking/RuleXml.h"
#include "foundation/MessageTable.h"
#include "foundation/XmlDoc.h"
#include "foundation/XmlNode.h"
#include "platform/AsciiCase.h"

namespace {

constexpr uint32_t kIdsWholeNumberRange = 40990;

constexpr std::string_view kAccClass = "ACC";
constexpr std::string_view kGuidelineId = "select-AccGuideline";
constexpr std::string_view kPriorityId = "select-AccPriority";
constexpr std::string_view kPageWeightId = "text-ErrPageWeight";
constexpr std::string_view kAllGuidelines = "*";

constexpr int kStateOn = 0;
constexpr int kStateOff = 2;

// The control of that id when the person changed it; null otherwise.
const FormField* Changed(const FormValues& form, std::string_view id)
{
    const FormField* field = form.Find(id);
    return field != nullptr && field->changed ? field : nullptr;
}

// A changed box sets the state: ticked on, clear off.
void ApplyBox(XmlNode element, const FormValues& form, std::string_view name)
{
    if (const FormField* box = Changed(form, "check-" + std::string(name)))
        SetAttr(element, "state", box->value == "true" ? kStateOn : kStateOff);
}

// The guideline and the priority limit of the accessibility categories, when either list was
// changed: every category on for "*", else only the one named; the limit is the priority's text.
void ApplyGuideline(CXmlDoc& settings, const FormValues& form)
{
    const FormField* guideline = form.Find(kGuidelineId);
    const FormField* priority = form.Find(kPriorityId);
    if (guideline == nullptr || !(guideline->changed || (priority != nullptr && priority->changed)))
        return;
    for (XmlNode ruleClass : settings.SelectNodes("/prefs/classes/class")) {
        if (AttrText(ruleClass, "name") != kAccClass)
            continue;
        for (XmlNode category : ChildElements(ruleClass, "category")) {
            const bool on = guideline->value == kAllGuidelines || guideline->value == AttrText(category, "name");
            SetAttr(category, "state", on ? kStateOn : kStateOff);
            if (priority != nullptr)
                SetAttr(category, "maxpriority", priority->value);
        }
    }
}

void ApplyKeywords(CXmlDoc& settings, const FormValues& form)
{
    if (const FormField* seo = Changed(form, "text-SeoKeywords"))
        settings.SetNodeText("/prefs/classes/class[ @name='SEO' ]/keywords", seo->value);
    if (const FormField* errors = Changed(form, "text-ErrKeywords"))
        settings.SetNodeText("/prefs/rules/rule[ @ruleid='ErrKeyword' ]/keywords", errors->value);
}

void ApplyBoxes(CXmlDoc& settings, const FormValues& form)
{
    for (XmlNode ruleClass : settings.SelectNodes("/prefs/classes/class")) {
        ApplyBox(ruleClass, form, AttrText(ruleClass, "name"));
        for (XmlNode category : ChildElements(ruleClass, "category"))
            ApplyBox(category, form, AttrText(category, "name"));
    }
    for (XmlNode rule : settings.SelectNodes("/prefs/rules/rule"))
        ApplyBox(rule, form, AttrText(rule, "ruleid"));
}

} // namespace

std::optional<int> ParsePageWeightKilobytes(std::string_view text)
{
    text = TrimAsciiWhiteSpace(text);
    if (text.empty() || text.size() > 7)
        return std::nullopt;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value > kMaxPageWeightKilobytes)
        return std::nullopt;
    return value;
}

std::optional<FormRefusal> ApplyRuleOptionsForm(CXmlDoc& settings, const FormValues& form)
{
    // Every check first: nothing is applied unless every field passed.
    std::optional<int> pageWeight;
    if (const FormField* weight = Changed(form, kPageWeightId)) {
        pageWeight = ParsePageWeightKilobytes(weight->value);
        if (!pageWeight)
            return FormRefusal{std::string(kPageWeightId),
                               FormatStringTableText(kIdsWholeNumberRange, 0, kMaxPageWeightKilobytes)};
    }
    ApplyGuideline(settings, form);
    ApplyKeywords(settings, form);
    if (pageWeight)
        SetPageWeightMax(settings, static_cast<int64_t>(*pageWeight) * 1024);
    ApplyBoxes(settings, form);
    return std::nullopt;
}
