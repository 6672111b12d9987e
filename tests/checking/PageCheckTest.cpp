// The page check: which rules a page gets, the parse states, children that misbehave, and the
// checker registry.
#include <gtest/gtest.h>

#include "ValidatorTestSupport.h"
#include "foundation/DebugLog.h"
#include "foundation/Error.h"

using namespace checking_test;

namespace {

// Fixture for the page check, with the helpers and support of the validator tests.
class PageCheckTest : public ValidatorTest {
protected:
    // Marks the page as answered 200 with this Content-Type and stores the body as its download;
    // returns the page so that calls can be chained.
    CPage* Fetched(CPage* page, std::string_view body, std::string_view type = "text/html")
    {
        page->GetHeaders().status = HttpOk;
        page->GetHeaders().SetContentType(type);
        WriteDownload(*page, body);
        return page;
    }
};

} // namespace

TEST_F(PageCheckTest, FullCheckUnlessTooDeepOrOfAnotherKindThanAnnounced)
{
    // The limit is high while the chain is built so that every level is found; it is lowered only
    // afterwards.
    Web().SetDepthLimit(10);
    CPage* start = CheckedStart("http://h.test/");
    CPage* level2 = Found(start, "2.html");
    CPage* level3 = Found(level2, "3.html");
    CPage* level4 = Found(level3, "4.html");
    ASSERT_EQ(level4->GetDepth(), 4);
    // With a limit of 2, depth 3 is still checked fully and depth 4 is not, unless the answer is
    // an error.
    Web().SetDepthLimit(2);
    struct Case {
        CPage* page;
        int32_t status;
        const char* expected; // announced type
        const char* answer;   // the response's type
        bool full;
    };
    const Case cases[] = {
        {level3, HttpOk, "", "text/html", true},               // limit + 1
        {level4, HttpOk, "", "text/html", false},              // limit + 2
        {level4, HttpNotFound, "", "text/html", true},         // an error page is checked fully
        {level4, HttpNotModified, "", "text/html", false},     // 304 counts as success
        {level2, HttpOk, "text/css", "text/html", false},      // announced style sheet, answered page
        {level2, HttpNotFound, "text/css", "text/html", true},
        {level2, HttpOk, "text/html", "image/gif", true},      // an announced page limits nothing
        {level2, HttpOk, "*/*", "image/gif", true},
        {level2, HttpOk, "image/*", "image/gif", true},        // same kind
        {level2, HttpOk, "image/png", "text/css", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.page->GetUrl().view()) + " " + c.expected + " " + c.answer);
        // Each case sets status, announced type and answered type on the page, so no case depends
        // on the one before it.
        c.page->GetHeaders().status = c.status;
        c.page->SetExpectedMimeType(c.expected);
        c.page->GetHeaders().SetContentType(c.answer);
        EXPECT_EQ(CValidator::IsFullCheck(*c.page), c.full);
    }
}

TEST_F(PageCheckTest, APageWithTooManyLinksIsNotParsedButStillChecked)
{
    // Trace logging is needed for the CheckRules IN and OUT lines that are read below.
    EnableLogging(LOG_TRACE);
    // Three links against a limit of 2 make the page too large to parse.
    Prefs().limitLinksOut = 2;
    CPage* start = Fetched(CheckedStart("http://h.test/"), Xhtml("<p>text</p>"));
    for (const char* url : {"a.html", "b.html", "c.html"})
        Found(start, url);
    CValidator root;
    root.CheckPage(*start);
    XmlNode doc = root.GetModel().DocumentElement();
    // The page is marked aborted but keeps its kind. It has no html subtree and no parsed file,
    // yet it lists all 3 links and still goes through CheckRules.
    EXPECT_EQ(GetAttr(doc, "wsx-parsing-aborted"), "1");
    EXPECT_EQ(GetAttr(doc, "wsx-type"), "html");
    EXPECT_TRUE(root.GetModel().SelectNodes("/doc/html").empty());
    EXPECT_EQ(root.GetModel().SelectNodes("/doc/wsx-linksout/wsx-link").size(), 3u);
    EXPECT_TRUE(GetMirrorOptions().parsedFiles.empty());
    EXPECT_NE(ReadLog().find("CValidator::CheckRules IN http://h.test/\n"), std::string::npos);
    EXPECT_NE(ReadLog().find("CValidator::CheckRules OUT http://h.test/\n"), std::string::npos);
}

TEST_F(PageCheckTest, ElementsLeftOpenAreClosedBeforeTheProperties)
{
    EnableLogging(LOG_ERRORS);
    CPage* start = Fetched(CheckedStart("http://h.test/"), Xhtml("<p>text</p>"));
    // The mirror checker leaves 3 divs open. The properties must still be children of /doc and not
    // of the innermost div, and the text analysis must end at depth 0.
    m_mirrorOptions->leaveOpen = 3;
    CValidator root;
    root.CheckPage(*start);
    const CXmlDoc& model = root.GetModel();
    EXPECT_EQ(model.SelectNodes("/doc/wsx-http-headers").size(), 1u);
    EXPECT_EQ(model.SelectNodes("/doc/wsx-linksin").size(), 1u);
    EXPECT_EQ(model.SelectNodes("/doc/div/div/div").size(), 1u);
    EXPECT_EQ(GetAttr(model.DocumentElement(), "wsx-fullurl"), "http://h.test/");
    EXPECT_EQ(root.GetTextAnalysis().GetDepth(), 0u);
    EXPECT_NE(ReadLog().find("the html checker left 3 element(s) open"), std::string::npos);
}

TEST_F(PageCheckTest, AnErrorOfTheCheckerLeavesTheCheck)
{
    CPage* start = Fetched(CheckedStart("http://h.test/"), Xhtml("<p>one</p><p>two</p>"));
    // The mirror checker throws at the third element; the CMsgError must leave CheckPage instead
    // of being caught.
    m_mirrorOptions->throwAtElement = 3;
    CValidator root;
    EXPECT_TRUE(ThrowsError<CMsgError>([&] { root.CheckPage(*start); }));
}

TEST_F(PageCheckTest, KindsWithoutACheckerAreRecordedOnly)
{
    struct Case {
        const char* type;
        const char* kind;
    };
    const Case cases[] = {{"text/css", "css"},
                          {"application/octet-stream", "unknown"},
                          {"TEXT/HTML", "unknown"},
                          {"image/gif", "img"},
                          {"text/html", "html"}};
    CPage* start = CheckedStart("http://h.test/");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // The same page is refetched with each type, so the kind is decided again for each case.
        Fetched(start, Xhtml("<p>x</p>"), c.type);
        // SetContentType lower-cases what a server sends; the kind table itself does not.
        start->SetExpectedMimeType(c.type);
        CValidator root;
        root.ParsePage(*start);
        EXPECT_EQ(GetAttr(root.GetModel().DocumentElement(), "wsx-type"), c.kind);
        // Only the html kind produces a parsed /doc/html subtree; every other kind is recorded on
        // the document element only.
        EXPECT_EQ(root.GetModel().SelectNodes("/doc/html").size(), std::string(c.kind) == "html" ? 1u : 0u);
    }
}

namespace {

// A checker that hands its whole buffer to a checker of its own kind, again and again.
class RecursiveChecker : public CValidator {
public:
    explicit RecursiveChecker(CValidator& creator) : CValidator(creator) {}
    std::string GetKind() const override { return "css"; }
    // Counts the call, then lets the base pass the buffer on. With css mapped to this class, that
    // makes another checker of the same kind.
    void CheckBuffer(const char* data, size_t length, std::string_view type) override
    {
        ++s_calls;
        CValidator::CheckBuffer(data, length, type);
    }
    // Static so that every nested instance adds to one count.
    static inline int s_calls = 0;
};

} // namespace

TEST_F(PageCheckTest, NestedCheckersAreBounded)
{
    // Maps css to the recursive checker for the duration of this test only.
    ScopedChecker css("css", [](CValidator& creator) { return std::make_unique<RecursiveChecker>(creator); });
    RecursiveChecker::s_calls = 0;
    CValidator root;
    // A model with an open document element is needed before a buffer can be checked under it.
    root.NewModel();
    root.OpenElement("doc", 1, 1, CTextAnalysis::kNotProse);
    root.CheckBuffer("x", 1, "text/css");
    // The chain stops after exactly kMaxCheckerNesting calls instead of recursing without end.
    EXPECT_EQ(RecursiveChecker::s_calls, kMaxCheckerNesting);
}
