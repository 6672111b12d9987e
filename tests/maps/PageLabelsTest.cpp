// The texts maps print for a page: short names of addresses, labels and address texts.
#include <gtest/gtest.h>

#include "ModelTestSupport.h"
#include "maps/ErrMapStyle.h"
#include "maps/PageLabels.h"

using namespace model_test;

namespace {

// Test fixture that builds pages of the main site from links and owns them in m_pages until
// TearDown, so the references it hands out stay valid for the whole test.
class PageLabelsTest : public ModelTest {
protected:
    // A page of the main site reached by a link written as text on the start page.
    CPage& PageWritten(const std::string& text)
    {
        // m_start is the link's source page, so a relative text like "sub/page.html" is resolved
        // against the start page; each test sets m_start through Start before asking for written
        // pages.
        CLink link(LinkNormal, text, m_start);
        return Keep(link);
    }
    // A page of the main site whose own link has no written text.
    CPage& PageAtAbsolute(const std::string& url)
    {
        // With no source page and empty text, the page's address comes only from SetAbsoluteUrl.
        CLink link(LinkNormal, "", nullptr);
        link.SetAbsoluteUrl(url);
        return Keep(link);
    }
    // Each page lives on the heap, so its address stays fixed as the vector grows and the returned
    // reference stays valid.
    CPage& Keep(const CLink& link)
    {
        m_pages.push_back(std::make_unique<CPage>(link, Web().GetMainSite()));
        return *m_pages.back();
    }
    void TearDown() override
    {
        // The pages go first because each one was built with the main site that the base fixture
        // provides.
        m_pages.clear();
        ModelTest::TearDown();
    }

    // Source page for PageWritten links; null until a test calls Start.
    CPage* m_start = nullptr;
    std::vector<std::unique_ptr<CPage>> m_pages;
};

} // namespace

// Judging by the cases, index and Default names, with any case and extension, keep their folder
// path, and a folder address keeps its trailing "/". Any other file name shrinks to its last
// segment: "docs/guide.html" gives "guide.html", but "docs/index.html" gives "/docs/index.html".
TEST_F(PageLabelsTest, ShortNamesOfAddresses)
{
    m_start = Start("http://www.example.test/");
    // Stopping here matters because PageWritten passes m_start as the source page.
    ASSERT_NE(m_start, nullptr);
    struct Case {
        const char* written;
        const char* shortName;
    } cases[] = {
        // Below the first page: the rest behind its address, from the "/" that ended it.
        {"http://www.example.test/docs/index.html", "/docs/index.html"},
        {"http://www.example.test/docs/guide.html", "guide.html"},
        {"http://www.example.test/docs/", "/docs/"},
        {"HTTP://WWW.EXAMPLE.TEST/docs/Default.htm", "/docs/Default.htm"},
        // Elsewhere: without the scheme.
        {"http://other.test/a/Default.ASPX", "other.test/a/Default.ASPX"},
        {"HTTPS://other.test/b/", "other.test/b/"},
        {"https://other.test/b/page.html", "page.html"},
        // The first page's address is a prefix, not just somewhere in the text.
        {"http://other.test/?from=http://www.example.test/x/index.htm",
         "other.test/?from=http://www.example.test/x/index.htm"},
        // Written relative.
        {"sub/page.html", "page.html"},
        {"sub/", "sub/"},
        {"sub/INDEX.php", "sub/INDEX.php"},
    };
    for (const Case& c : cases) {
        // Labels any failing expectation with the written text of its case.
        SCOPED_TRACE(c.written);
        EXPECT_EQ(GetUrlShortName(PageWritten(c.written)), c.shortName);
    }
    // A page that has only an absolute address, and no written text, is still cut to its last
    // segment.
    EXPECT_EQ(GetUrlShortName(PageAtAbsolute("http://www.example.test/sub/x.html")), "x.html");
    // The first page is never cut by its own address.
    EXPECT_EQ(GetUrlShortName(*m_start), "www.example.test/");
}

// The start address is a prefix of the page's address, yet the expected short name starts at the
// multi-byte sequence, so the cut never lands inside a character.
TEST_F(PageLabelsTest, ShortNamesCutWholeCharacters)
{
    m_start = Start("http://x.test/caf\xC3\xA9");
    ASSERT_NE(m_start, nullptr);
    // Checks that the start address keeps its bytes unchanged, so the expectation below tests only
    // the cutting.
    ASSERT_EQ(m_start->GetOwnLink().GetAbsoluteUrl().str(), "http://x.test/caf\xC3\xA9");
    CPage& page = PageAtAbsolute("http://x.test/caf\xC3\xA9index.html");
    EXPECT_EQ(GetUrlShortName(page), "\xC3\xA9index.html");
}

TEST_F(PageLabelsTest, LabelsByTitleStyle)
{
    m_start = Start("http://www.example.test/");
    CPage& page = PageWritten("docs/guide.html");
    page.SetTitle("The Guide");
    CErrMapStyle style;
    // Each call sets the title style, short title and status again, so no case inherits state from
    // the one before.
    auto label = [&](int32_t titleStyle, const char* shortTitle, int32_t status = HttpOk) {
        style.SetTitleStyle(titleStyle);
        page.SetShortTitle(shortTitle);
        page.SetStatus(status);
        return GetPageLabel(&style, &page);
    };
    // Style 0 gives the short title and style 1 the full title; a not-found status appends the
    // short name. Style 2 gives the short name alone and style 4 the full address.
    EXPECT_EQ(label(0, "Guide"), "Guide");
    EXPECT_EQ(label(0, "Guide", HttpNotFound), "Guide guide.html");
    EXPECT_EQ(label(1, "Guide"), "The Guide");
    EXPECT_EQ(label(1, "Guide", HttpNotFound), "The Guide guide.html");
    EXPECT_EQ(label(2, "Guide"), "guide.html");
    EXPECT_EQ(label(4, "Guide"), "http://www.example.test/docs/guide.html");
    // Any other style shows the short title with the short name appended, unless the two match
    // exactly or one contains the other. "Guide.html" differs from "guide.html" only in case, yet
    // both are shown.
    for (int32_t titleStyle : {3, 7, -1}) {
        SCOPED_TRACE(titleStyle);
        EXPECT_EQ(label(titleStyle, "guide.html"), "guide.html");                         // equal
        EXPECT_EQ(label(titleStyle, "Guide.html"), "Guide.html guide.html");              // equal but for case
        EXPECT_EQ(label(titleStyle, "All of guide.html here"), "All of guide.html here"); // contains it
        EXPECT_EQ(label(titleStyle, "guide"), "guide");                                   // lies within it
        EXPECT_EQ(label(titleStyle, "Guide"), "Guide guide.html");                        // different
        EXPECT_EQ(label(titleStyle, "Guide", HttpNotFound), "Guide guide.html");
    }
    // A null style or a null page gives an empty text, not a failure.
    EXPECT_EQ(GetPageLabel(nullptr, &page), "");
    EXPECT_EQ(GetPageLabel(&style, nullptr), "");
}

// URL style 0, the default, and style 2 give the absolute address; style 1 gives the address
// relative to the start page's folder.
TEST_F(PageLabelsTest, AddressTextsAreIndependentTexts)
{
    m_start = Start("http://www.example.test/docs/start.html");
    CPage& a = PageWritten("a.html");
    CPage& b = PageWritten("sub/b.html");
    CErrMapStyle style;
    EXPECT_EQ(GetPageUri(&style, &a), "http://www.example.test/docs/a.html");
    style.SetUrlStyle(1);
    // The first text is taken before the second call and compared after it, so a later call must
    // not change a text already returned.
    std::string first = GetPageUri(&style, &a);
    std::string second = GetPageUri(&style, &b);
    EXPECT_EQ(first, a.GetRelativeUrl());
    EXPECT_EQ(first, "a.html");
    EXPECT_EQ(second, "sub/b.html");
    style.SetUrlStyle(2);
    EXPECT_EQ(GetPageUri(&style, &b), "http://www.example.test/docs/sub/b.html");
    EXPECT_EQ(GetPageUri(nullptr, &a), "");
    EXPECT_EQ(GetPageUri(&style, nullptr), "");
}

TEST_F(PageLabelsTest, TextsAreNeverEscaped)
{
    m_start = Start("http://www.example.test/");
    // The page name contains an apostrophe, so the address built from it tests escaping as well.
    CPage& page = PageWritten("it's.html");
    const std::string title = "a \"b\" & <c>";
    page.SetTitle(title);
    page.SetShortTitle(title);
    CErrMapStyle style;
    // Quotes, ampersand and angle brackets come back exactly as set, for both the short title and
    // the full title.
    for (int32_t titleStyle : {0, 1}) {
        style.SetTitleStyle(titleStyle);
        EXPECT_EQ(GetPageLabel(&style, &page), title);
    }
    std::string address = page.GetOwnLink().GetAbsoluteUrl().str();
    // Confirms the apostrophe survived into the address; without it the checks below would not
    // test escaping at all.
    ASSERT_NE(address.find('\''), std::string::npos);
    style.SetTitleStyle(4);
    // Title style 4 and the default URL style both return the address unchanged.
    EXPECT_EQ(GetPageLabel(&style, &page), address);
    EXPECT_EQ(GetPageUri(&style, &page), address);
    style.SetTitleStyle(2);
    EXPECT_EQ(GetPageLabel(&style, &page), "it's.html");
}
