// XPath read as text: tokens by the language's lexical rules, the element names a location path
// needs, and the "//name[test]" rewrite, which applies only where the selection cannot change.
#include <gtest/gtest.h>

#include "checking/XPathShape.h"
#include "foundation/XmlDoc.h"
#include "foundation/XmlXPath.h"

namespace {

// Renders each token as "kind:text " so a case can be written as one string; kNames must follow
// the order of XPathToken's kinds, and a failed tokenization shows as "(none)".
std::string Kinds(std::string_view expr)
{
    std::optional<std::vector<XPathToken>> tokens = TokenizeXPath(expr);
    if (!tokens)
        return "(none)";
    std::string out;
    for (const XPathToken& token : *tokens) {
        static const char* const kNames[] = {"lit", "num", "var", "name", "fn", "axis", "op", "p"};
        out += std::string(kNames[static_cast<int>(token.kind)]) + ":" + std::string(token.text) + " ";
    }
    return out;
}

} // namespace

TEST(XPathShapeTest, TokensFollowTheLexicalRules)
{
    struct Case {
        const char* expr;
        const char* tokens;
    };
    // An unclosed literal, two names in a row and "#" give no tokens, while "//p[" still
    // tokenizes: brackets are not balanced at this level.
    const Case cases[] = {
        {"//img[not(@alt)]", "op:// name:img p:[ fn:not p:( p:@ name:alt p:) p:] "},
        // "*" after a name multiplies; after "/" or "@" it is a name test.
        {"a * * div @*", "name:a op:* name:* op:div p:@ name:* "},
        {"child::x/@wsx-line", "axis:child p::: name:x op:/ p:@ name:wsx-line "},
        {"svg:rect | xlink:* ", "name:svg:rect op:| name:xlink:* "},
        {"$v != 'a\"b' and .5 >= ..", "var:$v op:!= lit:'a\"b' op:and num:.5 op:>= p:.. "},
        {"node ( )", "fn:node p:( p:) "},
        {"5-3", "num:5 op:- num:3 "},
        {"//p[", "op:// name:p p:[ "},
        {"'open", "(none)"},
        {"a b", "(none)"},
        {"#x", "(none)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Kinds(c.expr), c.tokens) << c.expr;
}

// Gives one list of element names per union branch; when any branch cannot be reduced to named
// element steps (a wildcard, only an attribute, a function call, a filtered expression, a prefixed
// name, or empty input) the whole answer is nullopt.
TEST(XPathShapeTest, RequiredNamesOnlyForUnionsOfLocationPaths)
{
    using Names = std::vector<std::vector<std::string>>;
    struct Case {
        const char* expr;
        std::optional<Names> names;
    };
    const Case cases[] = {
        {"//img[not(@alt)]", Names{{"img"}}},
        {"/doc/wsx-linksin/wsx-link[@x]", Names{{"doc", "wsx-linksin", "wsx-link"}}},
        {"//meta[@name='a']/@content", Names{{"meta"}}},
        {"//h1 | //h2[.//b]", Names{{"h1"}, {"h2"}}},
        {"descendant::td/preceding::th", Names{{"td", "th"}}},
        // Names inside predicates are not needed by the path itself.
        {"//*[self::p]", std::nullopt},
        {"//p | //*", std::nullopt},
        {"//@href", std::nullopt},
        {"count(//p) > 0", std::nullopt},
        {"(//p)[1]", std::nullopt},
        {"//svg:rect", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RequiredElementNames(c.expr), c.names) << c.expr;
}

// "//p[1]" counts positions among the children of each parent, but "/descendant::p[1]" counts
// among all descendants, so the rewrite is kept to steps whose predicates are plain boolean tests.
// In "//div//p[...]" only the step with predicates changes, and paths inside predicates or
// literals stay as written.
TEST(XPathShapeTest, DescendantStepsAreRewrittenOnlyForBooleanTests)
{
    struct Case {
        const char* expr;
        const char* rewritten;
    };
    const Case cases[] = {
        {"//img[not(@alt)]", "/descendant::img[not(@alt)]"},
        {"//a[@href and contains(@href, '//')]", "/descendant::a[@href and contains(@href, '//')]"},
        {"//div//p[@class='x'][b]", "//div/descendant::p[@class='x'][b]"},
        {"//*[@style]|//font[@size > 3]", "/descendant::*[@style]|/descendant::font[@size > 3]"},
        {"//p[.//img[1]]", "/descendant::p[.//img[1]]"},
        // Unchanged: no predicate (the engine does it), a number, position() or last(), a
        // variable, a string function, arithmetic, an axis step.
        {"//p", "//p"},
        {"//p[1]", "//p[1]"},
        {"//p[position() = 2]", "//p[position() = 2]"},
        {"//p[not(last())]", "//p[not(last())]"},
        {"//p[$x]", "//p[$x]"},
        {"//p[string(@a)]", "//p[string(@a)]"},
        {"//p[@a + 1]", "//p[@a + 1]"},
        {"//p[@a][2]", "//p[@a][2]"},
        {"//child::p[@a]", "//child::p[@a]"},
        {"'//p[@a]'", "'//p[@a]'"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RewriteDescendantSteps(c.expr), c.rewritten) << c.expr;
}

// Checks the rewrite against a real document; the ASSERT_NE makes sure each expression was
// actually rewritten, so the comparison is not trivially true.
TEST(XPathShapeTest, RewrittenExpressionsSelectTheSameNodes)
{
    CXmlDoc doc;
    doc.LoadXML("<doc><div><p a='1'>x<img/></p><p a='2'><b>y</b></p></div><p class='x'><img alt='z'/><img/></p>"
                "<font size='4'/></doc>");
    const char* const expressions[] = {
        "//img[not(@alt)]", "//div//p[@a='2'][b]", "//*[@a]|//font[@size > 3]", "//p[.//img]", "//p[@a and not(b)]",
    };
    for (const char* expr : expressions) {
        std::string rewritten = RewriteDescendantSteps(expr);
        ASSERT_NE(rewritten, expr);
        EXPECT_EQ(doc.SelectNodes(expr), doc.SelectNodes(rewritten)) << expr;
    }
}
