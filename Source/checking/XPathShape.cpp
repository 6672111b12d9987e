// XPath expressions read as text: the tokenizer, the names a location path needs and the
// rewrite of "//name[test]" steps.
#include "checking/XPathShape.h"

#include <algorithm>
#include <tuple>

namespace {

// The largest size_t, which no token index can reach. Helpers return it instead of an index when a
// group does not close or no step is found.
constexpr size_t kNoGroup = static_cast<size_t>(-1);

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsSpace(char c)
{
    // Only these four characters separate tokens; any other control character makes tokenizing
    // fail.
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Bytes of multi-byte UTF-8 characters count as name characters: the engine has already
// accepted the expression, or will refuse it.
bool IsNameStart(char c)
{
    auto u = static_cast<unsigned char>(c);
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u == '_' || u >= 0x80;
}

// Digits, '.' and '-' can continue a name but never start one. ':' is absent, so prefixed names
// are joined by the tokenizer itself.
bool IsNameChar(char c)
{
    return IsNameStart(c) || IsDigit(c) || c == '.' || c == '-';
}

// Returns i unchanged when the character at i is no name character.
size_t SkipName(std::string_view expr, size_t i)
{
    while (i < expr.size() && IsNameChar(expr[i]))
        ++i;
    return i;
}

bool Is(const XPathToken& token, XPathTokenKind kind, std::string_view text)
{
    return token.kind == kind && token.text == text;
}

bool IsPunct(const XPathToken& token, std::string_view text)
{
    return Is(token, XPathTokenKind::Punct, text);
}

bool IsPathOperator(const XPathToken& token)
{
    return Is(token, XPathTokenKind::Operator, "/") || Is(token, XPathTokenKind::Operator, "//");
}

// The lexical rule of the language: after a token other than "@", "::", "(", "[", "," or an
// operator, "*" multiplies and a name is an operator name.
bool OperatorExpected(const std::vector<XPathToken>& tokens)
{
    if (tokens.empty())
        return false;
    const XPathToken& last = tokens.back();
    if (last.kind == XPathTokenKind::Operator)
        return false;
    for (std::string_view opener : {"@", "::", "(", "[", ","})
        if (IsPunct(last, opener))
            return false;
    return true;
}

bool IsNodeType(std::string_view name)
{
    return name == "node" || name == "text" || name == "comment" || name == "processing-instruction";
}

bool IsOneOf(std::string_view text, std::initializer_list<std::string_view> set)
{
    return std::find(set.begin(), set.end(), text) != set.end();
}

// The index after the group that opens at tokens[open] ("(" or "["), within end; kNoGroup when
// it does not close there.
size_t SkipGroup(const std::vector<XPathToken>& tokens, size_t open, size_t end)
{
    int depth = 0;
    for (size_t i = open; i < end; ++i) {
        if (IsPunct(tokens[i], "(") || IsPunct(tokens[i], "["))
            ++depth;
        else if ((IsPunct(tokens[i], ")") || IsPunct(tokens[i], "]")) && --depth == 0)
            return i + 1;
    }
    return kNoGroup;
}

bool OpensGroup(const XPathToken& token)
{
    return IsPunct(token, "(") || IsPunct(token, "[");
}

// tokens[begin, end) hold only location-path parts at their own level: steps, axes, "@", ".",
// "..", node types, "/", "//", "|" and predicates.
bool IsPathOnly(const std::vector<XPathToken>& tokens, size_t begin, size_t end)
{
    for (size_t i = begin; i < end;) {
        const XPathToken& token = tokens[i];
        if (IsPunct(token, "[")) {
            i = SkipGroup(tokens, i, end);
            if (i == kNoGroup)
                return false;
            continue;
        }
        if (token.kind == XPathTokenKind::Function) {
            if (!IsNodeType(token.text) || i + 1 >= end || !IsPunct(tokens[i + 1], "("))
                return false;
            i = SkipGroup(tokens, i + 1, end);
            if (i == kNoGroup)
                return false;
            continue;
        }
        bool pathPart = token.kind == XPathTokenKind::Name || token.kind == XPathTokenKind::Axis ||
                        IsPunct(token, "::") || IsPunct(token, "@") || IsPunct(token, ".") || IsPunct(token, "..") ||
                        IsPathOperator(token) || Is(token, XPathTokenKind::Operator, "|");
        if (!pathPart)
            return false;
        ++i;
    }
    return begin < end;
}

// A predicate's content whose value is a boolean, a node-set or a boolean function's result, and
// never a number: its outcome does not depend on the node's position among its siblings.
bool IsPlainlyBoolean(const std::vector<XPathToken>& tokens, size_t begin, size_t end)
{
    if (begin >= end)
        return false;
    // This scan runs over every token, nested ones included, so a position() deep inside a call
    // still disqualifies the predicate.
    for (size_t i = begin; i < end; ++i) {
        if (tokens[i].kind == XPathTokenKind::Variable)
            return false;
        if (tokens[i].kind == XPathTokenKind::Function && IsOneOf(tokens[i].text, {"position", "last"}))
            return false;
    }
    bool comparison = false;
    bool arithmetic = false;
    // Groups are skipped, so only operators at the predicate's own level are counted. "a[x + 1] =
    // 2" counts "=" only.
    for (size_t i = begin; i < end;) {
        if (OpensGroup(tokens[i])) {
            i = SkipGroup(tokens, i, end);
            if (i == kNoGroup)
                return false;
            continue;
        }
        if (tokens[i].kind == XPathTokenKind::Operator) {
            if (IsOneOf(tokens[i].text, {"and", "or", "=", "!=", "<", "<=", ">", ">="}))
                comparison = true;
            else if (IsOneOf(tokens[i].text, {"+", "-", "*", "div", "mod"}))
                arithmetic = true;
        }
        ++i;
    }
    // The comparisons and and/or bind loosest: with one at this level the value is a boolean.
    if (comparison)
        return true;
    if (arithmetic)
        return false;
    // The range is exactly one call, from the function token to its closing ")".
    if (tokens[begin].kind == XPathTokenKind::Function && begin + 1 < end && IsPunct(tokens[begin + 1], "(") &&
        SkipGroup(tokens, begin + 1, end) == end)
        return IsOneOf(tokens[begin].text, {"not", "contains", "starts-with", "boolean", "true", "false", "lang"});
    // What remains, such as "[@href]" or "[p/b]", is a node-set, which tests as being non-empty.
    // "[1]" fails here, because a Number is no path part.
    return IsPathOnly(tokens, begin, end);
}

// The names one location path needs (see RequiredElementNames); none when tokens[begin, end) is
// no plain location path.
std::optional<std::vector<std::string>> PathNames(const std::vector<XPathToken>& tokens, size_t begin, size_t end)
{
    std::vector<std::string> names;
    size_t i = begin;
    while (i < end) {
        if (IsPathOperator(tokens[i])) {
            ++i;
            continue;
        }
        std::string_view axis = "child";
        if (tokens[i].kind == XPathTokenKind::Axis) {
            axis = tokens[i].text;
            // An axis needs "::" and a node test after it, so at least two more tokens.
            if (i + 2 >= end || !IsPunct(tokens[i + 1], "::"))
                return std::nullopt;
            i += 2;
        } else if (IsPunct(tokens[i], "@")) {
            axis = "attribute";
            if (++i >= end)
                return std::nullopt;
        }
        const XPathToken& test = tokens[i];
        if (IsPunct(test, ".") || IsPunct(test, "..")) {
            ++i;
        } else if (test.kind == XPathTokenKind::Name) {
            bool elementAxis = axis != "attribute" && axis != "namespace";
            bool plainName = test.text != "*" && test.text.find(':') == std::string_view::npos;
            if (elementAxis && plainName)
                names.emplace_back(test.text);
            ++i;
        } else if (test.kind == XPathTokenKind::Function && IsNodeType(test.text)) {
            if (i + 1 >= end || !IsPunct(tokens[i + 1], "("))
                return std::nullopt;
            i = SkipGroup(tokens, i + 1, end);
            if (i == kNoGroup)
                return std::nullopt;
        } else {
            return std::nullopt;
        }
        // Predicates are skipped unread; they never add names.
        while (i < end && IsPunct(tokens[i], "[")) {
            i = SkipGroup(tokens, i, end);
            if (i == kNoGroup)
                return std::nullopt;
        }
        // A step must be followed by the range's end or by "/" or "//". Any other token, such as
        // "|" inside a group or an operator, makes the range no plain path.
        if (i < end && !IsPathOperator(tokens[i]))
            return std::nullopt;
    }
    return names;
}

// A plainly boolean predicate, or one whose value is a string function's result, which tests as
// its being non-empty: neither depends on the node's position among the step's nodes.
bool IsPositionFree(const std::vector<XPathToken>& tokens, size_t begin, size_t end)
{
    if (IsPlainlyBoolean(tokens, begin, end) || IsPathOnly(tokens, begin, end))
        return true;
    // Besides the cases above, only a single call of at least "f(" spanning the whole range can
    // qualify.
    if (end < begin + 2 || tokens[begin].kind != XPathTokenKind::Function || !IsPunct(tokens[begin + 1], "(") ||
        SkipGroup(tokens, begin + 1, end) != end)
        return false;
    for (size_t i = begin; i < end; ++i)
        if (tokens[i].kind == XPathTokenKind::Function && IsOneOf(tokens[i].text, {"position", "last"}))
            return false;
    // Each of these yields a string, which as a predicate tests as being non-empty.
    return IsOneOf(tokens[begin].text, {"string", "concat", "normalize-space", "translate", "substring",
                                        "substring-before", "substring-after", "name", "local-name", "namespace-uri"});
}

// Whether a path that begins at tokens[i] is absolute: nothing before it joins it to a step.
bool StartsAbsolutePath(const std::vector<XPathToken>& tokens, size_t i)
{
    if (i == 0)
        return true;
    const XPathToken& before = tokens[i - 1];
    if (before.kind == XPathTokenKind::Operator)
        return !IsPathOperator(before);
    return IsPunct(before, "(") || IsPunct(before, "[") || IsPunct(before, ",");
}

// Excludes "*" and every prefixed name, "p:*" included.
bool IsPlainName(const XPathToken& token)
{
    return token.kind == XPathTokenKind::Name && token.text != "*" && token.text.find(':') == std::string_view::npos;
}

// tokens[begin, end) cut at the operator op of their own level.
std::vector<std::pair<size_t, size_t>> SplitAtOperator(const std::vector<XPathToken>& tokens, size_t begin,
                                                       size_t end, std::string_view op)
{
    std::vector<std::pair<size_t, size_t>> parts;
    size_t start = begin;
    for (size_t i = begin; i < end;) {
        if (OpensGroup(tokens[i])) {
            i = SkipGroup(tokens, i, end);
            if (i == kNoGroup)
                return {};
            continue;
        }
        if (Is(tokens[i], XPathTokenKind::Operator, op)) {
            parts.emplace_back(start, i);
            start = i + 1;
        }
        ++i;
    }
    parts.emplace_back(start, end);
    return parts;
}

// The names of a predicate "self::a or self::b[...] or ..."; none for any other form.
std::optional<std::vector<std::string>> SelfNames(const std::vector<XPathToken>& tokens, size_t begin, size_t end)
{
    std::vector<std::string> names;
    for (auto [from, to] : SplitAtOperator(tokens, begin, end, "or")) {
        if (to < from + 3 || !Is(tokens[from], XPathTokenKind::Axis, "self") || !IsPunct(tokens[from + 1], "::") ||
            !IsPlainName(tokens[from + 2]))
            return std::nullopt;
        size_t i = from + 3;
        while (i < to && IsPunct(tokens[i], "[")) {
            i = SkipGroup(tokens, i, to);
            if (i == kNoGroup)
                return std::nullopt;
        }
        if (i != to)
            return std::nullopt;
        names.emplace_back(tokens[from + 2].text);
    }
    if (names.empty())
        return std::nullopt;
    return names;
}

// The attribute a term of a predicate needs to be true: "@a", "normalize-space(@a)" or
// "@a <comparison> literal-or-number" (a comparison with an empty node-set is false).
std::optional<std::string> NeededAttribute(const std::vector<XPathToken>& tokens, size_t begin, size_t end)
{
    const size_t size = end - begin;
    if (size == 2 && IsPunct(tokens[begin], "@") && IsPlainName(tokens[begin + 1]))
        return std::string(tokens[begin + 1].text);
    if (size == 5 && Is(tokens[begin], XPathTokenKind::Function, "normalize-space") &&
        IsPunct(tokens[begin + 1], "(") && IsPunct(tokens[begin + 2], "@") && IsPlainName(tokens[begin + 3]) &&
        IsPunct(tokens[begin + 4], ")"))
        return std::string(tokens[begin + 3].text);
    if (size == 4 && IsPunct(tokens[begin], "@") && IsPlainName(tokens[begin + 1]) &&
        tokens[begin + 2].kind == XPathTokenKind::Operator &&
        IsOneOf(tokens[begin + 2].text, {"=", "!=", "<", "<=", ">", ">="}) &&
        (tokens[begin + 3].kind == XPathTokenKind::Literal || tokens[begin + 3].kind == XPathTokenKind::Number))
        return std::string(tokens[begin + 1].text);
    return std::nullopt;
}

// The attribute of a predicate whose terms (joined by "or") are all "@a = axis::...[...]/@a" with
// an axis that never holds the context node itself.
std::optional<std::string> SharedValueAttribute(const std::vector<XPathToken>& tokens, size_t begin, size_t end)
{
    std::optional<std::string> name;
    for (auto [from, to] : SplitAtOperator(tokens, begin, end, "or")) {
        if (to < from + 8 || !IsPunct(tokens[from], "@") || !IsPlainName(tokens[from + 1]) ||
            !Is(tokens[from + 2], XPathTokenKind::Operator, "=") || tokens[from + 3].kind != XPathTokenKind::Axis ||
            !IsOneOf(tokens[from + 3].text, {"preceding", "following", "ancestor", "descendant"}) ||
            !IsPunct(tokens[to - 2], "@") || tokens[to - 1].text != tokens[from + 1].text ||
            !Is(tokens[to - 3], XPathTokenKind::Operator, "/") || !IsPathOnly(tokens, from + 3, to))
            return std::nullopt;
        // One path: no union inside it.
        for (size_t i = from + 3; i < to;) {
            if (OpensGroup(tokens[i])) {
                i = SkipGroup(tokens, i, to);
                continue;
            }
            if (Is(tokens[i], XPathTokenKind::Operator, "|"))
                return std::nullopt;
            ++i;
        }
        if (name && *name != tokens[from + 1].text)
            return std::nullopt;
        name = std::string(tokens[from + 1].text);
    }
    return name;
}

// The ranges of a call's arguments: tokens[open] is its "(", tokens[close] its ")".
std::vector<std::pair<size_t, size_t>> CallArguments(const std::vector<XPathToken>& tokens, size_t open, size_t close)
{
    std::vector<std::pair<size_t, size_t>> arguments;
    size_t start = open + 1;
    for (size_t i = open + 1; i < close;) {
        if (OpensGroup(tokens[i])) {
            i = SkipGroup(tokens, i, close);
            if (i == kNoGroup)
                return {};
            continue;
        }
        if (IsPunct(tokens[i], ",")) {
            arguments.emplace_back(start, i);
            start = i + 1;
        }
        ++i;
    }
    if (start < close)
        arguments.emplace_back(start, close);
    return arguments;
}

// The arguments of a call that spans tokens[begin, end) to the function of that name.
std::optional<std::vector<std::pair<size_t, size_t>>> CallOf(const std::vector<XPathToken>& tokens, size_t begin,
                                                             size_t end, std::string_view name)
{
    if (end < begin + 3 || !Is(tokens[begin], XPathTokenKind::Function, name) || !IsPunct(tokens[begin + 1], "(") ||
        SkipGroup(tokens, begin + 1, end) != end)
        return std::nullopt;
    return CallArguments(tokens, begin + 1, end - 1);
}

// Whether tokens[begin, end) read nothing of a context node: literals, numbers, operators,
// calls with arguments, and paths that begin at the root.
bool ReadsNoContext(const std::vector<XPathToken>& tokens, size_t begin, size_t end)
{
    if (begin >= end)
        return false;
    for (size_t i = begin; i < end; ++i) {
        const XPathToken& token = tokens[i];
        if (IsPunct(token, ".") || IsPunct(token, "..") || token.kind == XPathTokenKind::Variable ||
            IsPunct(token, "["))
            return false;
        if ((token.kind == XPathTokenKind::Name || token.kind == XPathTokenKind::Axis || IsPunct(token, "@")) &&
            StartsAbsolutePath(tokens, i))
            return false;
        // A call with no arguments other than true() or false(), such as name() or string(), works
        // on the context node.
        if (token.kind == XPathTokenKind::Function && i + 2 < end && IsPunct(tokens[i + 2], ")") &&
            !IsOneOf(token.text, {"true", "false"}))
            return false;
    }
    return true;
}

// Strips the enclosing quotes; literals have no escapes, so "'ab'" gives "ab".
std::string LiteralValue(const XPathToken& token)
{
    return std::string(token.text.substr(1, token.text.size() - 2));
}

// A term "contains(V, key)" of a TextTest.
std::optional<XPathIndexStep::TextTest> ReadTextTest(const std::vector<XPathToken>& tokens, size_t begin, size_t end)
{
    auto contains = CallOf(tokens, begin, end, "contains");
    if (!contains || contains->size() != 2 || !ReadsNoContext(tokens, (*contains)[1].first, (*contains)[1].second))
        return std::nullopt;
    XPathIndexStep::TextTest test;
    auto [vBegin, vEnd] = (*contains)[0];
    if (auto concat = CallOf(tokens, vBegin, vEnd, "concat")) {
        if (concat->size() != 3 || (*concat)[0].second != (*concat)[0].first + 1 ||
            (*concat)[2].second != (*concat)[2].first + 1 ||
            tokens[(*concat)[0].first].kind != XPathTokenKind::Literal ||
            tokens[(*concat)[2].first].kind != XPathTokenKind::Literal)
            return std::nullopt;
        test.before = LiteralValue(tokens[(*concat)[0].first]);
        test.after = LiteralValue(tokens[(*concat)[2].first]);
        std::tie(vBegin, vEnd) = (*concat)[1];
    }
    auto normalize = CallOf(tokens, vBegin, vEnd, "normalize-space");
    if (!normalize || normalize->size() != 1)
        return std::nullopt;
    auto translate = CallOf(tokens, (*normalize)[0].first, (*normalize)[0].second, "translate");
    if (!translate || translate->size() != 3 || (*translate)[0].second != (*translate)[0].first + 1 ||
        !IsPunct(tokens[(*translate)[0].first], "."))
        return std::nullopt;
    // Takes the raw source from the range's first token to its last, spaces included. This relies
    // on tokens being views into the same expression. ReadsNoContext has already refused an empty
    // range.
    auto text = [&](std::pair<size_t, size_t> range) -> std::optional<std::string> {
        if (!ReadsNoContext(tokens, range.first, range.second))
            return std::nullopt;
        const char* start = tokens[range.first].text.data();
        const XPathToken& last = tokens[range.second - 1];
        return std::string(start, static_cast<size_t>(last.text.data() + last.text.size() - start));
    };
    auto from = text((*translate)[1]);
    auto to = text((*translate)[2]);
    auto key = text((*contains)[1]);
    if (!from || !to || !key)
        return std::nullopt;
    test.from = std::move(*from);
    test.to = std::move(*to);
    test.key = std::move(*key);
    return test;
}

// Reads the axis and node test of an index step at tokens[i]; the index after the node test, or
// kNoGroup when there is no such step.
size_t ReadIndexStep(const std::vector<XPathToken>& tokens, size_t i, XPathIndexStep& step)
{
    const size_t n = tokens.size();
    size_t k = 0;
    bool descendantAxis = false;
    if (Is(tokens[i], XPathTokenKind::Operator, "//")) {
        k = i + 1;
    } else if (Is(tokens[i], XPathTokenKind::Operator, "/") && i + 3 < n &&
               Is(tokens[i + 1], XPathTokenKind::Axis, "descendant") && IsPunct(tokens[i + 2], "::")) {
        k = i + 3;
        descendantAxis = true;
    } else {
        return kNoGroup;
    }
    if (k >= n)
        return kNoGroup;
    if (Is(tokens[k], XPathTokenKind::Name, "*")) {
        step.kind = XPathIndexStep::Kind::Elements;
        return k + 1;
    }
    if (IsPlainName(tokens[k])) {
        step.kind = XPathIndexStep::Kind::Elements;
        step.names.emplace_back(tokens[k].text);
        return k + 1;
    }
    if (Is(tokens[k], XPathTokenKind::Function, "text") && k + 2 < n && IsPunct(tokens[k + 1], "(") &&
        IsPunct(tokens[k + 2], ")")) {
        step.kind = XPathIndexStep::Kind::Texts;
        return k + 3;
    }
    if (!descendantAxis && IsPunct(tokens[k], "@") && k + 1 < n && IsPlainName(tokens[k + 1])) {
        step.kind = XPathIndexStep::Kind::Attributes;
        step.names.emplace_back(tokens[k + 1].text);
        return k + 2;
    }
    return kNoGroup;
}

constexpr std::string_view kIndexStepPrefix = "qv-index-";

} // namespace

// For example, step 3 gives "qv-index-3".
std::string IndexStepVariable(size_t step)
{
    return std::string(kIndexStepPrefix) + std::to_string(step);
}

// The inverse of IndexStepVariable: "qv-index-07" gives 7, while the bare prefix or any non-digit
// gives none. The check before each multiply keeps the value near ten million at most, so it
// cannot overflow.
std::optional<size_t> IndexStepOfVariable(std::string_view name)
{
    if (name.substr(0, kIndexStepPrefix.size()) != kIndexStepPrefix || name.size() == kIndexStepPrefix.size())
        return std::nullopt;
    size_t step = 0;
    for (char c : name.substr(kIndexStepPrefix.size())) {
        if (!IsDigit(c) || step > 1'000'000)
            return std::nullopt;
        step = step * 10 + static_cast<size_t>(c - '0');
    }
    return step;
}

namespace {

// Writes a plan's text: the expression's text with each answered step as a variable.
class IndexPlanner {
public:
    IndexPlanner(std::string_view expr, const std::vector<XPathToken>& list, XPathIndexPlan& plan)
        : m_expr(expr), m_list(list), m_plan(plan)
    {}

    // The text of tokens[begin, end); rootContext: "." at this level of predicates is the
    // document element (inside the predicates of a path's first step "/name").
    std::string Plan(size_t begin, size_t end, bool rootContext)
    {
        if (begin >= end)
            return {};
        std::string out;
        // copied is a byte offset into m_expr. All source between replaced spans, whitespace
        // included, is copied verbatim, so untouched parts keep their exact spelling.
        size_t copied = Start(begin);
        // Copies the source up to token from, appends the replacement, and moves copied past token
        // to-1.
        auto replace = [&](size_t from, size_t to, const std::string& text) {
            out.append(m_expr.substr(copied, Start(from) - copied));
            out += text;
            copied = Stop(to - 1);
        };
        for (size_t i = begin; i < end;) {
            // Only in root context are nested predicates planned separately, with "." as their own
            // nodes again. Elsewhere a predicate is walked token by token at this level.
            if (rootContext && IsPunct(m_list[i], "[")) {
                // A nested predicate has nodes of its own as ".".
                size_t after = SkipGroup(m_list, i, end);
                if (after == kNoGroup)
                    break;
                replace(i, after, "[" + Plan(i + 1, after - 1, false) + "]");
                i = after;
                continue;
            }
            // A step joined to a preceding step selects relative to it, so only tokens that begin
            // a path are rewritten.
            if (!StartsAbsolutePath(m_list, i)) {
                ++i;
                continue;
            }
            if (Is(m_list[i], XPathTokenKind::Operator, "/") && i + 1 < end && IsPlainName(m_list[i + 1])) {
                // "/name[...]": its predicates see the document element as ".", and a descendant
                // step after it selects below the document element once the step selects it.
                size_t j = i + 2;
                std::string guard(m_expr.substr(Start(i), Stop(i + 1) - Start(i)));
                bool whole = true;
                while (whole && j < end && IsPunct(m_list[j], "[")) {
                    size_t after = SkipGroup(m_list, j, end);
                    whole = after != kNoGroup;
                    if (whole) {
                        guard += "[" + Plan(j + 1, after - 1, true) + "]";
                        j = after;
                    }
                }
                if (!whole)
                    break;
                XPathIndexStep step;
                // For example, "/html[@lang]//p" gives the guard "/html[@lang]" and a below-root
                // step for "p", and the whole span becomes "$qv-index-0".
                size_t after = j < end ? ReadStep(j, end, step) : kNoGroup;
                if (after != kNoGroup && step.kind != XPathIndexStep::Kind::Attributes) {
                    step.belowRoot = true;
                    step.guard = guard;
                    replace(i, after, Variable(std::move(step)));
                    i = after;
                    continue;
                }
                // Predicates but no index step after them: the span becomes the guard, whose
                // predicates carry their own replacements.
                if (j > i + 2) {
                    replace(i, j, guard);
                    i = j;
                    continue;
                }
            }
            // Inside "/name[...]", ".//x" reads below the document element, so it is planned like
            // a below-root step but without a guard.
            if (rootContext && IsPunct(m_list[i], ".") && i + 1 < end) {
                XPathIndexStep step;
                size_t after = ReadStep(i + 1, end, step);
                if (after != kNoGroup && step.kind != XPathIndexStep::Kind::Attributes) {
                    step.belowRoot = true;
                    replace(i, after, Variable(std::move(step)));
                    i = after;
                    continue;
                }
            }
            XPathIndexStep step;
            if (size_t after = ReadStep(i, end, step); after != kNoGroup) {
                replace(i, after, Variable(std::move(step)));
                i = after;
                continue;
            }
            ++i;
        }
        // Copies the rest up to the range's last token; text after end belongs to the caller.
        out.append(m_expr.substr(copied, Stop(end - 1) - copied));
        return out;
    }

private:
    // Byte offsets of a token's first and one-past-last character in m_expr. These are valid only
    // because TokenizeXPath returns views into the same expression.
    size_t Start(size_t i) const { return static_cast<size_t>(m_list[i].text.data() - m_expr.data()); }
    size_t Stop(size_t i) const { return Start(i) + m_list[i].text.size(); }

    // An index step at tokens[i] whose predicates are all position-free: the index after its
    // node test (its predicates stay in the text), or kNoGroup.
    size_t ReadStep(size_t i, size_t end, XPathIndexStep& step) const
    {
        const size_t testEnd = ReadIndexStep(m_list, i, step);
        if (testEnd == kNoGroup || testEnd > end)
            return kNoGroup;
        std::vector<std::pair<size_t, size_t>> predicates;
        // Every predicate must be position-free, so that applying them to the variable's node-set
        // gives the same nodes as applying them per step. One positional predicate refuses the
        // whole step.
        for (size_t open = testEnd; open < end && IsPunct(m_list[open], "[");) {
            size_t after = SkipGroup(m_list, open, end);
            if (after == kNoGroup || !IsPositionFree(m_list, open + 1, after - 1))
                return kNoGroup;
            predicates.emplace_back(open + 1, after - 1);
            open = after;
        }
        if (step.kind == XPathIndexStep::Kind::Elements && step.names.empty() && !predicates.empty())
            if (auto names = SelfNames(m_list, predicates.front().first, predicates.front().second))
                step.names = std::move(*names);
        for (auto [begin, stop] : predicates) {
            if (step.kind == XPathIndexStep::Kind::Elements)
                if (auto shared = SharedValueAttribute(m_list, begin, stop))
                    step.sharedValues.push_back(std::move(*shared));
            // With a top-level "or", no single term has to hold, so the predicate adds no needed
            // attributes or text tests. sharedValues is read before this check because its own
            // form is an "or" list.
            if (SplitAtOperator(m_list, begin, stop, "or").size() != 1)
                continue;
            for (auto [from, to] : SplitAtOperator(m_list, begin, stop, "and")) {
                if (step.kind == XPathIndexStep::Kind::Elements)
                    if (auto attribute = NeededAttribute(m_list, from, to))
                        step.neededAttributes.push_back(std::move(*attribute));
                if (step.kind != XPathIndexStep::Kind::Attributes)
                    if (auto test = ReadTextTest(m_list, from, to))
                        step.textTests.push_back(std::move(*test));
            }
        }
        return testEnd;
    }

    std::string Variable(XPathIndexStep step)
    {
        m_plan.steps.push_back(std::move(step));
        return "$" + IndexStepVariable(m_plan.steps.size() - 1);
    }

    std::string_view m_expr;
    const std::vector<XPathToken>& m_list;
    XPathIndexPlan& m_plan;
};

} // namespace

// Refuses expressions with variables, so every variable in the planned text is one of the plan's
// steps. It also gives none when no step was replaced.
std::optional<XPathIndexPlan> PlanIndexSteps(std::string_view expr)
{
    std::optional<std::vector<XPathToken>> tokens = TokenizeXPath(expr);
    if (!tokens || tokens->empty())
        return std::nullopt;
    for (const XPathToken& token : *tokens)
        if (token.kind == XPathTokenKind::Variable)
            return std::nullopt;
    XPathIndexPlan plan;
    IndexPlanner planner(expr, *tokens, plan);
    std::string text = planner.Plan(0, tokens->size(), false);
    if (plan.steps.empty())
        return std::nullopt;
    // Plan covers only the first token's start to the last token's end, so leading and trailing
    // whitespace is put back here.
    plan.text = std::string(expr.substr(0, static_cast<size_t>((*tokens)[0].text.data() - expr.data()))) + text +
                std::string(expr.substr(static_cast<size_t>(tokens->back().text.data() - expr.data()) +
                                        tokens->back().text.size()));
    return plan;
}

// Gives none for an unterminated literal, a lone ':' or '!', a bad '$' name, a name other than
// and/or/mod/div where an operator is expected, or any other character. Blank input gives an empty
// list. Tokens are views into expr.
std::optional<std::vector<XPathToken>> TokenizeXPath(std::string_view expr)
{
    std::vector<XPathToken> tokens;
    size_t i = 0;
    const size_t n = expr.size();
    auto push = [&](XPathTokenKind kind, size_t start, size_t end) {
        tokens.push_back({kind, expr.substr(start, end - start)});
        i = end;
    };
    auto next = [&](size_t at) { return at < n ? expr[at] : '\0'; };
    while (true) {
        while (i < n && IsSpace(expr[i]))
            ++i;
        if (i >= n)
            break;
        const char c = expr[i];
        const size_t start = i;
        // A literal ends at the next quote of the same kind; there is no escape.
        if (c == '\'' || c == '"') {
            size_t close = expr.find(c, i + 1);
            if (close == std::string_view::npos)
                return std::nullopt;
            push(XPathTokenKind::Literal, start, close + 1);
        } else if (IsDigit(c) || (c == '.' && IsDigit(next(i + 1)))) {
            size_t end = i;
            while (end < n && IsDigit(expr[end]))
                ++end;
            if (end < n && expr[end] == '.') {
                ++end;
                while (end < n && IsDigit(expr[end]))
                    ++end;
            }
            push(XPathTokenKind::Number, start, end);
        } else if (c == '.') {
            // ".." is one token; "..." becomes ".." then ".".
            push(XPathTokenKind::Punct, start, i + (next(i + 1) == '.' ? 2 : 1));
        } else if (c == '(' || c == ')' || c == '[' || c == ']' || c == ',' || c == '@') {
            push(XPathTokenKind::Punct, start, i + 1);
        } else if (c == ':') {
            if (next(i + 1) != ':')
                return std::nullopt;
            push(XPathTokenKind::Punct, start, i + 2);
        } else if (c == '/') {
            push(XPathTokenKind::Operator, start, i + (next(i + 1) == '/' ? 2 : 1));
        } else if (c == '|' || c == '+' || c == '-' || c == '=') {
            push(XPathTokenKind::Operator, start, i + 1);
        } else if (c == '!') {
            if (next(i + 1) != '=')
                return std::nullopt;
            push(XPathTokenKind::Operator, start, i + 2);
        } else if (c == '<' || c == '>') {
            push(XPathTokenKind::Operator, start, i + (next(i + 1) == '=' ? 2 : 1));
        } else if (c == '*') {
            push(OperatorExpected(tokens) ? XPathTokenKind::Operator : XPathTokenKind::Name, start, i + 1);
        } else if (c == '$') {
            size_t end = SkipName(expr, i + 1);
            // The name after '$' may be prefixed, as in "$p:v"; a ':' not followed by a name start
            // is left out of the token.
            if (end == i + 1 || !IsNameStart(expr[i + 1]))
                return std::nullopt;
            if (next(end) == ':' && IsNameStart(next(end + 1)))
                end = SkipName(expr, end + 1);
            push(XPathTokenKind::Variable, start, end);
        } else if (IsNameStart(c)) {
            size_t end = SkipName(expr, i);
            // Only these four words are valid where an operator is expected. So "div" after an
            // operand is division, and elsewhere it is an element name.
            if (OperatorExpected(tokens)) {
                std::string_view word = expr.substr(start, end - start);
                if (!IsOneOf(word, {"and", "or", "mod", "div"}))
                    return std::nullopt;
                push(XPathTokenKind::Operator, start, end);
                continue;
            }
            // Joins "p:a" and "p:*" into one Name token; a ':' not followed by a name start or '*'
            // fails.
            if (next(end) == ':' && next(end + 1) != ':') {
                if (next(end + 1) == '*') {
                    push(XPathTokenKind::Name, start, end + 2);
                    continue;
                }
                if (!IsNameStart(next(end + 1)))
                    return std::nullopt;
                end = SkipName(expr, end + 1);
            }
            // Whitespace is skipped for the lookahead only, so "count (" is a Function and "child
            // ::" an Axis, while the token text stays the bare name.
            size_t look = end;
            while (look < n && IsSpace(expr[look]))
                ++look;
            XPathTokenKind kind = XPathTokenKind::Name;
            if (next(look) == '(')
                kind = XPathTokenKind::Function;
            else if (next(look) == ':' && next(look + 1) == ':')
                kind = XPathTokenKind::Axis;
            push(kind, start, end);
        } else {
            return std::nullopt;
        }
    }
    return tokens;
}

std::optional<std::vector<std::vector<std::string>>> RequiredElementNames(std::string_view expr)
{
    std::optional<std::vector<XPathToken>> tokens = TokenizeXPath(expr);
    if (!tokens || tokens->empty())
        return std::nullopt;
    std::vector<std::vector<std::string>> paths;
    size_t begin = 0;
    const size_t end = tokens->size();
    // Runs to end inclusive, so the last branch is closed like one ended by "|". "|" inside groups
    // is skipped with the group.
    for (size_t i = 0; i <= end;) {
        if (i < end && OpensGroup((*tokens)[i])) {
            i = SkipGroup(*tokens, i, end);
            if (i == kNoGroup)
                return std::nullopt;
            continue;
        }
        if (i == end || Is((*tokens)[i], XPathTokenKind::Operator, "|")) {
            std::optional<std::vector<std::string>> names = PathNames(*tokens, begin, i);
            if (!names || names->empty())
                return std::nullopt;
            paths.push_back(std::move(*names));
            begin = i + 1;
        }
        ++i;
    }
    return paths;
}

std::string RewriteDescendantSteps(std::string_view expr)
{
    std::optional<std::vector<XPathToken>> tokens = TokenizeXPath(expr);
    if (!tokens)
        return std::string(expr);
    const std::vector<XPathToken>& list = *tokens;
    std::string out;
    size_t copied = 0;
    // Looks for "//" followed by a name test, "*" and prefixed names included, with at least one
    // predicate.
    for (size_t i = 0; i + 2 < list.size(); ++i) {
        if (!Is(list[i], XPathTokenKind::Operator, "//") || list[i + 1].kind != XPathTokenKind::Name ||
            !IsPunct(list[i + 2], "["))
            continue;
        // Every predicate must be plainly boolean. "//li[1]" stays, because it picks the first li
        // of each parent while "/descendant::li[1]" picks the first in the document. "//li[@id]"
        // gives the same nodes either way.
        bool boolean = true;
        for (size_t open = i + 2; boolean && open < list.size() && IsPunct(list[open], "[");) {
            size_t after = SkipGroup(list, open, list.size());
            boolean = after != kNoGroup && IsPlainlyBoolean(list, open + 1, after - 1);
            open = after;
        }
        if (!boolean)
            continue;
        // Copies up to the "//" and writes "/descendant::" in its place; copied skips the two
        // slashes.
        size_t offset = static_cast<size_t>(list[i].text.data() - expr.data());
        out.append(expr.substr(copied, offset - copied));
        out += "/descendant::";
        copied = offset + 2;
    }
    // Any replacement leaves copied at 2 or more, so 0 means nothing was rewritten. Untokenizable
    // input also returns unchanged.
    if (copied == 0)
        return std::string(expr);
    out.append(expr.substr(copied));
    return out;
}
