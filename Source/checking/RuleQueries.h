// The compiled XPath expressions of the rule runner: one process-wide cache from the text of an
// expression (a predicate with its range item filled in, a parse-link node path or value
// expression, a detail expression) to its compiled query, or to a "broken" mark for a text the
// engine does not compile, an empty predicate, and a selection whose result is no node-set.
// Each broken text is logged once (category 4) with the rule that uses it.
//
// A query is also compiled into a plan where its text allows (PlanIndexSteps): the steps
// "//name[...]", "//*[self::a or ...]", "//@attr", "//text()" (and their "/descendant::" forms)
// become variables that the page's name index (CModelNames) fills, and libxml2's XPath evaluates
// the rest around them. Rules whose text has no such step run through XPath alone.
//
// The cache keeps what a text compiles to, so it survives a reload of the rule base by itself;
// the runner empties it then and compiles every predicate of the new rule base at once
// (PrepareRuleQueries), and empties it whenever the switches change what the texts compile to.
//
// Threads: the page rules run on the crawl loop's thread, and the site-wide rules and the rule
// reset run on the user-interface thread before and after the crawl; the two never overlap, so the
// cache, the switches and the counters are used without a lock. A query is only read while it
// evaluates (each thread evaluates in an XPath context of its own); the index belongs to one
// page's rule run.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "checking/ModelIndex.h"
#include "checking/XPathShape.h"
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
    // The steps the page's name index answers taken from it (the query's plan).
    bool answerFromIndex = true;
    // Every selection through a plan made again through XPath alone, and a difference recorded
    // (RuleRunStats::planDifferences): the proof that the plans keep XPath's results.
    bool crossCheck = false;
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
    // Selections answered through a plan (also counted in selections), and those a cross-check
    // compared.
    uint64_t planSelections = 0;
    uint64_t crossChecked = 0;
    // The expressions whose plan selected other nodes than XPath, with the counts of both, and
    // every expression a cross-check compared.
    std::vector<std::string> planDifferences;
    std::unordered_set<std::string> crossCheckedTexts;
};
RuleRunStats& GetRuleRunStats();

class CRuleQuery {
public:
    CRuleQuery(std::string_view text, const RuleRunnerOptions& options);

    const std::string& Text() const { return m_text; }
    // The nodes selected with context as the context node, in document order. Empty without
    // evaluating when names (if given) lack an element every path needs; through the plan when
    // names are given and the query has one. None when the text is broken or the evaluation
    // fails; who names the user in the log line.
    std::optional<std::vector<XmlNode>> Select(XmlNode context, const CModelNames* names, std::string_view who);
    // Whether the query has a plan.
    bool HasPlan() const { return m_plan.has_value(); }
    // Whether the names alone show that the selection is empty.
    bool IsSurelyEmpty(const CModelNames& names) const;
    // The text value as EvalXPathString gives it; "" when broken or failing. Through the plan when
    // names are given, the query has one and context is a document or an element.
    std::string EvalString(XmlNode context, std::string_view who, const CModelNames* names = nullptr);

private:
    void LogBroken(std::string_view who, std::string_view why) const;

    std::string m_text;
    // The plan of the text as compiled, when it has one and every part of it compiles.
    void CompilePlan(const std::string& text);
    // The plan's nodes; with text given, its value as text instead (and an empty list).
    std::optional<std::vector<XmlNode>> SelectPlanned(XmlNode context, const CModelNames& names, std::string& error,
                                                      std::optional<std::string>* text = nullptr) const;

    std::optional<CXPathQuery> m_query;
    // The text with the index's steps as variables, and those steps.
    std::optional<CXPathQuery> m_planQuery;
    std::optional<XPathIndexPlan> m_plan;
    // Per step of the plan, its guard compiled (none for a step without one), and the texts of
    // its text tests compiled (from, to and key of each).
    std::vector<std::optional<CXPathQuery>> m_guards;
    std::vector<std::vector<CXPathQuery>> m_textTests;
    // Per step with text tests, the first step of the plan that selects the same nodes (its guard
    // aside): one evaluation filters the nodes for both.
    std::vector<size_t> m_sameNodes;
    std::string m_compileError;
    bool m_notNodeSet = false;
    // Per path of a union, the element names it needs; empty when the text is no such union.
    std::vector<std::vector<std::string>> m_requiredNames;
};

// The query of that text, compiled on first use.
CRuleQuery& GetRuleQuery(std::string_view text);
// Empties the cache; broken texts are logged again when next met.
void ClearRuleQueries();
// Empties the cache and compiles the predicates of every rule (each range item) and the
// parse-link expressions of the loaded rule base; texts met later compile on first use.
void PrepareRuleQueries();
