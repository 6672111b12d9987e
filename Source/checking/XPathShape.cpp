// XPath expressions read as text: the tokenizer, the names a location path needs and the
// rewrite of "//name[test]" steps.
#include "checking/XPathShape.h"

#include <algorithm>

namespace {

constexpr size_t kNoGroup = static_cast<size_t>(-1);

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Bytes of multi-byte UTF-8 characters count as name characters: the engine has already
// accepted the expression, or will refuse it.
bool IsNameStart(char c)
{
    auto u = static_cast<unsigned char>(c);
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u == '_' || u >= 0x80;
}

bool IsNameChar(char c)
{
    return IsNameStart(c) || IsDigit(c) || c == '.' || c == '-';
}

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
    for (size_t i = begin; i < end; ++i) {
        if (tokens[i].kind == XPathTokenKind::Variable)
            return false;
        if (tokens[i].kind == XPathTokenKind::Function && IsOneOf(tokens[i].text, {"position", "last"}))
            return false;
    }
    bool comparison = false;
    bool arithmetic = false;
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
    if (tokens[begin].kind == XPathTokenKind::Function && begin + 1 < end && IsPunct(tokens[begin + 1], "(") &&
        SkipGroup(tokens, begin + 1, end) == end)
        return IsOneOf(tokens[begin].text, {"not", "contains", "starts-with", "boolean", "true", "false", "lang"});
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
        while (i < end && IsPunct(tokens[i], "[")) {
            i = SkipGroup(tokens, i, end);
            if (i == kNoGroup)
                return std::nullopt;
        }
        if (i < end && !IsPathOperator(tokens[i]))
            return std::nullopt;
    }
    return names;
}

} // namespace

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
            if (end == i + 1 || !IsNameStart(expr[i + 1]))
                return std::nullopt;
            if (next(end) == ':' && IsNameStart(next(end + 1)))
                end = SkipName(expr, end + 1);
            push(XPathTokenKind::Variable, start, end);
        } else if (IsNameStart(c)) {
            size_t end = SkipName(expr, i);
            if (OperatorExpected(tokens)) {
                std::string_view word = expr.substr(start, end - start);
                if (!IsOneOf(word, {"and", "or", "mod", "div"}))
                    return std::nullopt;
                push(XPathTokenKind::Operator, start, end);
                continue;
            }
            if (next(end) == ':' && next(end + 1) != ':') {
                if (next(end + 1) == '*') {
                    push(XPathTokenKind::Name, start, end + 2);
                    continue;
                }
                if (!IsNameStart(next(end + 1)))
                    return std::nullopt;
                end = SkipName(expr, end + 1);
            }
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
    for (size_t i = 0; i + 2 < list.size(); ++i) {
        if (!Is(list[i], XPathTokenKind::Operator, "//") || list[i + 1].kind != XPathTokenKind::Name ||
            !IsPunct(list[i + 2], "["))
            continue;
        bool boolean = true;
        for (size_t open = i + 2; boolean && open < list.size() && IsPunct(list[open], "[");) {
            size_t after = SkipGroup(list, open, list.size());
            boolean = after != kNoGroup && IsPlainlyBoolean(list, open + 1, after - 1);
            open = after;
        }
        if (!boolean)
            continue;
        size_t offset = static_cast<size_t>(list[i].text.data() - expr.data());
        out.append(expr.substr(copied, offset - copied));
        out += "/descendant::";
        copied = offset + 2;
    }
    if (copied == 0)
        return std::string(expr);
    out.append(expr.substr(copied));
    return out;
}
