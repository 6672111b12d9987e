// The node API: building the page model, reading and changing trees, and instruction texts.
#include <gtest/gtest.h>

#include <clocale>
#include <limits>

#include "XmlTestUtil.h"
#include "foundation/XmlDoc.h"
#include "foundation/XmlNode.h"
#include "foundation/XmlXPath.h"
#include "support/TempDir.h"

namespace {

// Sets LC_NUMERIC for one scope when the locale exists.
class ScopedNumericLocale {
public:
    // Passing nullptr to setlocale only queries the current name. It is copied into a std::string
    // because a later setlocale call may overwrite the returned buffer.
    explicit ScopedNumericLocale(const char* name) : m_old(std::setlocale(LC_NUMERIC, nullptr))
    {
        // If the named locale is not installed, setlocale returns null, m_set stays false and
        // LC_NUMERIC is unchanged.
        m_set = std::setlocale(LC_NUMERIC, name) != nullptr;
    }
    // Restores the saved locale in both cases.
    ~ScopedNumericLocale() { std::setlocale(LC_NUMERIC, m_old.c_str()); }
    bool IsSet() const { return m_set; }

private:
    std::string m_old;
    bool m_set = false;
};

// The model of a small page, built the way the checkers build it.
void BuildModel(CXmlDoc& doc)
{
    // SetPreserveWhiteSpace(true) keeps whitespace in text, such as the trailing space of the
    // first text below.
    doc.Create();
    doc.SetPreserveWhiteSpace(true);
    XmlNode root = AppendElement(doc.Document(), "doc");
    SetAttr(root, "title", "Fish & \"Chips\" <'n'>");
    // The int64, int32 and double overloads of SetAttr each store a decimal text, which the golden
    // file must match.
    SetAttr(root, "wsx-bytes", std::numeric_limits<int64_t>::max());
    SetAttr(root, "wsx-line", int32_t{1});
    SetAttr(root, "wsx-ratio", 0.1);
    SetAttr(root, "xml:lang", "de");
    XmlNode p = AppendElement(root, "p");
    XmlNode first = AppendText(p, "1 < 2 & 3 ");
    // Appending text right after a text child merges the two, so the returned node equals first
    // and p ends up with a single text child.
    XmlNode merged = AppendText(p, "]]> done");
    EXPECT_EQ(first, merged) << "the second text joins the first";
    AppendChild(p, CreateComment(doc, " note "));
    AppendChild(root, CreatePI(doc, "wsxml-option", "name='a' value='1'"));
    // Prefixed names are accepted here with no namespace declaration.
    XmlNode svg = AppendElement(root, "svg:rect");
    SetAttr(svg, "svg:width", int32_t{-5});
}

} // namespace

TEST(XmlNodeTest, TheModelSerialisesToItsGoldenFile)
{
    // German locales use a comma as the decimal separator. If number writing followed LC_NUMERIC,
    // 0.1 would come out as "0,1" and the golden comparison would fail.
    ScopedNumericLocale german("de_DE.UTF-8");
    CXmlDoc doc;
    BuildModel(doc);
    std::string golden = ReadFileBytes(std::string(QV_TEST_DATA_DIR) + "/xml/model.xml");
    EXPECT_EQ(Serialize(doc.Document()), golden);
    EXPECT_EQ(doc.SelectNodes("/doc/p/text()").size(), 1u);
    EXPECT_EQ(GetNodeText("/doc/@xml:lang", doc.Document()), "de");
    // "@wsx-ratio * 10" evaluates to "1" only if the attribute was stored as "0.1" with a point.
    EXPECT_EQ(EvalXPathString("@wsx-ratio * 10", doc.DocumentElement()), "1");

    // Written text reads back literally.
    XmlNode root = doc.DocumentElement();
    EXPECT_EQ(GetAttr(root, "title"), "Fish & \"Chips\" <'n'>");
    EXPECT_EQ(GetAttr(root, "xml:lang"), "de");
    // A missing attribute gives std::nullopt, not an empty string.
    EXPECT_EQ(GetAttr(root, "missing"), std::nullopt);
    EXPECT_EQ(TextContent(FirstChild(root)), "1 < 2 & 3 ]]> done");
}

TEST(XmlNodeTest, BadNamesAndParentsWriteNothing)
{
    CXmlDoc doc;
    doc.Create();
    XmlNode root = AppendElement(doc.Document(), "doc");
    const std::string before = Serialize(doc.Document());
    // The names are empty, start with a digit or a hyphen, contain a space, '<' or '>', or hold an
    // invalid byte. Each must be refused with a CInternalError by AppendElement, SetAttr and
    // CreatePI alike.
    const char* names[] = {"", "1a", "a b", "a\xff", "<x", "a>b", "-a"};
    for (const char* name : names) {
        CErrorHolder error = CatchError([&] { AppendElement(root, name); });
        EXPECT_NE(dynamic_cast<CInternalError*>(error.get()), nullptr) << name;
        error = CatchError([&] { SetAttr(root, name, "v"); });
        EXPECT_NE(dynamic_cast<CInternalError*>(error.get()), nullptr) << name;
        error = CatchError([&] { CreatePI(doc, name, "v"); });
        EXPECT_NE(dynamic_cast<CInternalError*>(error.get()), nullptr) << name;
    }
    // Each action has a valid name but an impossible place in the tree, and each must throw a
    // CInternalError with code 0xE000A.
    const std::function<void()> wrongParents[] = {
        [&] { AppendElement(doc.Document(), "second"); }, // one root element
        [&] { AppendText(doc.Document(), "text"); },      // no text beside the root
        [&] { CreatePI(doc, "XmL", "v"); },               // reserved target
        [&] { AppendElement(XmlNode(), "x"); },
        [&] {
            CXmlDoc other;
            other.Create();
            // The comment belongs to another document, so appending it under root must be refused;
            // that document is destroyed when the lambda returns.
            AppendChild(root, CreateComment(other, "from another document"));
        },
    };
    for (const auto& action : wrongParents) {
        CErrorHolder error = CatchError(action);
        EXPECT_NE(dynamic_cast<CInternalError*>(error.get()), nullptr);
        EXPECT_EQ(error ? error->GetCode() : 0u, 0xE000Au);
    }
    // None of the refused calls may have changed the document.
    EXPECT_EQ(Serialize(doc.Document()), before);
}

TEST(XmlNodeTest, WrittenTextIsMadeXmlSafe)
{
    CXmlDoc doc;
    doc.Create();
    XmlNode root = AppendElement(doc.Document(), "doc");
    // The control bytes 0x01 and 0x1f are dropped, while tab, CR and LF are kept. The lone "\xff"
    // byte and the sequence "\xef\xbf\xbe" each become "\xef\xbf\xbd", as safe shows.
    const std::string raw = "a\x01\x1f\tb\r\nc\xff\xef\xbf\xbez";
    const std::string safe = "a\tb\r\nc\xef\xbf\xbd\xef\xbf\xbdz";
    AppendText(root, raw);
    SetAttr(root, "v", raw);
    AppendChild(root, CreateComment(doc, raw));
    EXPECT_EQ(TextContent(root), safe);
    EXPECT_EQ(GetAttr(root, "v"), safe);
    CXmlDoc again;
    again.SetPreserveWhiteSpace(true);
    // Whitespace is preserved on reload so the text and attribute reach the comparison unchanged.
    again.LoadXML(Serialize(doc.Document()));
    EXPECT_EQ(GetNodeText("/doc/@v", again.Document()), safe);
    // A parser reads the line end of a comment as a line feed.
    EXPECT_EQ(GetNodeText("/doc/comment()", again.Document()), "a\tb\nc\xef\xbf\xbd\xef\xbf\xbdz");
}

TEST(XmlNodeTest, ManyDistinctShortValuesKeepTheirTexts)
{
    // Short values are shared through the document's dictionary until it is full, then copied.
    CXmlDoc doc;
    doc.Create();
    XmlNode root = AppendElement(doc.Document(), "doc");
    // With 20000 elements, each "n" value is distinct, and the sampled indices 16383 and 16384 lie
    // on either side of 2^14.
    constexpr int kCount = 20000;
    for (int i = 0; i < kCount; ++i) {
        XmlNode element = AppendElement(root, "e");
        SetAttr(element, "n", i);
        SetAttr(element, "same", "value");
    }
    CXmlDoc target;
    target.Create();
    XmlNode copy = AppendChild(AppendElement(target.Document(), "top"), CopyNode(root, target));
    // Replacing doc with an empty document frees the source tree, so the copy's texts must not
    // depend on it.
    doc = CXmlDoc();
    std::vector<XmlNode> elements = SelectXPathNodes("e", copy);
    ASSERT_EQ(elements.size(), static_cast<size_t>(kCount));
    // Checks the first and last elements and the two around index 16384, for both the distinct and
    // the repeated value.
    for (int i : {0, 16383, 16384, kCount - 1}) {
        EXPECT_EQ(GetAttr(elements[static_cast<size_t>(i)], "n"), std::to_string(i));
        EXPECT_EQ(GetAttr(elements[static_cast<size_t>(i)], "same"), "value");
    }
}

TEST(XmlNodeTest, CopiesOutliveTheirSource)
{
    CXmlDoc target;
    target.Create();
    XmlNode root = AppendElement(target.Document(), "doc");
    {
        CXmlDoc source;
        source.LoadXML("<frag a='1'><b>text &amp; more</b><!--c--></frag>");
        // CopyNode builds the copy for target and returns it in an owning XmlNodePtr until it is
        // appended.
        XmlNodePtr copy = CopyNode(source.DocumentElement(), target);
        source = CXmlDoc(); // frees the source document
        // AppendChild takes ownership through the moved pointer, after the source document is
        // already gone.
        AppendChild(root, std::move(copy));
    }
    // Serialising one element writes no XML declaration, and the text "text & more" is escaped
    // again as &amp;.
    EXPECT_EQ(Serialize(root), "<doc><frag a=\"1\"><b>text &amp; more</b><!--c--></frag></doc>");
}

TEST(XmlNodeTest, NavigationAndNodeFacts)
{
    CXmlDoc doc;
    doc.LoadXML("<r x='1' y='2'><a>t</a><!--c--><?p d?><![CDATA[cd]]></r>");
    XmlNode r = doc.DocumentElement();
    // DocumentElement of any node in the tree returns the root element.
    EXPECT_EQ(DocumentElement(FirstChild(r)), r);
    EXPECT_EQ(Parent(r), doc.Document());
    // Attributes returns name and value pairs in document order.
    EXPECT_EQ(Attributes(r), (XmlAttributes{{"x", "1"}, {"y", "2"}}));
    struct Expected {
        XmlNodeType type;
        const char* name;
        const char* value;
    };
    // Comments and CDATA sections are named "#comment" and "#cdata-section", an instruction is
    // named by its target, and an element's own value is empty.
    const Expected expected[] = {
        {XmlNodeType::Element, "a", ""},
        {XmlNodeType::Comment, "#comment", "c"},
        {XmlNodeType::ProcessingInstruction, "p", "d"},
        {XmlNodeType::CData, "#cdata-section", "cd"},
    };
    XmlNode node = FirstChild(r);
    for (const Expected& e : expected) {
        ASSERT_TRUE(node);
        EXPECT_EQ(Type(node), e.type) << e.name;
        EXPECT_EQ(Name(node), e.name);
        EXPECT_EQ(Value(node), e.value);
        node = NextSibling(node);
    }
    // NextSibling of the last child gives a node that tests false.
    EXPECT_FALSE(node);
    EXPECT_EQ(Type(doc.Document()), XmlNodeType::Document);

    RemoveNode(FirstChild(r));
    // SelectNodes also returns attribute nodes, and RemoveNode detaches an attribute from its
    // element.
    RemoveNode(doc.SelectNodes("/r/@x")[0]);
    EXPECT_EQ(Serialize(r), "<r y=\"2\"><!--c--><?p d?><![CDATA[cd]]></r>");
}

TEST(XmlNodeTest, InstructionTextsReadAsAttributes)
{
    struct Case {
        const char* data;
        XmlAttributes expected;
    };
    // Well-formed pairs are decoded, with entity references resolved. An unterminated value,
    // trailing markup, an undefined entity, a duplicated name or empty data yields an empty list,
    // never a partial one.
    const Case cases[] = {
        {"name=\"a\" value=\"1\"", {{"name", "a"}, {"value", "1"}}},
        {"a=\"&lt;\"", {{"a", "<"}}},
        {"a=\"1", {}},
        {"a='1'/><x y='", {}},
        {"a='&undefined;'", {}},
        {"a='1' a='2'", {}},
        {"", {}},
    };
    CXmlDoc doc;
    doc.Create();
    XmlNode root = AppendElement(doc.Document(), "r");
    for (const Case& c : cases) {
        XmlNode pi = AppendChild(root, CreatePI(doc, "wsui-param", c.data));
        EXPECT_EQ(ParsePIAttributes(pi), c.expected) << c.data;
    }
    // A 1 MiB value is returned whole.
    XmlNode big = AppendChild(root, CreatePI(doc, "big", "v='" + std::string(1 << 20, 'x') + "'"));
    XmlAttributes attributes = ParsePIAttributes(big);
    EXPECT_EQ(GetAttributeText(attributes, "v").size(), size_t{1} << 20);
    // Lookup by name is case-sensitive, and a name that is not found gives an empty string.
    EXPECT_EQ(GetAttributeText(attributes, "V"), "");
    // Any node that is not an instruction yields no attributes.
    EXPECT_TRUE(ParsePIAttributes(root).empty()) << "not an instruction";
}

TEST(XmlNodeTest, SavingReplacesTheFileWhole)
{
    TempDir dir;
    CXmlDoc doc;
    BuildModel(doc);
    std::string path = dir.Write("model.xml", "old");
    // The existing content "old" is replaced by exactly the serialisation of the document.
    doc.SaveToFile(path);
    EXPECT_EQ(ReadFileBytes(path), Serialize(doc.Document()));

    CErrorHolder error;
    // A path inside a folder that does not exist throws a CWriteError naming that path.
    auto* write = ExpectError<CWriteError>(error, [&] { doc.SaveToFile(dir / "missing/model.xml"); });
    if (write != nullptr) {
        EXPECT_EQ(write->GetFileName(), dir / "missing/model.xml");
    }
}
