// The compiled XPath expressions of the rule runner: one process-wide cache from the text of an
// expression (a predicate with its range item filled in, a parse-link node path or value
// expression, a detail expression) to its compiled query, or to a "broken" mark for a text the
// engine does not compile, an empty predicate, and a selection whose result is no node-set.
// Each broken text is logged once (category 4) with the rule that uses it.
//
// The cache keeps what a text compiles to, so it survives a reload of the rule base by itself;
// the runner empties it then anyway (CRuleSet::SetReloadCallback), and whenever the switches
// change what the texts compile to.
//
// Threads: the page rules run on the crawl's parse worker while the user-interface thread waits
// for it, and the site-wide rules and the rule reset run on the user-interface thread before and
// after the crawl; the two never overlap, so the cache, the switches and the counters are used
// without a lock.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "foundation/XmlNode.h"
#include "foundation/XmlXPath.h"

// What the runner may leave out or change without changing a result (each is proven by a test
// that runs with all of them on and all off).
struct RuleRunnerOptions {
    // No selection where a rule's own state decides: a target-page rule off its target page, an
    // any-pages item that already has its page.
    bool skipDecided = true;
    // No selection when the model lacks an element that every path of the expression names.
    bool nameCheck = true;
    // "//name[boolean test]" compiled as "/descendant::name[boolean test]".
    bool rewriteSteps = true;
};
const RuleRunnerOptions& GetRuleRunnerOptions();
// Takes the switches and empties the cache.
void SetRuleRunnerOptions(const RuleRunnerOptions& options);

// What the rule evaluations of the process came to, for benchmarks and tests.
struct RuleRunStats {
    // (rule, item, page) triples decided after the state tests of the rule...
    uint64_t evaluations = 0;
    // ... of which by a selection of the engine,
    uint64_t selections = 0;
    // by the element-name check,
    uint64_t nameChecks = 0;
    // or by the rule's own state (skipDecided).
    uint64_t skips = 0;
};
RuleRunStats& GetRuleRunStats();

// The names of the elements of a model.
class CModelNames {
public:
    // Every element name under (and including) top.
    void Collect(XmlNode top);
    bool Has(const std::string& name) const { return m_names.count(name) != 0; }

private:
    std::unordered_set<std::string> m_names;
};

class CRuleQuery {
public:
    CRuleQuery(std::string_view text, const RuleRunnerOptions& options);

    const std::string& Text() const { return m_text; }
    // The nodes selected with context as the context node, in document order. Empty without
    // evaluating when names (if given) lack an element every path needs. None when the text is
    // broken or the evaluation fails; who names the user in the log line.
    std::optional<std::vector<XmlNode>> Select(XmlNode context, const CModelNames* names, std::string_view who);
    // Whether the names alone show that the selection is empty.
    bool IsSurelyEmpty(const CModelNames& names) const;
    // The text value as EvalXPathString gives it; "" when broken or failing.
    std::string EvalString(XmlNode context, std::string_view who);

private:
    void LogBroken(std::string_view who, std::string_view why) const;

    std::string m_text;
    std::optional<CXPathQuery> m_query;
    std::string m_compileError;
    bool m_notNodeSet = false;
    // Per path of a union, the element names it needs; empty when the text is no such union.
    std::vector<std::vector<std::string>> m_requiredNames;
};

// The query of that text, compiled on first use.
CRuleQuery& GetRuleQuery(std::string_view text);
// Empties the cache; broken texts are logged again when next met.
void ClearRuleQueries();
