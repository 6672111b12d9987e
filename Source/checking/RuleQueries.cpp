// The rule runner's cache of compiled expressions, its switches and counters, and the element
// names of a model.
#include "checking/RuleQueries.h"

#include <climits>
#include <unordered_map>

#include "checking/RuleSet.h"
#include "checking/XPathShape.h"
#include "foundation/DebugLog.h"
#include "foundation/Utf8.h"

namespace {

// Longest piece of an expression a log line quotes.
constexpr size_t kLoggedTextLength = 200;

// The hash and the comparator are both transparent, so the cache and the logged set can be
// searched with a std::string_view without first building a std::string.
struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

using QueryCache = std::unordered_map<std::string, std::unique_ptr<CRuleQuery>, TextHash, std::equal_to<>>;

// Function-local static, built on first call. Each query is owned by its unique_ptr, so a
// reference from GetRuleQuery stays valid until the cache is cleared, and no longer.
QueryCache& Cache()
{
    static QueryCache s_cache;
    return s_cache;
}

// Texts logged as broken since the cache was last emptied.
std::unordered_set<std::string, TextHash, std::equal_to<>>& LoggedTexts()
{
    static std::unordered_set<std::string, TextHash, std::equal_to<>> s_logged;
    return s_logged;
}

RuleRunnerOptions& Options()
{
    static RuleRunnerOptions s_options;
    return s_options;
}

} // namespace

// The reference points at the live switches, so it shows every later SetRuleRunnerOptions.
const RuleRunnerOptions& GetRuleRunnerOptions()
{
    return Options();
}

void SetRuleRunnerOptions(const RuleRunnerOptions& options)
{
    Options() = options;
    // The switches decide how a text compiles (rewrite, name list, plan), so queries built under
    // the old switches must go; this also forgets which texts were logged.
    ClearRuleQueries();
}

// Process-wide counters; in this file only Select and EvalString add to them.
RuleRunStats& GetRuleRunStats()
{
    static RuleRunStats s_stats;
    return s_stats;
}

CRuleQuery::CRuleQuery(std::string_view text, const RuleRunnerOptions& options) : m_text(text)
{
    // An empty text gets no m_query, so each Select or EvalString logs this message and returns
    // nothing.
    if (text.empty()) {
        m_compileError = "the expression is empty";
        return;
    }
    // The rewrite affects only what is compiled; the name list below is still taken from the text
    // as written, and the plan from the compiled form.
    std::string compiled = options.rewriteSteps ? RewriteDescendantSteps(text) : std::string(text);
    m_query = CXPathQuery::Compile(compiled, m_compileError);
    // Names are sought only for a text that compiled. When RequiredElementNames gives none,
    // m_requiredNames stays empty, and IsSurelyEmpty then never reports an empty selection.
    if (m_query && options.nameCheck)
        if (auto names = RequiredElementNames(text))
            m_requiredNames = std::move(*names);
    if (m_query && options.answerFromIndex)
        CompilePlan(compiled);
}

// Compiles the plan's text, then for each step its guard and the from, to and key texts of each
// text test, in that order. This order is what lets SelectPlanned read test i of a step as entries
// i*3, i*3+1 and i*3+2.
void CRuleQuery::CompilePlan(const std::string& text)
{
    std::optional<XPathIndexPlan> plan = PlanIndexSteps(text);
    if (!plan)
        return;
    std::string error;
    m_planQuery = CXPathQuery::Compile(plan->text, error);
    // ready stays true only while every part compiles; one shared error string receives whichever
    // message came last.
    bool ready = m_planQuery.has_value();
    for (const XPathIndexStep& step : plan->steps) {
        // Each step gets an entry, even one without a guard, so m_guards and m_textTests are
        // indexed by step number.
        m_guards.emplace_back();
        if (!step.guard.empty()) {
            m_guards.back() = CXPathQuery::Compile(step.guard, error);
            ready = ready && m_guards.back().has_value();
        }
        m_textTests.emplace_back();
        for (const XPathIndexStep::TextTest& test : step.textTests)
            for (const std::string* part : {&test.from, &test.to, &test.key}) {
                std::optional<CXPathQuery> query = CXPathQuery::Compile(*part, error);
                ready = ready && query.has_value();
                // A part that fails is not pushed, which would shift the triples. ready is then
                // false, though, and everything is dropped below.
                if (query)
                    m_textTests.back().push_back(std::move(*query));
            }
    }
    // m_sameNodes[k] is the first step with index up to k that equals step k in every field but
    // the guard. For example, if steps 0 and 2 are equal, the result is {0, 1, 0}, and both steps
    // share filtered[0].
    for (size_t k = 0; k < plan->steps.size(); ++k) {
        const XPathIndexStep& step = plan->steps[k];
        size_t same = 0;
        auto equal = [&step](const XPathIndexStep& other) {
            return other.kind == step.kind && other.names == step.names &&
                   other.neededAttributes == step.neededAttributes && other.belowRoot == step.belowRoot &&
                   other.sharedValues == step.sharedValues && other.textTests == step.textTests;
        };
        // The search is linear for each step, so it is quadratic in the number of steps. The loop
        // stops at k, and the step then matches itself.
        while (same < k && !equal(plan->steps[same]))
            ++same;
        m_sameNodes.push_back(same);
    }
    // All or nothing: when any part failed, m_plan stays empty, HasPlan is false, and Select and
    // EvalString use XPath alone.
    if (ready) {
        m_plan = std::move(plan);
    } else {
        m_planQuery.reset();
        m_guards.clear();
        m_textTests.clear();
        m_sameNodes.clear();
    }
}

void CRuleQuery::LogBroken(std::string_view who, std::string_view why) const
{
    // A text already in the set was logged since the last ClearRuleQueries, so each broken text
    // makes one line until then.
    if (!LoggedTexts().insert(m_text).second)
        return;
    // "..." is appended only when Utf8Truncate shortened the text. Every %.*s takes an int length
    // because none of these views ends in a null character.
    std::string_view quoted = Utf8Truncate(m_text, kLoggedTextLength);
    LogPrintf(LOG_ERRORS, "CValidator: %.*s: the XPath \"%.*s\"%s is ignored: %.*s\n", static_cast<int>(who.size()),
              who.data(), static_cast<int>(quoted.size()), quoted.data(), quoted.size() < m_text.size() ? "..." : "",
              static_cast<int>(why.size()), why.data());
}

// True only when every path lacks at least one of its names. For example, with paths {a, b} and
// {c} and a model that has a and c, the second path is complete, so the result is false.
bool CRuleQuery::IsSurelyEmpty(const CModelNames& names) const
{
    if (m_requiredNames.empty())
        return false;
    for (const std::vector<std::string>& path : m_requiredNames) {
        bool missing = false;
        for (const std::string& name : path)
            missing = missing || !names.Has(name);
        if (!missing)
            return false;
    }
    return true;
}

std::optional<std::vector<XmlNode>> CRuleQuery::Select(XmlNode context, const CModelNames* names,
                                                       std::string_view who)
{
    // m_notNodeSet stays set once a result was not a node-set, so later calls return none without
    // evaluating (and log nothing more).
    if (!m_query || m_notNodeSet) {
        LogBroken(who, m_notNodeSet ? kXPathNotNodeSet : std::string_view(m_compileError));
        return std::nullopt;
    }
    const RuleRunnerOptions& options = Options();
    RuleRunStats& stats = GetRuleRunStats();
    // The name check counts in nameChecks, not selections. It returns an empty list, not none, so
    // the caller treats it as a real empty result.
    if (names != nullptr && options.nameCheck && IsSurelyEmpty(*names)) {
        ++stats.nameChecks;
        return std::vector<XmlNode>();
    }
    ++stats.selections;
    std::string error;
    std::optional<std::vector<XmlNode>> nodes;
    // The plan is used only with a complete name index; otherwise the compiled XPath answers
    // alone.
    if (names != nullptr && m_plan && names->Complete()) {
        ++stats.planSelections;
        nodes = SelectPlanned(context, *names, error);
        // Even when the plan failed, its result is what is returned. Both results, failures
        // included, are compared. A difference is recorded as, for example, "//p (plan: 3, XPath:
        // 2)".
        if (options.crossCheck) {
            ++stats.crossChecked;
            stats.crossCheckedTexts.insert(m_text);
            std::string plainError;
            std::optional<std::vector<XmlNode>> plain = m_query->Select(context, {}, plainError);
            if (plain != nodes)
                stats.planDifferences.push_back(m_text + " (plan: " +
                                                (nodes ? std::to_string(nodes->size()) : "failed") +
                                                ", XPath: " + (plain ? std::to_string(plain->size()) : "failed") +
                                                ")");
        }
    } else {
        nodes = m_query->Select(context, {}, error);
    }
    if (!nodes) {
        // A value of another type is the text's own fault; a failed evaluation may be the page's.
        m_notNodeSet = error == kXPathNotNodeSet;
        LogBroken(who, error);
    }
    return nodes;
}

std::optional<std::vector<XmlNode>> CRuleQuery::SelectPlanned(XmlNode context, const CModelNames& names,
                                                             std::string& error, std::optional<std::string>* text) const
{
    // Each thread evaluates in contexts of its own, one more for each guard evaluated within an
    // evaluation; the query and the plan are only read.
    thread_local std::vector<std::unique_ptr<CXPathEvaluator>> t_evaluators;
    // t_depth counts the Depth objects alive on this thread. Evaluators are kept across calls and
    // are never freed here.
    thread_local size_t t_depth = 0;
    // A guard or text test is evaluated from inside the variable callback while the outer
    // evaluator is still busy. Depth therefore hands out the evaluator one level deeper, creating
    // it the first time that depth is reached. The destructor restores the depth on every return
    // path.
    struct Depth {
        Depth()
        {
            if (t_evaluators.size() <= t_depth)
                t_evaluators.push_back(std::make_unique<CXPathEvaluator>());
            ++t_depth;
        }
        ~Depth() { --t_depth; }
        // This is valid only while this Depth object is alive.
        CXPathEvaluator& Evaluator() const { return *t_evaluators[t_depth - 1]; }
    };
    const XPathIndexPlan& plan = *m_plan;
    // The nodes of each step with text tests, once filtered in this evaluation.
    std::vector<std::optional<std::vector<XmlNode>>> filtered(plan.steps.size());
    XPathNodeSetVariables variables;
    // The callback captures variables by reference, so guards and text tests evaluated inside it
    // can resolve plan variables too. This is why it is assigned after the object exists.
    variables = [this, &plan, &names, &variables, &filtered, context](std::string_view name,
                                                                      XPathNodeSetBuilder& out) {
        std::optional<size_t> number = IndexStepOfVariable(name);
        // A name that is not a plan variable, or a step number outside the plan, returns false.
        if (!number || *number >= plan.steps.size())
            return false;
        if (const std::optional<CXPathQuery>& guard = m_guards[*number]) {
            Depth depth;
            std::string guardError;
            std::optional<std::vector<XmlNode>> root = depth.Evaluator().Select(*guard, context, variables, guardError);
            // A guard that fails returns false. A guard that selects nothing returns true with
            // nothing added, so the step gives an empty node-set.
            if (!root)
                return false;
            if (root->empty())
                return true;
        }
        const XPathIndexStep& step = plan.steps[*number];
        if (step.textTests.empty()) {
            // A step without text tests gives every node the index holds for it.
            names.AppendStepNodes(step, out);
            return true;
        }
        std::optional<std::vector<XmlNode>>& kept = filtered[m_sameNodes[*number]];
        // The nodes were filtered earlier in this evaluation, for this step or an equal one.
        if (kept) {
            for (XmlNode node : *kept)
                out.Add(node);
            return true;
        }
        // The tests' texts read no context: their values hold for every node of the step.
        struct Test {
            const XPathIndexStep::TextTest& test;
            CXPathTranslation translation;
            std::string key;
        };
        std::vector<Test> tests;
        const std::vector<CXPathQuery>& queries = m_textTests[*number];
        for (size_t i = 0; i < step.textTests.size(); ++i) {
            Depth depth;
            std::string valueError;
            std::optional<std::string> values[3];
            for (size_t k = 0; k < 3; ++k)
                values[k] = depth.Evaluator().EvalString(queries[i * 3 + k], context, variables, valueError);
            // If any of the three texts fails, the whole variable fails.
            if (!values[0] || !values[1] || !values[2])
                return false;
            tests.push_back({step.textTests[i], CXPathTranslation(*values[0], *values[1]), std::move(*values[2])});
        }
        // A text step reads each node's own value; the other kinds read the node's whole text
        // content.
        const bool texts = step.kind == XPathIndexStep::Kind::Texts;
        std::string value;
        std::string translated;
        std::string folded;
        // An element's text is a piece of its parent's, and translate() and normalize-space() keep
        // a piece a piece of the whole: a test without text around the value that an element
        // fails, each element below it fails as well, without reading its text.
        std::unordered_set<const void*> failedAbove;
        kept.emplace();
        names.AppendStepNodes(step, out, [&](XmlNode node) {
            if (!texts && !failedAbove.empty() && failedAbove.count(Parent(node).get()) != 0) {
                failedAbove.insert(node.get());
                return false;
            }
            value = texts ? Value(node) : TextContent(node);
            for (const Test& test : tests) {
                // When the translation cannot be applied, the test is skipped, and the node is
                // kept as far as this test goes.
                if (!test.translation.Apply(value, translated))
                    continue; // left to the predicate itself
                NormalizeXPathSpace(translated, folded);
                // For example, with before and after " ", the value "  a  b " becomes " a b ", and
                // the key " a " is found.
                folded.insert(0, test.test.before);
                folded += test.test.after;
                if (folded.find(test.key) == std::string::npos) {
                    // Only a test with nothing around the value marks the node, as the comment
                    // above requires.
                    if (!texts && test.test.before.empty() && test.test.after.empty())
                        failedAbove.insert(node.get());
                    return false;
                }
            }
            // Only nodes that pass every test are recorded for reuse.
            kept->push_back(node);
            return true;
        });
        return true;
    };
    // This is the outermost evaluator for the plan's own query.
    Depth depth;
    if (text != nullptr) {
        *text = depth.Evaluator().EvalString(*m_planQuery, context, variables, error);
        // In text mode, success gives an empty list with the value in *text, and failure gives
        // none.
        return *text ? std::optional<std::vector<XmlNode>>(std::vector<XmlNode>()) : std::nullopt;
    }
    return depth.Evaluator().Select(*m_planQuery, context, variables, error);
}

std::string CRuleQuery::EvalString(XmlNode context, std::string_view who, const CModelNames* names)
{
    // A broken text logs and gives "", the same as a failed evaluation.
    if (!m_query) {
        LogBroken(who, m_compileError);
        return {};
    }
    std::string error;
    std::optional<std::string> value;
    // A document is evaluated on its root element, as the engine's own string evaluation does.
    XmlNode element = Type(context) == XmlNodeType::Document ? DocumentElement(context) : context;
    // The plan runs only on an element, the root element when the context is a document. The plain
    // evaluation further down still gets the original context.
    if (names != nullptr && m_plan && names->Complete() && element && Type(element) == XmlNodeType::Element) {
        RuleRunStats& stats = GetRuleRunStats();
        // The node list returned is not used; success or failure is read from value.
        SelectPlanned(element, *names, error, &value);
        if (Options().crossCheck) {
            ++stats.crossChecked;
            stats.crossCheckedTexts.insert(m_text);
            std::string plainError;
            std::optional<std::string> plain = m_query->TryEvalString(context, {}, plainError);
            if (plain != value)
                stats.planDifferences.push_back(m_text + " (plan: " + value.value_or("failed") +
                                                ", XPath: " + plain.value_or("failed") + ")");
        }
    } else {
        value = m_query->TryEvalString(context, {}, error);
    }
    // value also stays empty when the plan failed with crossCheck off, and the plan's own error is
    // logged.
    if (!value) {
        LogBroken(who, error);
        return {};
    }
    return std::move(*value);
}

CRuleQuery& GetRuleQuery(std::string_view text)
{
    QueryCache& cache = Cache();
    // The lookup uses the string_view directly. Broken texts are cached too, so each text is
    // compiled only once until the cache is cleared.
    if (auto found = cache.find(text); found != cache.end())
        return *found->second;
    auto made = std::make_unique<CRuleQuery>(text, Options());
    // The reference is taken before the move; it points at the heap object, which the move into
    // the map leaves in place.
    CRuleQuery& query = *made;
    cache.emplace(std::string(text), std::move(made));
    return query;
}

void ClearRuleQueries()
{
    Cache().clear();
    // Forgetting the logged texts makes each broken text log again when it is next met.
    LoggedTexts().clear();
}

void PrepareRuleQueries()
{
    ClearRuleQueries();
    const CRuleSet& rules = GetRuleSet();
    for (const auto& [id, rule] : rules.GetRules()) {
        const size_t items = rule->GetRangeSize();
        // This follows how EvaluateRule picks its text. A predicate without '%', or a rule with no
        // range items, compiles as written; otherwise each item 1..items is formatted.
        if (rule->predicate.find('%') == std::string::npos || items == 0) {
            GetRuleQuery(rule->predicate);
            continue;
        }
        // FormatPredicate takes an int, so the items stop at INT_MAX.
        for (size_t item = 1; item <= items && item <= static_cast<size_t>(INT_MAX); ++item)
            GetRuleQuery(rule->FormatPredicate(static_cast<int>(item)));
    }
    // Both texts of each parse-link record are compiled as well.
    for (const ParseLinkRecord& record : rules.GetParseLinks()) {
        GetRuleQuery(record.nodePath);
        GetRuleQuery(record.valueExpr);
    }
}
