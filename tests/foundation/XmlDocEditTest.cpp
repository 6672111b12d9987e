// Editing documents through XPath selections, and the conversion of values to text.
#include <gtest/gtest.h>

#include <limits>

#include "XmlTestUtil.h"
#include "foundation/XmlDoc.h"
#include "foundation/XmlXPath.h"

// Each case pairs an XmlValue with the text VariantToString must give: a string with markup
// characters is returned as is, 32- and 64-bit integers print in plain decimal, and doubles print
// without an exponent or trailing zeros, so 2147483649.0 gives "2147483649" and -0.0 gives "0".
TEST(XmlDocEditTest, ValuesBecomeDecimalText)
{
    struct Case {
        XmlValue value;
        const char* expected;
    };
    const Case cases[] = {
        {std::string("text & <more>"), "text & <more>"},
        {int32_t{-12}, "-12"},
        {std::numeric_limits<int64_t>::max(), "9223372036854775807"},
        {0.1, "0.1"},
        {2147483649.0, "2147483649"},
        {-0.0, "0"},
    };
    // Streaming c.expected into the assertion names the failing case in the gtest message.
    for (const Case& c : cases)
        EXPECT_EQ(VariantToString(c.value), c.expected) << c.expected;
}

TEST(XmlDocEditTest, NodeTextIsLiteral)
{
    CXmlDoc doc;
    doc.LoadXML("<prefs><rules><rule ruleid='ErrPageWeight'><max>1<b/>2</max></rule></rules><t a='1'/></prefs>");
    const std::string value = "1 < 2 & 3 ]]> &amp;";
    // SetNodeText replaces every child of the max element, including the <b/> element, with one
    // text node. The value holds '<', '&', "]]>" and an entity-like "&amp;", so reading it back
    // unchanged shows none of it was taken as markup.
    doc.SetNodeText("//max", value);
    EXPECT_EQ(GetNodeText("//max", doc.Document()), value);
    EXPECT_TRUE(doc.SelectNodes("//max/b").empty()) << "the children were replaced";
    // The result still parses as it was written.
    CXmlDoc again;
    // Reparsing the serialised output checks that the writer escaped the text well enough to come
    // back identical.
    again.LoadXML(Serialize(doc.Document()));
    EXPECT_EQ(GetNodeText("//max", again.Document()), value);

    // SetPageWeightMax writes into the same max element, which then reads back as the integer
    // 500000.
    SetPageWeightMax(doc, 500000);
    EXPECT_EQ(GetNodeInt("//max", doc.Document()), 500000);

    // Only elements take text; nothing selected changes nothing.
    std::string before = Serialize(doc.Document());
    // An attribute selection, a selection that matches nothing and the unparseable XPath "((" must
    // all leave the serialisation byte for byte as it was, and none of them may throw.
    doc.SetNodeText("//t/@a", "x");
    doc.SetNodeText("//missing", "x");
    doc.SetNodeText("((", "x");
    EXPECT_EQ(Serialize(doc.Document()), before);
}

TEST(XmlDocEditTest, AttributesAreChangedNeverAdded)
{
    CXmlDoc doc;
    doc.LoadXML("<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>"
                "<xsl:output method='html' encoding='ISO-8859-1'/>"
                "<xsl:param name='n' select='1'/><xsl:param name='m'/></xsl:stylesheet>");
    // Binds the xsl prefix so the xsl:-prefixed XPath selections below resolve.
    doc.SetXslNamespace();
    std::string before = Serialize(doc.Document());
    // Param m has no select attribute, so SetAttribute and SetSelectNumber do not add one. With
    // the nonexistent param also selected, the document stays unchanged.
    doc.SetAttribute("//xsl:param[@name='m']", "select", "'x'");
    doc.SetSelectNumber("//xsl:param[@name='m']", 5);
    doc.SetAttribute("//xsl:param[@name='missing']", "select", "'x'");
    EXPECT_EQ(Serialize(doc.Document()), before);

    // Param n already has select='1', so the number replaces that text, giving "-42".
    doc.SetSelectNumber("//xsl:param[@name='n']", -42);
    EXPECT_EQ(GetNodeText("//xsl:param[@name='n']/@select", doc.Document()), "-42");
    // Quotes, '<' and '&' read back literally from the attribute, so escaping them is left to the
    // serialiser.
    doc.SetAttribute("//xsl:param[@name='n']", "select", std::string("'a\"b'<&"));
    EXPECT_EQ(GetNodeText("//xsl:param[@name='n']/@select", doc.Document()), "'a\"b'<&");

    // The stylesheet already declares an encoding, so its value is overwritten.
    doc.SetXslOutputEncoding("windows-1252");
    EXPECT_EQ(GetNodeText("//xsl:output/@encoding", doc.Document()), "windows-1252");

    // A template that declares no encoding keeps its default.
    CXmlDoc plain;
    plain.LoadXML("<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>"
                  "<xsl:output method='html'/></xsl:stylesheet>");
    before = Serialize(plain.Document());
    // With no encoding attribute on xsl:output, nothing is added and the serialisation stays equal
    // to before.
    plain.SetXslOutputEncoding("UTF-8");
    EXPECT_EQ(Serialize(plain.Document()), before);
}
