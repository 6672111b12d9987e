// CRuleSet: the rule base. The process holds one (GetRuleSet), filled at start-up from the packed
// rule file "current.ruleset" and every "*.rules.xml" of the install folder's Rules/, saved with
// every site-check document and merged back when one is read, and reloaded safely on request.
//
// Rules are kept by id in byte order of the ids, which reports and the rule runner rely on. Issues
// of the open check point at rules of this set, so a rule object lives as long as the set holds it:
// loaders fill fresh sets, and Reload swaps new content in only after every issue is re-pointed.
//
// No locks: the set is used by the user-interface thread and by the crawl's parse worker while
// the user-interface thread waits for it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "checking/Rule.h"
#include "foundation/PersistentClassTable.h"

class CXmlDoc;

// A rule that turns nodes of the page model into links.
struct ParseLinkRecord {
    int32_t linkType = 0;
    bool parseInline = false;
    std::string nodePath;         // XPath selecting the nodes
    std::string valueExpr;        // XPath giving the address relative to a node
    std::string expectedMimeType; // UTF-8
};

// A named site statistic written into the site XML.
struct StatsRecord {
    std::string nodePath;
    std::string valueExpr;
    std::string name; // the rule id of the statistics rule
    int64_t total = 0;
};

class CRuleSet : public CPersistentObj {
public:
    static constexpr uint32_t kClassTag = PersistentClassInfoOf("CRuleSet").tag;
    static constexpr uint16_t kClassVersion = PersistentClassInfoOf("CRuleSet").version;
    static constexpr bool kStandalone = PersistentClassInfoOf("CRuleSet").standalone;

    using RuleMap = std::map<std::string, std::unique_ptr<CRule>, std::less<>>;
    using ClassMap = std::map<std::string, std::unique_ptr<CRuleClass>, std::less<>>;

    CRuleSet() = default;
    ~CRuleSet() override;
    CRuleSet(const CRuleSet&) = delete;
    CRuleSet& operator=(const CRuleSet&) = delete;

    // Start-up: the packed rule file (its failure is reported, start-up goes on), then every
    // "*.rules.xml" directly in the install folder's Rules/ in byte order of the names (one that
    // does not parse raises the XML layer's error, which ends start-up), the class template and
    // the class states of the settings.
    void Init();
    // The packed rule file of the settings ("ruleFile", or "dataRuleFile" when "rulesLocation"
    // is 2), always taken. On success the version is the file's and "rulesLocation" becomes 1;
    // on failure 0xE0020 is reported with the path and false returned.
    bool LoadCurrentRuleSet();
    // Loads a packed rule file when currentVersion is empty or sorts byte-wise before the file's
    // version: the set is cleared and refilled from the file. False (nothing changed) when the
    // file cannot be read, is not a rule file, does not inflate or parse, or is not newer.
    bool LoadRuleFile(const std::string& path, const std::string& currentVersion);
    // Add the rules, parse-link records and statistics records of one rule document. A CError
    // while one of them works through the document reports 0xE0020 with path and keeps what was
    // read before it.
    void ReadRules(const CXmlDoc& doc, const std::string& path);
    void ReadParseLinks(const CXmlDoc& doc, const std::string& path);
    void ReadStatsRules(const CXmlDoc& doc, const std::string& path);

    // Reloads the rule base while idle (refused otherwise): a fresh set is filled as Init fills
    // one; class and category states come from this set where it has them; the check state of
    // rules of both sets carries over, and rules only in this set move over without their
    // predicate; then the new content replaces this set's, every issue of the process web is
    // re-pointed, the reload callback runs, and the old rules go. False, with this set
    // untouched, when refused or when the packed rule file or a rule document cannot be loaded.
    bool Reload();
    // Called by Reload once the new rules are in place (the rule runner drops its compiled
    // queries).
    void SetReloadCallback(std::function<void()> callback) { m_reloadCallback = std::move(callback); }

    // Deletes every rule, record, class and category.
    void Clear();

    // The rule of that id; null when none.
    CRule* FindRule(std::string_view id) const;
    // Enters a rule whose id is not held yet; returns the rule held under its id (the given one,
    // or the one already there, which stays).
    CRule& EnterRule(std::unique_ptr<CRule> rule);
    // The class of that name, made (on) when absent.
    CRuleClass& GetRuleClass(std::string_view name);
    // The class of that name; null when none.
    CRuleClass* FindRuleClass(std::string_view name) const;

    const std::string& GetRuleSetVersion() const { return m_version; }
    const RuleMap& GetRules() const { return m_rules; }
    size_t GetRuleCount() const { return m_rules.size(); }
    const ClassMap& GetClasses() const { return m_classes; }
    const std::vector<ParseLinkRecord>& GetParseLinks() const { return m_parseLinks; }
    const std::vector<StatsRecord>& GetStatsRules() const { return m_statsRules; }
    // Class name -> 6 for every class that has rules: the start of per-class priority counts.
    const std::map<std::string, uint16_t, std::less<>>& GetClassTemplate() const { return m_classTemplate; }
    // Adds the class of every rule to the class template (start-up does it once the rules are
    // read).
    void BuildClassTemplate();

    // Before a check: page counts become 0 (kept for rules other than anyPages with
    // keepCounts), range results are emptied and both meta flags cleared. With keepCounts (an
    // update) the anyPages results are carried over instead: the pages the update does not check
    // again still satisfy what they satisfied.
    void ResetRules(bool keepCounts);

    // The digest of what every rule's stamp depends on besides the rule: the parse-link records
    // and the two keyword lists.
    uint64_t BaseStamp() const;
    // Whether any rule's stamp differs from the one the check in the model ran it with (also a
    // rule new since, or gone since, or a check that holds no stamps).
    bool ChangedSinceCheck() const;
    // The check in the model now holds what every rule is (after a check that was not stopped).
    void StampCheck();

    // Every rule's range results are emptied: the process web no longer holds the pages they
    // named.
    void ClearRangeResults();

    // Takes in the rule set of a document being read: every rule's page count, range results and
    // check stamp are cleared first; then, in id order, a known id hands its page count, range
    // results and check stamp over, and an unknown rule moves into this set.
    void Merge(CRuleSet& read);

    // An estimate of the bytes held, for the debug dump line "Rules: %ld size: %ld KB".
    size_t GetMemoryUsage() const;

    // The rule options document (classes, categories, listed rules, the two keyword lists and
    // the page-weight limit) as one line of XML.
    std::string GetPrefsXml() const;
    // Applies a rule options document (possibly from outside: an imported ".qset").
    void SetPrefsXml(const CXmlDoc& doc);
    // Class and category states and limits from the settings, and back at exit.
    void LoadClassStates();
    void SaveClassStates() const;

    void Read(CObjIStream& is) override;
    void Write(CObjOStream& os) const override;
    bool IsValid() const override;
    uint32_t CountObjects() const override;
    uint32_t GetClassTag() const override { return kClassTag; }
    uint16_t GetVersion() const override { return kClassVersion; }
    bool IsStandalone() const override { return kStandalone; }

private:
    // Every rule document of the install folder's Rules/; one that does not parse raises the
    // XML layer's error.
    void ReadRuleDocuments();
    // Logs each name used as more than one of class, category and rule id.
    void LogSharedNames() const;
    // Puts a rule under its id; an earlier rule of that id is deleted.
    void PutRule(std::unique_ptr<CRule> rule);
    // Class and category states: where given, from that set, else from the settings.
    void TakeClassStates(const CRuleSet* from);
    void Swap(CRuleSet& other);

    std::string m_version;
    RuleMap m_rules;
    std::vector<ParseLinkRecord> m_parseLinks;
    std::vector<StatsRecord> m_statsRules;
    ClassMap m_classes;
    std::map<std::string, uint16_t, std::less<>> m_classTemplate;
    // Rules of a document whose id a later rule of the document took: issues of the document
    // may still point at them, so the set keeps them until it goes.
    std::vector<std::unique_ptr<CRule>> m_shadowedRules;
    std::function<void()> m_reloadCallback;
};

// The process's rule base: made empty on first use, before the process web, and destroyed at
// process end, after it.
CRuleSet& GetRuleSet();

// Adds 'RSet', 'Rule', 'RCls', 'RulC' and 'RCat' to the class registry.
void RegisterRuleSetClasses();

// Fills the crawl's rule-base services (resetting, writing, counting and merging rules, the rule
// of a read issue, the rule timings, forgetting the pages of an emptied web) with this rule base,
// keeping the others installed.
void InstallRuleSetHooks();

// For tests of the readers' error handling: called before each element a reader takes, with the
// reader ("rules", "parselinks", "statsrules") and the element's number from 1; it may throw a
// CError*. Null removes it.
using RuleReaderProbe = std::function<void(std::string_view reader, size_t element)>;
void SetRuleReaderProbe(RuleReaderProbe probe);
