// The rule runner's cache of compiled expressions, its switches and counters, and the element
// names of a model.
#include "checking/RuleQueries.h"

#include <unordered_map>

#include "checking/XPathShape.h"
#include "foundation/DebugLog.h"
#include "foundation/Utf8.h"

namespace {

// Longest piece of an expression a log line quotes.
constexpr size_t kLoggedTextLength = 200;

struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

using QueryCache = std::unordered_map<std::string, std::unique_ptr<CRuleQuery>, TextHash, std::equal_to<>>;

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

const RuleRunnerOptions& GetRuleRunnerOptions()
{
    return Options();
}

void SetRuleRunnerOptions(const RuleRunnerOptions& options)
{
    Options() = options;
    ClearRuleQueries();
}

RuleRunStats& GetRuleRunStats()
{
    static RuleRunStats s_stats;
    return s_stats;
}

void CModelNames::Collect(XmlNode top)
{
    m_names.clear();
    XmlNode node = top;
    while (node) {
        if (Type(node) == XmlNodeType::Element)
            m_names.insert(Name(node));
        // Depth first over elements: the first child, else the next sibling of the node or of an
        // ancestor below top.
        if (XmlNode child = FirstChild(node); child && Type(node) != XmlNodeType::Attribute) {
            node = child;
            continue;
        }
        while (node && node != top && !NextSibling(node))
            node = Parent(node);
        node = node && node != top ? NextSibling(node) : XmlNode();
    }
}

CRuleQuery::CRuleQuery(std::string_view text, const RuleRunnerOptions& options) : m_text(text)
{
    if (text.empty()) {
        m_compileError = "the expression is empty";
        return;
    }
    std::string compiled = options.rewriteSteps ? RewriteDescendantSteps(text) : std::string(text);
    m_query = CXPathQuery::Compile(compiled, m_compileError);
    if (m_query && options.nameCheck)
        if (auto names = RequiredElementNames(text))
            m_requiredNames = std::move(*names);
}

void CRuleQuery::LogBroken(std::string_view who, std::string_view why) const
{
    if (!LoggedTexts().insert(m_text).second)
        return;
    std::string_view quoted = Utf8Truncate(m_text, kLoggedTextLength);
    LogPrintf(LOG_ERRORS, "CValidator: %.*s: the XPath \"%.*s\"%s is ignored: %.*s\n", static_cast<int>(who.size()),
              who.data(), static_cast<int>(quoted.size()), quoted.data(), quoted.size() < m_text.size() ? "..." : "",
              static_cast<int>(why.size()), why.data());
}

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
    if (!m_query || m_notNodeSet) {
        LogBroken(who, m_notNodeSet ? kXPathNotNodeSet : std::string_view(m_compileError));
        return std::nullopt;
    }
    if (names != nullptr && IsSurelyEmpty(*names)) {
        ++GetRuleRunStats().nameChecks;
        return std::vector<XmlNode>();
    }
    ++GetRuleRunStats().selections;
    std::string error;
    std::optional<std::vector<XmlNode>> nodes = m_query->Select(context, {}, error);
    if (!nodes) {
        // A value of another type is the text's own fault; a failed evaluation may be the page's.
        m_notNodeSet = error == kXPathNotNodeSet;
        LogBroken(who, error);
    }
    return nodes;
}

std::string CRuleQuery::EvalString(XmlNode context, std::string_view who)
{
    if (!m_query) {
        LogBroken(who, m_compileError);
        return {};
    }
    std::string error;
    std::optional<std::string> value = m_query->TryEvalString(context, {}, error);
    if (!value) {
        LogBroken(who, error);
        return {};
    }
    return std::move(*value);
}

CRuleQuery& GetRuleQuery(std::string_view text)
{
    QueryCache& cache = Cache();
    if (auto found = cache.find(text); found != cache.end())
        return *found->second;
    auto made = std::make_unique<CRuleQuery>(text, Options());
    CRuleQuery& query = *made;
    cache.emplace(std::string(text), std::move(made));
    return query;
}

void ClearRuleQueries()
{
    Cache().clear();
    LoggedTexts().clear();
}
