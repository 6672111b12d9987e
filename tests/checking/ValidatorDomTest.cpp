// The DOM operations of the checker framework: text and node order, positions, the close of
// elements, names taken from checked files, the depth cap and hostile text.
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "ValidatorTestSupport.h"
#include "foundation/Error.h"
#include "foundation/Prefs.h"
#include "foundation/XmlDoc.h"
#include "support/SettingsSandbox.h"

using namespace checking_test;

namespace {

// A root with a fresh model and "doc" open, as a page check has it while its checker runs.
class DomTest : public ::testing::Test {
protected:
    // Every test starts inside "doc" at depth 1, so what the tests open lands under /doc and their
    // XPath queries start there; NewModel has to come first, since OpenElement builds into the
    // model it makes.
    void SetUp() override
    {
        m_root.NewModel();
        m_doc = m_root.OpenElement("doc", 1, 1, CTextAnalysis::kNotProse);
    }
    // Reports a failure unless exactly one node matches; with none it returns an empty XmlNode so
    // the test can go on without reading an empty vector, and with several it returns the first.
    XmlNode Only(std::string_view xpath)
    {
        std::vector<XmlNode> nodes = m_root.GetModel().SelectNodes(xpath);
        EXPECT_EQ(nodes.size(), 1u) << xpath;
        return nodes.empty() ? XmlNode() : nodes.front();
    }
    std::string Attr(XmlNode node, std::string_view name) { return GetAttr(node, name).value_or("<none>"); }
    // Serializes the whole document element, for comparing the model as a whole or loading it
    // again as XML.
    std::string Model() { return Serialize(m_root.GetModel().DocumentElement()); }

    // The checker whose model is being exercised; m_doc is the "doc" element SetUp opened in it.
    CValidator m_root;
    XmlNode m_doc;
};

// A child for "text/css" that mirrors one element at line 3, column 5 of its buffer.
class BufferChecker : public CValidator {
public:
    explicit BufferChecker(CValidator& creator) : CValidator(creator) {}
    std::string GetKind() const override { return "css"; }
    void CheckBuffer(const char*, size_t, std::string_view) override
    {
        OpenElement("wsx-rule", 3, 5, CTextAnalysis::kNotProse);
        CloseElement();
    }
};

} // namespace

TEST_F(DomTest, TextPiecesJoinAndKeepTheirPlaceAroundComments)
{
    m_root.OpenElement("p", 2, 1, CTextAnalysis::kBlock);
    // The two pieces become a single text node "Hello world", because nothing comes between them.
    m_root.AppendText("Hello ");
    m_root.AppendText("world");
    // The comment ends the pending text, so "again" becomes a second text node after it rather
    // than joining the first.
    m_root.AppendNode(CreateComment(m_root.GetModel(), " note "));
    m_root.AppendText("again");
    m_root.CloseElement();
    XmlNode p = Only("/doc/p");
    XmlNode first = FirstChild(p);
    ASSERT_EQ(Type(first), XmlNodeType::Text);
    EXPECT_EQ(Value(first), "Hello world");
    EXPECT_EQ(Type(NextSibling(first)), XmlNodeType::Comment);
    EXPECT_EQ(Value(NextSibling(NextSibling(first))), "again");
    EXPECT_FALSE(NextSibling(NextSibling(NextSibling(first))));
}

TEST_F(DomTest, CloseAtTheDocumentLevelDoesNothing)
{
    // Closing "doc" leaves the document node current; the later closes have nothing to close and
    // must leave it there.
    m_root.CloseElement(); // "doc"
    XmlNode document = m_root.GetCurrentNode();
    EXPECT_EQ(Type(document), XmlNodeType::Document);
    m_root.CloseElement();
    m_root.CloseElement();
    EXPECT_EQ(m_root.GetCurrentNode(), document);
    EXPECT_EQ(m_root.GetDepth(), 0);
    // Text with no element to hold it is dropped, not an error.
    m_root.AppendText("stray");
    m_root.FlushText();
    EXPECT_EQ(Model(), Serialize(m_doc));
}

TEST_F(DomTest, PositionsMoveUnlessFrozen)
{
    m_root.OpenElement("p", 7, 3, CTextAnalysis::kBlock);
    // While frozen, new elements take the position of the element open when freezing began (7,3),
    // not the one passed in.
    m_root.FreezePositions(true);
    XmlNode generated = m_root.OpenElement("span", 9, 9, CTextAnalysis::kInline);
    m_root.CloseElement();
    // Still frozen, so this move is ignored as well: "generated" keeps 7,3.
    m_root.SetElementPosition(generated, 12, 2);
    m_root.FreezePositions(false);
    XmlNode moved = m_root.OpenElement("em", 10, 4, CTextAnalysis::kInline);
    EXPECT_EQ(Attr(generated, "wsx-line") + "," + Attr(generated, "wsx-col"), "7,3");
    EXPECT_EQ(Attr(moved, "wsx-line") + "," + Attr(moved, "wsx-col"), "10,4");
    // Unfrozen, a move rewrites both attributes and also becomes the current line.
    m_root.SetElementPosition(moved, 11, 6);
    EXPECT_EQ(Attr(moved, "wsx-line") + "," + Attr(moved, "wsx-col"), "11,6");
    EXPECT_EQ(m_root.GetCurrentLine(), 11);
}

TEST_F(DomTest, ABufferChildReportsPageLines)
{
    // Registers the factory for "css" only for this scope, so CheckBuffer below finds
    // BufferChecker through it.
    ScopedChecker css("css", [](CValidator& creator) { return std::make_unique<BufferChecker>(creator); });
    m_root.OpenElement("style", 40, 1, CTextAnalysis::kNotProse);
    m_root.CheckBuffer("p { }", 5, "text/css");
    XmlNode rule = Only("/doc/style/wsx-rule");
    EXPECT_EQ(Attr(rule, "wsx-line"), "42");
    EXPECT_EQ(Attr(rule, "wsx-col"), "5");
    // No checker for the type: nothing happens.
    m_root.CheckBuffer("x", 1, "application/octet-stream");
    EXPECT_EQ(m_root.GetDepth(), 2);
}

TEST_F(DomTest, CloseWritesTheTextTypeAndTheLongestRunsOfCountedText)
{
    XmlNode counted = m_root.OpenElement("p", 2, 1, CTextAnalysis::kBlock);
    // Seven words in one sentence; the longest word, "sentence", has 8 characters.
    m_root.AppendText("Seven words make a sentence here today.");
    m_root.CloseElement();
    XmlNode empty = m_root.OpenElement("p", 3, 1, CTextAnalysis::kBlock);
    m_root.CloseElement();
    XmlNode script = m_root.OpenElement("script", 4, 1, CTextAnalysis::kNotProse);
    m_root.AppendText("var a = 1;");
    m_root.CloseElement();
    XmlNode untyped = m_root.OpenElement("span", 5, 1, CTextAnalysis::kInline);
    // Popping the records by hand means CloseElement finds none for "span" or for "doc"; "span"
    // must still get a text type.
    m_root.GetTextAnalysis().PopTextType(); // the record of the element is gone
    m_root.GetTextAnalysis().PopTextType(); // and the one of "doc"
    m_root.CloseElement();

    EXPECT_EQ(Attr(counted, "wsx-text-type"), "1");
    EXPECT_EQ(Attr(counted, "wsx-longest-sentence"), "7");
    EXPECT_EQ(Attr(counted, "wsx-longest-word"), "8");
    // The longest paragraph is counted in sentences, so one sentence gives 1.
    EXPECT_EQ(Attr(counted, "wsx-longest-paragraph"), "1"); // in sentences
    // An empty block and a script have no counted text, so neither gets longest-run attributes.
    for (XmlNode node : {empty, script}) {
        EXPECT_EQ(Attr(node, "wsx-longest-word"), "<none>");
        EXPECT_EQ(Attr(node, "wsx-longest-sentence"), "<none>");
    }
    EXPECT_EQ(Attr(script, "wsx-text-type"), "2");
    EXPECT_EQ(Attr(untyped, "wsx-text-type"), "2");
}

TEST_F(DomTest, AttributesGoOnlyToAnElement)
{
    // Set while "doc" is the open element, so all three land on it.
    m_root.SetAttribute("class", "set on doc");
    m_root.SetAttributeVariant("count", int64_t{5000000000});
    // The UTF-16 value is stored as UTF-8, as the check of "wide" shows.
    m_root.SetAttributeWide("wide", u"\u00e9t\u00e9");
    m_root.CloseElement();
    // With "doc" closed the current node is the document, which takes no attributes, so both
    // values are dropped.
    m_root.SetAttribute("class", "lost");
    m_root.SetAttributeVariant("n", 1);
    EXPECT_EQ(Attr(m_doc, "class"), "set on doc");
    // A value beyond 32 bits is written in full.
    EXPECT_EQ(Attr(m_doc, "count"), "5000000000");
    EXPECT_EQ(Attr(m_doc, "wide"), "\xC3\xA9t\xC3\xA9");
    EXPECT_EQ(Attr(m_doc, "n"), "<none>");
}

TEST_F(DomTest, NumbersAreWrittenInTheCLocale)
{
    // Copied into a string because the pointer setlocale returns can be overwritten by the next
    // setlocale call.
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    std::string saved = previous != nullptr ? previous : "C";
    // A locale whose decimal separator is a comma; when it cannot be set the locale is unchanged
    // and the test is skipped.
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr)
        GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    m_root.SetAttributeVariant("ratio", 0.5);
    // Restored before the expectation, so a failure cannot leave the process in the German locale.
    std::setlocale(LC_NUMERIC, saved.c_str());
    // The attribute keeps the dot, though the locale was German when it was written.
    EXPECT_EQ(Attr(m_doc, "ratio"), "0.5");
}

TEST_F(DomTest, OutsideNamesTheModelCannotTakeAreReplacedOrLeftOut)
{
    const std::string longName(10000, 'a');
    struct Case {
        std::string name;
        std::string element; // the element made
        std::string wsxName; // its "wsx-name" ("<none>" when absent): the name, made XML-safe
        bool attributeSet;   // an attribute of the name was set
    };
    const Case cases[] = {
        {"", "wsx-element", "", false},
        {"1x", "wsx-element", "1x", false},
        {"a\"b", "wsx-element", "a\"b", false},
        {"wsx-line", "wsx-element", "wsx-line", false},
        {"wsx-linksin", "wsx-element", "wsx-linksin", false},
        {"WSX-LINE", "WSX-LINE", "<none>", true},
        {"xmlns", "xmlns", "<none>", false},
        {"xmlns:fb", "xmlns:fb", "<none>", false},
        {"fb:like", "fb:like", "<none>", true},
        {"a\x01" "b", "wsx-element", "ab", false},
        {"a\xFF", "wsx-element", "a\xEF\xBF\xBD", false},
        {longName, longName, "<none>", true},
        {"xml:lang", "xml:lang", "<none>", true},
        {"xml:", "wsx-element", "xml:", false},
        // A colon only between a prefix and a local name: the model reads back as XML.
        {"a:", "wsx-element", "a:", false},
        {":a", "wsx-element", ":a", false},
        {"page.html:2:e:", "wsx-element", "page.html:2:e:", false},
    };
    int line = 2;
    for (const Case& c : cases) {
        // Cut to 20 characters so the 10000-character name does not flood failure messages.
        SCOPED_TRACE(c.name.substr(0, 20));
        // Outside names that cannot stand as element names become "wsx-element", with the name
        // kept in "wsx-name"; names that can stand are used as they are and get no "wsx-name".
        XmlNode element = m_root.OpenElement(OutsideName{"", c.name}, line, 1, CTextAnalysis::kInline);
        m_root.SetAttribute(OutsideName{"", c.name}, "v");
        m_root.CloseElement();
        EXPECT_EQ(Name(element), c.element);
        EXPECT_EQ(Attr(element, "wsx-name"), c.wsxName);
        // The page cannot move the system's position.
        EXPECT_EQ(Attr(element, "wsx-line"), std::to_string(line));
        bool set = false;
        for (const auto& [name, value] : Attributes(element))
            set = set || (name == c.name && value == "v");
        // An attribute only appears when the name is usable as a page attribute; names such as
        // "xmlns" make an element but no attribute.
        EXPECT_EQ(set, c.attributeSet);
        ++line;
    }
    // The model still parses as XML.
    CXmlDoc again;
    // Loading the model again proves every kept name is well-formed XML.
    EXPECT_NO_THROW(again.LoadXML(Model(), XmlSourceKind::Outside));
}

TEST_F(DomTest, OwnNamesMustBeXmlNames)
{
    // Names the checker itself supplies are not repaired: an invalid one throws CInternalError.
    EXPECT_TRUE(ThrowsError<CInternalError>([&] { m_root.OpenElement("1x", 1, 1, CTextAnalysis::kInline); }));
    EXPECT_TRUE(ThrowsError<CInternalError>([&] { m_root.SetAttribute("a\"b", "v"); }));
    // A checker's prefix goes before element names, own or outside.
    CValidator child(m_root);
    child.SetPropertyPrefix("wsx-");
    XmlNode own = child.OpenElement("script", 1, 1, CTextAnalysis::kNotProse);
    XmlNode outside = child.OpenElement(OutsideName{"", "call"}, 1, 1, CTextAnalysis::kNotProse);
    child.SetAttribute(OutsideName{"", "name"}, "f");
    EXPECT_EQ(Name(own), "wsx-script");
    EXPECT_EQ(Name(outside), "wsx-call");
    // The prefix goes only before element names: the outside attribute keeps its own name.
    EXPECT_EQ(Attr(outside, "name"), "f");
}

TEST_F(DomTest, DeepNestingStopsAtTheCap)
{
    constexpr int kNested = 5000;
    for (int i = 1; i <= kNested; ++i) {
        // Each level gets its own line, so the current line below shows that opens past the cap
        // are still seen.
        m_root.OpenElement("div", i + 1, 1, CTextAnalysis::kBlock);
        m_root.SetAttribute("n", std::to_string(i));
        m_root.AppendText("level " + std::to_string(i) + ". ");
    }
    EXPECT_EQ(m_root.GetCurrentLine(), kNested + 1);
    // Opens past the cap make no element, so the depth stays at the cap.
    EXPECT_EQ(m_root.GetDepth(), kMaxModelDepth);
    for (int i = 0; i < kNested; ++i)
        m_root.CloseElement();
    m_root.CloseElement(); // "doc"

    int levels = 0;
    XmlNode deepest;
    // Walks down by first element child from "doc", counting the levels actually made.
    for (XmlNode node = m_doc; node;) {
        deepest = node;
        ++levels;
        XmlNode child = FirstChild(node);
        while (child && Type(child) != XmlNodeType::Element)
            child = NextSibling(child);
        node = child;
    }
    EXPECT_EQ(levels, kMaxModelDepth);
    // "doc" is the first level, so the deepest div made is number kMaxModelDepth - 1.
    EXPECT_EQ(Attr(deepest, "n"), std::to_string(kMaxModelDepth - 1));
    // The text of the elements not made went to the deepest one made.
    std::string text = TextContent(deepest);
    // The deepest div's own text comes first, followed by the text of every deeper level up to
    // 5000.
    EXPECT_EQ(text.find("level 999. level 1000. "), 0u);
    EXPECT_NE(text.find("level 5000. "), std::string::npos);
    // The text analysis records balance too: none are left open after the excess closes.
    EXPECT_EQ(m_root.GetTextAnalysis().GetDepth(), 0u);
    EXPECT_EQ(m_root.GetDepth(), 0);
}

// The element budget ("MaxModelElements") counts the elements a checker makes, "doc" included:
// the one past it stops the mirroring. What was made stays whole; nothing more of the page
// comes in (elements, text, nodes, attributes), the open levels still balance, the parse state
// says given up with the limit.
TEST(DomBudgetTest, TheElementPastTheBudgetStopsTheMirroring)
{
    SettingsSandbox sandbox;
    // The sandbox keeps settings away from the real ones, and saveAtEnd stays off so nothing is
    // written back at teardown.
    CreateGlobalPrefs();
    GetGlobalPrefs().saveAtEnd = false;
    GetGlobalPrefs().maxModelElements = 3;
    CValidator root;
    root.NewModel();
    root.OpenElement("doc", 1, 1, CTextAnalysis::kNotProse);
    root.OpenElement("p", 2, 1, CTextAnalysis::kBlock);
    root.AppendText("kept ");
    // "doc", "p" and "b" use up the budget of 3; reaching the limit is not yet full.
    root.OpenElement("b", 2, 5, CTextAnalysis::kInline); // the third: the budget is spent
    root.AppendText("kept too");
    root.CloseElement();
    EXPECT_FALSE(root.IsModelFull());
    // The fourth element is refused: it returns an empty node and marks the model full.
    XmlNode past = root.OpenElement("i", 3, 1, CTextAnalysis::kInline);
    EXPECT_FALSE(past);
    EXPECT_TRUE(root.IsModelFull());
    root.SetAttribute("title", "dropped");
    root.AppendText("dropped");
    // This close pairs with the refused "i", so the later close of "p" still finds it.
    root.CloseElement();
    root.SetAttribute("late", "dropped"); // on the kept "p"
    root.AppendNode(CreateComment(root.GetModel(), "dropped"));
    root.AppendText(" dropped");
    root.CloseElement();
    // Only "doc" is still open, so the closes balanced across the cutoff.
    EXPECT_EQ(root.GetDepth(), 1);
    EXPECT_EQ(root.GetParseState(), ParseMarkupGivenUp);
    EXPECT_EQ(root.GetParseLimit(), "MaxModelElements=3");
    root.CloseElement();
    EXPECT_EQ(Serialize(root.GetModel().DocumentElement()).find("dropped"), std::string::npos);
    EXPECT_EQ(root.GetModel().SelectNodes("/doc/p/b").size(), 1u);
    // The text before and inside "b" stays whole; everything after the cutoff is gone.
    EXPECT_EQ(TextContent(root.GetModel().SelectNodes("/doc/p").front()), "kept kept too");
    EXPECT_EQ(root.GetTextAnalysis().GetDepth(), 0u);
    // A page of another state keeps it; the limit is still named.
    CValidator feed;
    feed.NewModel();
    feed.SetParseState(ParseNewsFeed);
    // Stopping at a limit names it, but only moves a markup parse to given up; a news feed keeps
    // its state.
    feed.StopAtLimit("MaxCssTerms=1");
    EXPECT_EQ(feed.GetParseState(), ParseNewsFeed);
    EXPECT_EQ(feed.GetParseLimit(), "MaxCssTerms=1");
    // Pairs with CreateGlobalPrefs above so the next test starts without global settings.
    DestroyGlobalPrefs();
}

TEST_F(DomTest, UnicodeTextAndValuesComeOutIntact)
{
    const std::string texts[] = {
        "\xCE\x9A\xCE\xB1\xCE\xBB\xCE\xB7\xCE\xBC\xCE\xAD\xCF\x81\xCE\xB1", // Greek
        "\xE4\xBD\xA0\xE5\xA5\xBD\xE4\xB8\x96\xE7\x95\x8C",                 // CJK
        "\xF0\x9F\x98\x80\xF0\x9F\x8C\x8D",                                 // emoji
    };
    for (const std::string& text : texts) {
        m_root.OpenElement("p", 2, 1, CTextAnalysis::kBlock);
        m_root.SetAttribute("title", text);
        m_root.AppendText(text);
        m_root.CloseElement();
    }
    std::vector<XmlNode> paragraphs = m_root.GetModel().SelectNodes("/doc/p");
    ASSERT_EQ(paragraphs.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(TextContent(paragraphs[i]), texts[i]);
        EXPECT_EQ(Attr(paragraphs[i], "title"), texts[i]);
    }
    CXmlDoc again;
    // The model must load again and give back each text intact; p[3] holds the emoji, the longest
    // sequences.
    again.LoadXML(Model(), XmlSourceKind::Outside);
    EXPECT_EQ(GetNodeText("/doc/p[3]/@title", again.Document()), texts[2]);
}

TEST_F(DomTest, HostileTextNeverMakesTheModelIllFormed)
{
    const std::string hostile[] = {
        std::string("nul\0inside", 10), "c0 \x01\x02\x1B controls", "bad \xC3\x28 utf-8 \xED\xA0\x80 surrogate",
        "markup <b>&amp;</b> ]]> stays text", std::string(64 * 1024, 'v') + "\r\n\t",
    };
    for (const std::string& text : hostile) {
        m_root.OpenElement("p", 2, 1, CTextAnalysis::kBlock);
        m_root.SetAttribute("value", text);
        m_root.AppendText(text);
        m_root.CloseElement();
    }
    m_root.OpenElement("p", 2, 1, CTextAnalysis::kBlock);
    // A lone high surrogate cannot be written as UTF-8; the expectation below shows what replaces
    // it in the live model, before any reload.
    m_root.SetAttributeWide("wide", std::u16string(u"lone ") + char16_t(0xD800) + u" high");
    m_root.CloseElement();
    EXPECT_EQ(GetNodeText("/doc/p[6]/@wide", m_root.GetModel().Document()), "lone \xEF\xBF\xBD high");
    CXmlDoc again;
    ASSERT_NO_THROW(again.LoadXML(Model(), XmlSourceKind::Outside));
    // Markup characters are escaped on write and come back as literal text.
    EXPECT_EQ(GetNodeText("/doc/p[4]", again.Document()), "markup <b>&amp;</b> ]]> stays text");
    // The NUL is dropped from the value, leaving the text on either side of it.
    EXPECT_EQ(GetNodeText("/doc/p[1]/@value", again.Document()), "nulinside");
}
