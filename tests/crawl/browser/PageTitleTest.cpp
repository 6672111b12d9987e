// Titles and short titles of pages.
#include <gtest/gtest.h>

#include "../ModelTestSupport.h"
#include "crawl/browser/PageTitle.h"

namespace {

class PageTitleTest : public model_test::ModelTest {
protected:
    void SetUp() override
    {
        ModelTest::SetUp();
        m_start = Start("http://www.acme.test/");
        ASSERT_NE(m_start, nullptr);
        m_start->SetShortTitle("Acme");
    }
    CPage* m_start = nullptr;
};

} // namespace

TEST_F(PageTitleTest, ShortTitlesOfPages)
{
    struct Case {
        const char* page;
        const char* title;
        const char* shortTitle;
    };
    const Case cases[] = {
        {"products.html", "Products - Acme", "Products"},
        {"list.html", "International widget catalogue and price list", "International widget catalogue"},
        // The noise words "in", "at" and "it" end these words: they stay whole.
        {"login.html", "Login", "Login"},
        {"format.html", "Format", "Format"},
        {"edit.html", "Edit", "Edit"},
        {"welcome.html", "Welcome to Acme", "Welcome"},
        {"report.html", "C:\\Docs\\Report.final.doc", "Report.final"},
        {"site.html", "Acme", "Acme"},
        {"part.html", "Acme: Contact us", "Contact us"},
        // A long short title starts at the page's file name when it names it.
        {"pricelist.html", "A rather long title that shows pricelist.html today", "pricelist.html today"},
        // A separator divides a title only where it stands apart: formula-like and punctuation
        // runs stay whole, and a sign or a dot stays with its word.
        {"sum.html", "=SUM(1;2)", "=SUM(1;2)"},
        {"list.csv", "a;b|c>d:e", "a;b|c>d:e"},
        {"cold.html", "Weather: -5 degrees", "-5 degrees"},
        {"mail.html", "e-mail settings", "e-mail settings"},
        {"net.html", ".NET - Acme", ".NET"},
        {"pi.html", "Widget catalogue prices 3.14159 and more", "Widget catalogue prices 3.14159"},
    };
    for (const Case& c : cases) {
        CPage* page = Found(m_start, c.page);
        ASSERT_NE(page, nullptr) << c.page;
        page->SetTitle(c.title);
        EXPECT_EQ(page->GetTitle(), c.title);
        EXPECT_EQ(page->GetShortTitle().str(), c.shortTitle) << c.title;
    }
}

TEST_F(PageTitleTest, FirstPageAndOutsidePages)
{
    for (const auto& [title, expected] :
         {std::pair{"Acme Corp: Home", "Acme Corp"}, std::pair{"Home | Acme", "Home"}}) {
        Web().Clear();
        CPage* first = Start("http://www.acme.test/");
        ASSERT_NE(first, nullptr);
        first->SetTitle(title);
        EXPECT_EQ(first->GetShortTitle().str(), expected) << title;
    }

    Web().Clear();
    CPage* start = Start("http://www.acme.test/", ScopeCheck);
    ASSERT_NE(start, nullptr);
    CPage* outside = Found(start, "http://www.example.com/");
    ASSERT_NE(outside, nullptr);
    ASSERT_EQ(outside->GetOwnLink().GetRelation(), RelationOutside);
    outside->SetTitle("Example Domain");
    EXPECT_EQ(outside->GetShortTitle().str(), "example.com");
}

TEST_F(PageTitleTest, TitleTextsAndTheirLimits)
{
    CPage* page = Found(m_start, "a.html");
    page->SetTitle("Kept");
    page->SetTitle("     ");
    EXPECT_EQ(page->GetTitle(), "Kept");

    page->SetTitle(std::string(300, 'x'));
    EXPECT_EQ(page->GetTitle().str(), std::string(255, 'x'));
    page->SetTitle(std::string(254, 'y') + "\xC3\xA9 and more");
    EXPECT_EQ(page->GetTitle().str(), std::string(254, 'y'));
    // A title of one long word has no separator to cut at.
    EXPECT_LE(page->GetShortTitle().size(), kMaxTitleLength);

    // A short title is kept once set for a page with status 200.
    page->SetStatus(HttpOk);
    page->SetShortTitle("Mine");
    page->SetTitle("Other - Acme");
    EXPECT_EQ(page->GetShortTitle(), "Mine");
}

TEST(TitleWords, RemoveAndTrim)
{
    struct Case {
        const char* words;
        const char* text;
        const char* result;
    };
    const Case cases[] = {
        {"at the of", "the end of", "end"},
        {"acme", "ACME widgets", "widgets"},
        {"acme", "Widgets by acme", "Widgets by"},
        {"in", "Login", "Login"},
        {"in", "Log in", "Log"},
        {"", "- Text -", "Text"},
        {"x", "---", ""},
        {"acme", "Acme -5 degrees", "-5 degrees"},
        {"", ". .NET", ".NET"},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        RemoveTitleWords(c.words, text);
        EXPECT_EQ(text, c.result) << c.words << " / " << c.text;
    }
    std::string dashes = "---";
    TrimTrailingSeparators(dashes);
    EXPECT_EQ(dashes, "-");
    std::string empty;
    TrimTrailingSeparators(empty);
    EXPECT_EQ(empty, "");
}
