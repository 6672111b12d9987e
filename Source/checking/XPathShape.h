// What the rule runner can tell from the text of an XPath 1.0 expression without evaluating it:
// its tokens (by the language's lexical rules, which tell a name test "*" from a multiplication
// and "and" from an element name by the token before), the element names a location path cannot
// select anything without, a faster spelling of "//name[boolean test]" steps, and the steps an
// index of the document's names answers.
//
// Both answers are only ever used to skip or speed up work whose result they do not change: an
// expression they cannot read is left to the engine as it stands.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class XPathTokenKind {
    Literal,  // '...' or "..."
    Number,
    Variable, // $name
    Name,     // a name test: NCName, prefix:NCName, prefix:* or *
    Function, // a function name or node type before "("
    Axis,     // an axis name before "::"
    Operator, // and or mod div * / // | + - = != < <= > >=
    Punct,    // ( ) [ ] . .. @ , ::
};

struct XPathToken {
    XPathTokenKind kind;
    std::string_view text; // a view into the expression
};

// The tokens of the expression; none when it breaks the lexical rules (an unterminated literal,
// a character outside the language, a name where only an operator may stand).
std::optional<std::vector<XPathToken>> TokenizeXPath(std::string_view expr);

// For an expression that is one location path or a union of them: per path, the names of the
// element name tests of its own steps (not those inside predicates) on axes whose nodes are
// elements. A path selects nothing in a document without an element of one of its names, so the
// union selects nothing when every path misses one. None when the expression has another form
// or one of its paths names no element.
std::optional<std::vector<std::vector<std::string>>> RequiredElementNames(std::string_view expr);

// Every step "//N[p]..." (N a name or "*") whose predicates are all plainly boolean (a comparison,
// and/or, not(), contains(), starts-with(), boolean(), true(), false(), lang(), or a path test,
// with no position(), last() or variable anywhere inside) written as "/descendant::N[p]...",
// which selects the same nodes without visiting every node's children. The text as it is when
// nothing applies or it does not tokenize.
std::string RewriteDescendantSteps(std::string_view expr);

// A first step of an absolute location path that an index of the document's nodes by name
// answers: "//N", "//*", "//text()", "//@a", "/descendant::N", "/descendant::*" or
// "/descendant::text()" (names without a prefix), the same after "/name[...]" or after "." in
// that step's own predicates, whose predicates are all plainly boolean (as
// RewriteDescendantSteps reads them) or string functions (normalize-space(@a) ...), so that they
// hold alike on the step's nodes in any order.
struct XPathIndexStep {
    enum class Kind { Elements, Attributes, Texts };
    Kind kind = Kind::Elements;
    // Elements: the names, one of which the selected elements have (none: any element); read
    // from the name test, or for "*" from a first predicate "self::a or self::b[...] or ...".
    // Attributes: the one name.
    std::vector<std::string> names;
    // Elements: attributes without a prefix that every selected element has, read from the
    // predicates' terms joined by "and": "@a", "normalize-space(@a)", "@a = 'text'" (any
    // comparison with a literal or a number).
    std::vector<std::string> neededAttributes;
    // Only nodes below the document element: the step follows a first step "/name[...]"
    // (".//x" in its predicates, or "/name[...]//x"). guard: that first step's text (a plan's
    // text itself) when the step follows it; the step selects nothing when the guard does not
    // select the document element.
    bool belowRoot = false;
    std::string guard;
    // Attributes without a prefix whose value a selected element shares with another element:
    // a predicate "@a = axis::.../@a or ..." whose every term compares with the same attribute
    // of other elements (axis preceding, following, ancestor or descendant).
    std::vector<std::string> sharedValues;
    // Terms "contains(V, key)" of the predicates (joined by "and") that every selected node
    // passes, where V is "normalize-space(translate(., from, to))", alone or as the middle of
    // "concat(before, V, after)"; from, to and key are expression texts that read no context
    // (literals, absolute paths), before and after the literals' values.
    struct TextTest {
        std::string from;
        std::string to;
        std::string key;
        std::string before;
        std::string after;
        friend bool operator==(const TextTest&, const TextTest&) = default;
    };
    std::vector<TextTest> textTests;
};

// The name of the variable that stands for the step of that number in a plan's text.
std::string IndexStepVariable(size_t step);
// The number of the step a variable of a plan's text stands for; none for other names.
std::optional<size_t> IndexStepOfVariable(std::string_view name);

struct XPathIndexPlan {
    // The expression with a variable (IndexStepVariable) in place of each answered step's axis
    // and node test; the predicates stay where they were.
    std::string text;
    std::vector<XPathIndexStep> steps;
};
// None when the expression does not tokenize, names variables of its own, or has no such step.
// The plan's text selects the same nodes as the expression when each variable holds the nodes
// its step's axis and node test select, in document order.
std::optional<XPathIndexPlan> PlanIndexSteps(std::string_view expr);
