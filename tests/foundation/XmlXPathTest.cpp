// XPath over documents: selections, node texts, expression values and compiled queries.
#include <gtest/gtest.h>

#include <limits>

#include "XmlTestUtil.h"
#include "foundation/XmlDoc.h"
#include "foundation/XmlXPath.h"

namespace {

// Two xsl:param elements; mapName holds " x " with spaces around it, which GetNodeText returns as
// "x" because white space is not preserved by default.
const char kStylesheet[] = "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>"
                           "<xsl:param name='siteFile' select='0'/><xsl:param name='mapName'> x </xsl:param>"
                           "</xsl:stylesheet>";

// Contains a comment before the first a, three a elements (the second with id='x') and a mixed
// third a with a padded b, a CDATA section, a PI and a comment. The two n values sum to
// 2147483649, one past the int32 range.
const char kSite[] = "<site url='http://root/'><!--c--><a>one</a><a id='x'>two</a>"
                     "<a>three<b>  four </b><![CDATA[<five>]]><?pi six?><!--seven--></a>"
                     "<n>2147483648</n><n>1</n></site>";

} // namespace

TEST(XmlXPathTest, SelectionNamespacesBelongToTheDocument)
{
    CXmlDoc doc;
    doc.LoadXML(kStylesheet);
    // Before SetXslNamespace the xsl prefix is undeclared, so the selection fails and yields an
    // empty vector instead of throwing.
    EXPECT_TRUE(doc.SelectNodes("/xsl:stylesheet/xsl:param").empty());
    doc.SetXslNamespace();
    EXPECT_TRUE(doc.HasXslNamespace());
    std::vector<XmlNode> params = doc.SelectNodes("/xsl:stylesheet/xsl:param");
    ASSERT_EQ(params.size(), 2u);
    // A free function given any node of the document finds them.
    EXPECT_EQ(GetNodeText("../xsl:param[@name='mapName']", params[0]), "x");
    // The wrapper keeps the namespace for documents it loads later.
    doc.LoadXML(kStylesheet);
    // The second LoadXML replaces the document, so both params being found again shows the
    // namespace binding was re-applied.
    EXPECT_EQ(doc.SelectNodes("//xsl:param").size(), 2u);
}

TEST(XmlXPathTest, BadSelectionsGiveNothingAndALogLine)
{
    CXmlDoc doc;
    doc.LoadXML(kSite);
    ScopedErrorLog log;
    // Each expression fails differently: a syntax error, a number instead of a node-set, an
    // undeclared prefix, an XSLT-only function, and an empty expression. Every one gives an empty
    // selection and an empty text.
    for (const char* xpath : {"((", "count(//a)", "//undeclared:a", "current()", ""}) {
        EXPECT_TRUE(doc.SelectNodes(xpath).empty()) << xpath;
        EXPECT_EQ(GetNodeText(xpath, doc.Document()), "") << xpath;
    }
    // Only three of the five failures have their log wording checked; the other two only need to
    // yield nothing.
    std::string text = log.Text();
    EXPECT_NE(text.find("XPath \"((\" failed"), std::string::npos) << text;
    EXPECT_NE(text.find("XPath \"count(//a)\" failed: the result is not a node-set"), std::string::npos) << text;
    EXPECT_NE(text.find("XPath \"//undeclared:a\" failed"), std::string::npos) << text;
}

TEST(XmlXPathTest, NodeTextsFollowTheNodeKind)
{
    CXmlDoc doc;
    doc.LoadXML(kSite);
    XmlNode root = doc.Document();
    struct Case {
        const char* xpath;
        const char* expected;
    };
    // GetNodeText of a selection uses its first node, and the text depends on the node kind. An
    // out-of-range index such as a[9] selects nothing and gives "".
    const Case cases[] = {
        {"/site/@url", "http://root/"},
        {"//a", "one"},                   // the first in document order
        {"//a[3]", "three  four <five>"}, // text and CDATA, no comments or PIs
        {"//b", "four"},                  // trimmed: the document does not preserve white space
        {"//comment()", "c"},
        {"//processing-instruction()", "six"},
        {"//a[9]", ""},
        {"(//a)[last()]", "three  four <five>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetNodeText(c.xpath, root), c.expected) << c.xpath;

    // The second a in document order, the one with id='x', used as a relative context.
    XmlNode second = doc.SelectNodes("//a")[1];
    EXPECT_EQ(GetNodeText("@id", second), "x") << "relative to the node given";

    // Preserving white space changes the text of an already loaded document, so the b text comes
    // back with its padding.
    doc.SetPreserveWhiteSpace(true);
    EXPECT_EQ(GetNodeText("//b", root), "  four ");
}

TEST(XmlXPathTest, IntegersAreReadLikeTheOriginalReader)
{
    struct Case {
        const char* text;
        int64_t expected;
    };
    // ParseXmlInt64 skips leading white space, takes one sign directly before the digits and stops
    // at the first non-digit. For example, "2.147483649e+09" stops at '.' and gives 2, and "- 5"
    // has no digit after the sign and gives 0. Values beyond int64 clamp to max or min.
    const Case cases[] = {
        {"42", 42},
        {"  \t\n-7", -7},
        {"+3", 3},
        {"12abc", 12},
        {"abc", 0},
        {"", 0},
        {"- 5", 0},
        {"2.147483649e+09", 2},
        {"9223372036854775807", std::numeric_limits<int64_t>::max()},
        {"99999999999999999999", std::numeric_limits<int64_t>::max()},
        {"-9223372036854775808", std::numeric_limits<int64_t>::min()},
        {"-99999999999999999999", std::numeric_limits<int64_t>::min()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseXmlInt64(c.text), c.expected) << c.text;

    CXmlDoc doc;
    doc.LoadXML("<r><n> 17 </n></r>");
    // GetNodeInt parses the node text " 17 " with the same rules as ParseXmlInt64.
    EXPECT_EQ(GetNodeInt("/r/n", doc.Document()), 17);
}

TEST(XmlXPathTest, ExpressionValuesFollowTheNodeGiven)
{
    CXmlDoc doc;
    doc.LoadXML(kSite);
    XmlNode root = doc.Document();
    XmlNode site = doc.DocumentElement();
    XmlNode secondA = doc.SelectNodes("//a")[1];
    XmlNode attribute = doc.SelectNodes("/site/@url")[0];
    XmlNode text = doc.SelectNodes("//a[1]/text()")[0];
    XmlNode comment = doc.SelectNodes("/site/comment()")[0];
    XmlNode pi = doc.SelectNodes("//processing-instruction()")[0];
    struct Case {
        const char* expr;
        XmlNode node;
        const char* expected;
    };
    // Attribute and text nodes return their own value without evaluating the expression, while
    // comment, PI and null nodes return "". Numbers print as integers when whole; 1 div 3 shows 16
    // significant digits. A node-set gives its first node's text.
    const Case cases[] = {
        {"count(//a)", site, "3"},
        {"concat(\"it's\", ' \"q\" ', string(1 < 2))", site, "it's \"q\" true"},
        {"@url", root, "http://root/"}, // the document node stands for its root element
        {"@id", secondA, "x"},
        {"count(//a)", attribute, "http://root/"}, // its own value, not evaluated
        {"count(//a)", text, "one"},
        {"count(//a)", comment, ""},
        {"count(//a)", pi, ""},
        {"count(//a)", XmlNode(), ""},
        {"((", site, ""},
        {"sum(//n)", site, "2147483649"},
        {"1 div 3", site, "0.3333333333333333"},
        {"10000000000", site, "10000000000"},
        {"0 div 0", site, "NaN"},
        {"-1 div 0", site, "-Infinity"},
        {"//a", site, "one"},
        {"//missing", site, ""},
        {"name(/*)", secondA, "site"}, // absolute paths see the whole document
        {"current()", site, ""},
        {"format-number(1, '0')", site, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EvalXPathString(c.expr, c.node), c.expected) << c.expr;
    // EvalXPathInt returns 2147483649, so the sum is not cut to 32 bits.
    EXPECT_EQ(EvalXPathInt("sum(//n)", site), 2147483649);
}

TEST(XmlXPathTest, QueriesBindVariablesAsStrings)
{
    CXmlDoc doc;
    doc.LoadXMLUtf8("<r><a id=\"a'b&quot;c\">hit</a><a id='other'/><p/></r>");
    std::string error;
    // Compiled once, then evaluated with name-to-string bindings. The bound value holds both quote
    // kinds, which no single XPath string literal can hold.
    std::optional<CXPathQuery> query = CXPathQuery::Compile("//a[@id=$v]", error);
    ASSERT_TRUE(query.has_value()) << error;
    std::optional<std::vector<XmlNode>> nodes = query->Select(doc.Document(), {{"v", "a'b\"c"}}, error);
    ASSERT_TRUE(nodes.has_value()) << error;
    ASSERT_EQ(nodes->size(), 1u);
    EXPECT_EQ(TextContent(nodes->front()), "hit");
    EXPECT_EQ(query->EvalString(doc.Document(), {{"v", "a'b\"c"}}), "hit");

    // Reused on another document and with another value.
    CXmlDoc other;
    other.LoadXML("<r><a id='z'>zed</a></r>");
    // The same compiled query runs against a second document with a new value for v.
    nodes = query->Select(other.Document(), {{"v", "z"}}, error);
    ASSERT_TRUE(nodes.has_value());
    EXPECT_EQ(nodes->size(), 1u);

    // Unbound variables and results that are not node-sets are errors, not hits.
    EXPECT_FALSE(query->Select(doc.Document(), {}, error).has_value());
    EXPECT_FALSE(error.empty());
    std::optional<CXPathQuery> boolean = CXPathQuery::Compile("count(//p) > 0", error);
    ASSERT_TRUE(boolean.has_value());
    error.clear();
    EXPECT_FALSE(boolean->Select(doc.Document(), {}, error).has_value());
    // A boolean result is rejected by Select with this exact message, while EvalString converts
    // the same result to "true".
    EXPECT_EQ(error, "the result is not a node-set");
    EXPECT_EQ(boolean->EvalString(doc.Document(), {}), "true");

    for (const char* bad : {"((", "//a[", "1 +", "$"}) {
        error.clear();
        EXPECT_FALSE(CXPathQuery::Compile(bad, error).has_value()) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
    // No EXSLT or XSLT functions here.
    for (const char* expr : {"key('k', 'v')", "str:tokenize('a b')"}) {
        std::optional<CXPathQuery> query = CXPathQuery::Compile(expr, error);
        ASSERT_TRUE(query.has_value()) << expr;
        EXPECT_FALSE(query->Select(doc.Document(), {}, error).has_value()) << expr;
        EXPECT_EQ(query->EvalString(doc.DocumentElement(), {}), "") << expr;
    }
}

TEST(XmlXPathTest, TranslateMapsDropsAndKeepsCharactersAsTheLanguageSays)
{
    // The texts reach translate() through the document, so that any bytes the XML allows do.
    struct Case {
        const char* text;
        const char* expr;
        const char* value;
    };
    const Case cases[] = {
        {"Hello, World!", "translate(., 'ABCDEFGHIJKLMNOPQRSTUVWXYZ,!', 'abcdefghijklmnopqrstuvwxyz  ')", "hello  world "},
        // The first occurrence in the list counts; characters beyond the replacements are dropped.
        {"aabbcc", "translate(., 'aba', 'xyz')", "xxyycc"},
        {"a-b'c", "translate(., concat('-', \"'\"), ' ')", "a bc"},
        {"", "translate(., 'a', 'b')", ""},
        // Characters of several bytes are kept, or mapped through the engine's own function.
        {"Straße ÄBC €", "translate(., 'ABC', 'abc')", "Straße Äbc €"},
        {"Straße ÄBC", "translate(., 'ÄB', 'äb')", "Straße äbC"},
        {"ab", "translate(., 'a', 'é')", "éb"},
    };
    for (const Case& c : cases) {
        CXmlDoc doc;
        // Each text is wrapped in an r element and parsed as UTF-8, so translate sees the
        // document's characters.
        doc.LoadXMLUtf8(std::string("<r>") + c.text + "</r>");
        EXPECT_EQ(EvalXPathString(c.expr, doc.DocumentElement()), c.value) << c.text << " " << c.expr;
    }
}

TEST(XmlXPathTest, EvaluatorsBindNodeSetsOnEachReference)
{
    CXmlDoc doc;
    doc.LoadXML("<r><a n='1'/><b/><a n='2'><a n='3'/></a></r>");
    std::vector<XmlNode> as = doc.SelectNodes("//a");
    ASSERT_EQ(as.size(), 3u);
    int asked = 0;
    // The callback answers only the name "as", adding all three a nodes. For any other name it
    // returns false, which the evaluator reports as an error.
    XPathNodeSetVariables variables = [&](std::string_view name, XPathNodeSetBuilder& out) {
        if (name != "as")
            return false;
        ++asked;
        for (XmlNode node : as)
            out.Add(node);
        return true;
    };
    std::string error;
    CXPathEvaluator evaluator;
    // Each expression is checked against the same expression with every $as replaced by //a,
    // evaluated by SelectNodes.
    for (const char* expr : {"$as[@n > 1]", "$as[a] | ($as)[1]", "($as)[last()]/..", "$as/@n"}) {
        std::optional<CXPathQuery> query = CXPathQuery::Compile(expr, error);
        ASSERT_TRUE(query) << expr;
        std::string plain = expr;
        for (size_t at; (at = plain.find("$as")) != std::string::npos;)
            plain.replace(at, 3, "//a");
        std::optional<std::vector<XmlNode>> nodes = evaluator.Select(*query, doc.Document(), variables, error);
        ASSERT_TRUE(nodes) << expr << ": " << error;
        EXPECT_EQ(*nodes, doc.SelectNodes(plain)) << expr;
    }
    // The four expressions hold five $as references in all, so the callback runs once per
    // reference and nothing is cached between references or queries.
    EXPECT_EQ(asked, 5);
    std::optional<CXPathQuery> unknown = CXPathQuery::Compile("$other", error);
    ASSERT_TRUE(unknown);
    // The callback rejects $other, so Select fails and sets error.
    EXPECT_FALSE(evaluator.Select(*unknown, doc.Document(), variables, error));
    EXPECT_FALSE(error.empty());
}
