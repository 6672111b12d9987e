// Loading the rule base: start-up, the packed rule file, the rule documents of the rules folder,
// the readers of rule documents, and the safe reload.
#include <algorithm>
#include <filesystem>
#include <limits>
#include <map>
#include <optional>
#include <utility>

#include "checking/RuleFile.h"
#include "checking/RuleSet.h"
#include "checking/RuleXml.h"
#include "crawl/Web.h"
#include "foundation/DebugLog.h"
#include "foundation/Error.h"
#include "foundation/Prefs.h"
#include "foundation/RunState.h"
#include "foundation/XmlDoc.h"
#include "foundation/XmlXPath.h"
#include "platform/AsciiCase.h"

namespace {

constexpr unsigned kIconError = 0x10;
constexpr std::string_view kRuleDocumentSuffix = ".rules.xml";

// Empty unless SetRuleReaderProbe sets it; once set, it is called before each element that a
// reader handles.
RuleReaderProbe g_readerProbe;

void Probe(std::string_view reader, size_t element)
{
    if (g_readerProbe)
        g_readerProbe(reader, element);
}

// "Failed to load the rule file %1." with the path.
void ReportRuleFileFailure(const std::string& path, int line)
{
    // The line is the caller's __LINE__, so the report shows which step failed.
    CError error(0xE0020, 0, QV_SOURCE_FILE, line);
    error.ReportError(kIconError, {path});
}

// An integer attribute (leading blanks, a sign, digits; 0 without digits), held within T.
template <typename T> T IntAttr(XmlNode element, std::string_view name)
{
    // For example, priority="70000" becomes 32767 in an int16_t, "-5" stays -5, and text without
    // digits gives 0.
    int64_t value = ParseXmlInt64(AttrText(element, name));
    return static_cast<T>(std::clamp<int64_t>(value, std::numeric_limits<T>::min(), std::numeric_limits<T>::max()));
}

uint16_t RangeOf(std::string_view text)
{
    if (text == "wsx-key-phrase")
        return RangeKeyPhrases;
    if (text == "location-count")
        return RangeLocationCount;
    if (text == "wsx-err-phrase")
        return RangeErrorPhrases;
    return RangeNone;
}

uint16_t WantOf(std::string_view text)
{
    if (text == "allPages")
        return WantAllPages;
    if (text == "anyPages")
        return WantAnyPages;
    if (text == "targetPage")
        return WantTargetPage;
    return WantPage;
}

// What a document says of a category: its name and class, taken from the first category
// element of each id.
struct CategoryInfo {
    std::string name;
    std::string className;
};
using CategoryTable = std::map<std::string, CategoryInfo, std::less<>>;

// When several category elements share an id, only the first counts.
CategoryTable ReadCategoryTable(const CXmlDoc& doc)
{
    CategoryTable table;
    for (XmlNode element : doc.SelectNodes("//rules/category")) {
        std::string id = AttrText(element, "categoryid");
        if (table.find(id) == table.end())
            table.emplace(std::move(id), CategoryInfo{ChildText(element, "name"), AttrText(element, "class")});
    }
    return table;
}

// The rule documents directly in the folder (regular files whose name ends in ".rules.xml" in
// any case), in byte order of their names.
std::vector<std::string> ListRuleDocuments(const std::string& folder)
{
    std::vector<std::pair<std::string, std::string>> found;
    std::error_code ec;
    // An error from the constructor or from increment ends the loop; the entries found so far are
    // kept.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        // A separate error code, so a failed type check skips only that entry and the listing goes
        // on.
        std::error_code typeError;
        if (EndsWithNoCase(name, kRuleDocumentSuffix) && it->is_regular_file(typeError))
            found.emplace_back(std::move(name), it->path().string());
    }
    // A missing folder is not logged; any other listing error is.
    if (ec && ec != std::errc::no_such_file_or_directory)
        LogPrintf(LOG_ERRORS, "CRuleSet::Init: the folder %s cannot be listed: %s\n", folder.c_str(),
                  ec.message().c_str());
    // The pairs sort by name first, byte by byte, so "B.rules.xml" comes before "a.rules.xml".
    std::sort(found.begin(), found.end());
    std::vector<std::string> paths;
    for (auto& [name, path] : found)
        paths.push_back(std::move(path));
    return paths;
}

// One reader's pass over the elements the XPath selects. A CError on the way ends the pass and
// reports the file as not loaded; what was read before it stays.
template <typename ReadOne>
void ReadEach(const CXmlDoc& doc, std::string_view xpath, std::string_view reader, const std::string& path,
              ReadOne readOne)
{
    // CError is thrown as a pointer; CErrorHolder takes ownership so it is freed. The probe counts
    // elements from 1.
    try {
        size_t number = 0;
        for (XmlNode element : doc.SelectNodes(xpath)) {
            Probe(reader, ++number);
            readOne(element);
        }
    } catch (CError* e) {
        CErrorHolder held(e);
        ReportRuleFileFailure(path, __LINE__);
    }
}

} // namespace

void SetRuleReaderProbe(RuleReaderProbe probe)
{
    g_readerProbe = std::move(probe);
}

// The rule file has to come first: a successful LoadRuleFile calls Clear, which would drop rules
// already read from the folder's documents.
void CRuleSet::Init()
{
    LoadCurrentRuleSet();
    ReadRuleDocuments();
    BuildClassTemplate();
    LoadClassStates();
    LogSharedNames();
}

// rulesLocation 2 picks the data folder's rule file and any other value the program's; after a
// successful load it becomes 1. A failure is reported to the user and the set is left as it was.
bool CRuleSet::LoadCurrentRuleSet()
{
    CPrefs& prefs = GetGlobalPrefs();
    std::string path = prefs.rulesLocation == 2 ? prefs.dataRuleFile : prefs.ruleFile;
    // An empty current version means any version in the file is accepted.
    if (LoadRuleFile(path, std::string())) {
        prefs.rulesLocation = 1;
        return true;
    }
    ReportRuleFileFailure(path, __LINE__);
    return false;
}

void CRuleSet::ReadRuleDocuments()
{
    for (const std::string& path : ListRuleDocuments(GetGlobalPrefs().rulesFolder)) {
        CXmlDoc doc;
        doc.Load(path, XmlSourceKind::Own);
        ReadRules(doc, path);
        ReadParseLinks(doc, path);
        ReadStatsRules(doc, path);
    }
}

// Nothing is cleared until the file has inflated, parsed and passed the version check, so a
// failing file leaves the loaded rules untouched.
bool CRuleSet::LoadRuleFile(const std::string& path, const std::string& currentVersion)
{
    std::string text;
    if (RuleFileError error = ReadRuleFileText(path, text); error != RuleFileError::None) {
        std::string_view why = DescribeRuleFileError(error);
        LogPrintf(LOG_ERRORS, "CRuleSet::LoadRuleFile: %s %.*s\n", path.c_str(), static_cast<int>(why.size()),
                  why.data());
        return false;
    }
    // Packed documents carry no document type: their text is parsed with the limits on.
    CXmlDoc doc;
    try {
        doc.LoadXMLUtf8(text, XmlSourceKind::Outside);
    } catch (CError* e) {
        CErrorHolder held(e);
        LogPrintf(LOG_ERRORS, "CRuleSet::LoadRuleFile: %s does not parse\n", path.c_str());
        return false;
    }
    // Frees the inflated text, which can be up to 64 MiB, before the readers run.
    text.clear();
    text.shrink_to_fit();
    std::string version = GetNodeText("/ruleset/@version", doc.Document());
    // Versions compare as strings, byte by byte: with a current version of "2.5", a file holding
    // "2.10" is refused, because '1' sorts before '5'.
    if (!currentVersion.empty() && !(currentVersion < version)) {
        LogPrintf(LOG_ERRORS, "CRuleSet::LoadRuleFile: %s holds version %s, not newer than %s\n", path.c_str(),
                  version.c_str(), currentVersion.c_str());
        return false;
    }
    Clear();
    ReadRules(doc, path);
    ReadParseLinks(doc, path);
    ReadStatsRules(doc, path);
    m_version = std::move(version);
    return true;
}

void CRuleSet::ReadRules(const CXmlDoc& doc, const std::string& path)
{
    // Category ids are looked up in this table, never written into an XPath.
    std::optional<CategoryTable> categories;
    // Only enabled="false" exactly drops a rule; "FALSE" is still read. The category table is
    // built at the first rule, and only once for each document.
    ReadEach(doc, "//rules/rule[not(@enabled) or @enabled!='false']", "rules", path, [&](XmlNode element) {
        if (!categories)
            categories = ReadCategoryTable(doc);
        auto rule = std::make_unique<CRule>(AttrText(element, "ruleid"));
        rule->range = RangeOf(AttrText(element, "range"));
        // Any other type gives a predicate rule; a predicate of type "derived" can still change
        // this below.
        rule->kind = AttrText(element, "type") == "ruleParser" ? RuleKindParser : RuleKindPredicate;
        // A missing or non-numeric certainty gives 0, not the default of 100.
        rule->certainty = IntAttr<int16_t>(element, "certainty");
        rule->owner = AttrText(element, "owner") == "referrer" ? OwnerReferrer : OwnerPage;
        rule->ignoreLimits = AttrText(element, "ignorelimits") == "true";
        bool seenPredicate = false;
        bool seenDesc = false;
        bool seenHelp = false;
        bool seenDetail = false;
        for (XmlNode child = FirstChild(element); child; child = NextSibling(child)) {
            if (Type(child) != XmlNodeType::Element)
                continue;
            std::string name = Name(child);
            // Each usedby adds one reference and overwrites className, so the class of the last
            // reference wins. An unknown category id clears it, which puts that category in the
            // class named "".
            if (name == "usedby") {
                auto ref = std::make_unique<CRuleCategoryRef>();
                ref->categoryId = AttrText(child, "category");
                XmlNode reference = FirstChildElement(child, "reference");
                ref->reference = ElementText(reference);
                ref->bookmark = reference ? AttrText(reference, "bookmark") : std::string();
                ref->priority = IntAttr<int16_t>(child, "priority");
                ref->version = AttrText(child, "version");
                auto info = categories->find(ref->categoryId);
                if (info != categories->end()) {
                    ref->categoryName = info->second.name;
                    rule->className = info->second.className;
                } else {
                    rule->className.clear();
                }
                // Makes the category in the rule's class when it is absent, so it has a state and
                // a priority limit before the class states are loaded.
                GetRuleClass(rule->className).GetCategory(ref->categoryId);
                rule->categoryRefs.push_back(std::move(ref));
            } else if (name == "predicate" && !std::exchange(seenPredicate, true)) {
                rule->predicate = ElementText(child);
                // "derived" overrides the kind even for a rule of type "ruleParser".
                if (AttrText(child, "type") == "derived")
                    rule->kind = RuleKindDerived;
                rule->want = WantOf(AttrText(child, "want"));
                rule->targetUrl = AttrText(child, "targeturl");
            } else if (name == "desc" && !std::exchange(seenDesc, true)) {
                rule->description = ElementText(child);
            } else if (name == "help" && !std::exchange(seenHelp, true)) {
                rule->help = ElementText(child);
            } else if (name == "detail" && !std::exchange(seenDetail, true)) {
                rule->detail = ElementText(child);
            }
        }
        // A rule that no category uses is dropped.
        if (!rule->categoryRefs.empty())
            PutRule(std::move(rule));
    });
}

// Records are appended with no check for duplicates, so each document read adds its own.
void CRuleSet::ReadParseLinks(const CXmlDoc& doc, const std::string& path)
{
    ReadEach(doc, "//rules/parselink", "parselinks", path, [this](XmlNode element) {
        ParseLinkRecord record;
        // The link type is clamped to the int32_t range.
        record.linkType = IntAttr<int32_t>(element, "link-type");
        record.parseInline = AttrText(element, "parse-inline") == "true";
        record.expectedMimeType = AttrText(element, "expected-mime-type");
        record.nodePath = ChildText(element, "node-path");
        record.valueExpr = ChildText(element, "value-expr");
        m_parseLinks.push_back(std::move(record));
    });
}

void CRuleSet::ReadStatsRules(const CXmlDoc& doc, const std::string& path)
{
    ReadEach(doc, "//rules/statsrule", "statsrules", path, [this](XmlNode element) {
        StatsRecord record;
        record.name = AttrText(element, "ruleid");
        record.nodePath = ChildText(element, "node-path");
        record.valueExpr = ChildText(element, "value-expr");
        m_statsRules.push_back(std::move(record));
    });
}

// Refuses unless the run state is idle. A complete new set is built aside, and the running set
// changes only once that set has loaded.
bool CRuleSet::Reload()
{
    if (int state = GetRunState(); state != kRunIdle) {
        LogPrintf(LOG_ERRORS, "CRuleSet::Reload refused: the run state is %d, not idle\n", state);
        return false;
    }
    LogPrintf(LOG_TRACE, "CRuleSet::Reload IN\n");
    CRuleSet fresh;
    try {
        // This also reports the failure, and on success sets rulesLocation in the global settings
        // to 1.
        if (!fresh.LoadCurrentRuleSet())
            return false;
        fresh.ReadRuleDocuments();
        fresh.BuildClassTemplate();
    } catch (CError* e) {
        CErrorHolder held(e);
        held->ReportError(kIconError);
        return false;
    }
    // The user's choices since start-up stay; new classes and categories start from the settings.
    fresh.TakeClassStates(this);
    // Moving a rule leaves a null entry in the old map; that map goes away with fresh after the
    // Swap.
    for (auto& [id, rule] : m_rules) {
        if (CRule* renewed = fresh.FindRule(id)) {
            renewed->TakeCheckState(*rule);
        } else {
            // Rules of a checker, of a read document or of a file that is gone: issues keep
            // them, and they no longer run.
            rule->predicate.clear();
            fresh.m_rules.emplace(id, std::move(rule));
        }
    }
    // After the Swap this object holds the new rules and fresh holds the old ones, which are
    // destroyed on return.
    Swap(fresh);
    LogSharedNames();
    if (CWeb* web = FindWeb())
        web->RepointIssueRules([this](const CIssueRule& old) -> CIssueRule* {
            const auto* rule = dynamic_cast<const CRule*>(&old);
            return rule != nullptr ? FindRule(rule->ruleId) : nullptr;
        });
    // Called last, after every issue points at the new rules.
    if (m_reloadCallback)
        m_reloadCallback();
    LogPrintf(LOG_TRACE, "CRuleSet::Reload OUT\n");
    return true; // the old rules go with fresh, after every issue left them
}
