// Pages: taking links, statuses and their texts, redirects, relative addresses, MIME types,
// the cached model fragment; the response record's content type, cookies and headers.
#include <gtest/gtest.h>

#include "ModelTestSupport.h"
#include "foundation/XmlDoc.h"

using namespace model_test;

namespace {

// Every test below builds on the ModelTest helpers. Start gives the first page. Found records a
// link from a page and returns its target page or null. Web and Prefs give the shared model and
// its settings.
class PageTest : public ModelTest {};

} // namespace

// Each part shows a link that never reaches the model: a data: address, a link from a page at
// depth 13, and a link past the link-count limit.
TEST_F(PageTest, LinksDroppedBeforeTheModel)
{
    CPage* start = Start("http://h.test/");
    Found(start, "data:text/plain,x");
    Found(start, "DATA:text/plain,abc");
    // Only the lowercase data: spelling is dropped, while DATA: stays as an outgoing link, so the
    // scheme test is case-sensitive.
    EXPECT_EQ(OutgoingUrls(*start), std::vector<std::string>{"DATA:text/plain,abc"});

    // Pages twelve links deep still take links; their links (depth 13) are dropped.
    CPage* page = start;
    // Each hop adds one level. Starting from depth 1, twelve calls end at the depth-13 page
    // checked below: d1.html sits at depth 2 and d12.html at depth 13.
    for (int depth = 1; depth < 13; ++depth) {
        page = Found(page, "d" + std::to_string(depth) + ".html");
        // Streaming the depth into the assertion names the hop that failed.
        ASSERT_NE(page, nullptr) << depth;
    }
    EXPECT_EQ(page->GetDepth(), 13);
    Found(page, "deeper.html");
    EXPECT_TRUE(page->GetOutgoingLinks().empty());

    // Sets the limit one above the links added so far. last.html takes the one free slot, and
    // beyond.html is refused with no page made for its address.
    Prefs().maxLinkCount = Web().GetLinksAdded() + 1;
    EXPECT_NE(Found(start, "last.html"), nullptr);
    EXPECT_EQ(Found(start, "beyond.html"), nullptr);
    EXPECT_EQ(PageAt("http://h.test/beyond.html"), nullptr);
}

TEST_F(PageTest, AnUpdateMarksLinksFoundAgain)
{
    CPage* start = Start("http://h.test/");
    CPage* a = Found(start, "a.html");
    ASSERT_NE(a, nullptr);
    // In update traversal a link already on the page is not added again. Found returns null, the
    // list keeps one link, and that link gets kLinkSeen.
    Web().SetTraverseKind(TraverseUpdate);
    // The absolute spelling still matches the link written as a.html, so the duplicate is matched
    // by its resolved address.
    EXPECT_EQ(Found(start, "http://h.test/a.html"), nullptr);
    EXPECT_EQ(start->GetOutgoingLinks().size(), 1u);
    EXPECT_TRUE(start->GetOutgoingLinks()[0]->HasFlag(kLinkSeen));
    // A link that is new during the update gets its page and is marked kLinkSeen as well.
    EXPECT_NE(Found(start, "b.html"), nullptr);
    EXPECT_TRUE(start->GetOutgoingLinks()[1]->HasFlag(kLinkSeen));
}

// A LinkParsed link gives a page that is not followable. Links found on that page land in the
// embedding page's list but keep the parsed page as their owner.
TEST_F(PageTest, LinksOfAnUnfollowedPageCountForTheEmbeddingPage)
{
    CPage* start = Start("http://h.test/");
    // The third argument of Found sets the type of the new link.
    CPage* frame = Found(start, "frame.html", LinkParsed);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->GetOwnLink().GetType(), LinkParsed);
    EXPECT_FALSE(frame->GetOwnLink().IsFollowable());
    Found(frame, "inner.html");
    EXPECT_TRUE(frame->GetOutgoingLinks().empty());
    EXPECT_EQ(OutgoingUrls(*start).back(), "http://h.test/inner.html");
    EXPECT_EQ(start->GetOutgoingLinks().back()->GetOwnerPage(), frame);

    // A LinkFrame target gets a page of its own at the embedding page's depth, rather than one
    // level deeper.
    CPage* real = Found(start, "page.html", LinkFrame);
    ASSERT_NE(real, nullptr);
    EXPECT_EQ(real->GetDepth(), start->GetDepth()); // a frame keeps its page's depth
    EXPECT_EQ(real->GetOwnLink().GetType(), LinkFrame);
}

TEST_F(PageTest, StatusAndItsText)
{
    // With ScopeCheck and the start on h.test, pages on ext.test are outside pages, which the rows
    // for other depend on.
    CPage* start = Start("http://h.test/", ScopeCheck);
    CPage* other = Found(start, "http://ext.test/x.html");
    ASSERT_NE(other, nullptr);
    // Each row sets statusText to before, calls SetStatus(status), then expects the status and
    // text given. Rows run in order on the same pages, so each row starts from the status the
    // previous row left.
    struct Step {
        CPage* page;
        std::string before; // status text before
        int32_t status;
        int32_t expected;
        const char* text;
    } steps[] = {
        {start, "", HttpNotFound, HttpNotFound, "Not Found"},
        {start, "Gone Away", HttpNotFound, HttpNotFound, "Gone Away"},
        {start, "", HttpMarkupErrors, HttpNotFound, ""},
        {start, "", HttpOk, HttpOk, ""},
        {start, "", HttpMarkupErrors, HttpMarkupErrors, "HTML Error"},
        {other, "", HttpOk, HttpOk, ""},
        {other, "", HttpMarkupErrors, HttpOk, ""},
        {start, "phrase", HttpTimedOut, HttpTimedOut, "Timed Out"},
        {start, "phrase", HttpNotVisited, HttpNotVisited, "Unvisited"},
        {start, "", HttpUnsupportedType, HttpUnsupportedType, "Unknown File Type"},
        {start, "", HttpServiceUnavailable, HttpServiceUnavailable, "Server Unavailable"},
        {start, "Busy", HttpServiceUnavailable, HttpServiceUnavailable, "Busy"},
    };
    // In the worked rows, NotFound fills an empty text with Not Found but keeps Gone Away.
    // MarkupErrors neither replaces NotFound nor takes effect on the outside page. OK leaves the
    // text empty. TimedOut and NotVisited overwrite an existing phrase, while ServiceUnavailable
    // keeps Busy.
    for (const Step& step : steps) {
        SCOPED_TRACE(std::to_string(step.status) + " " + step.before);
        step.page->GetHeaders().statusText = step.before;
        step.page->SetStatus(step.status);
        EXPECT_EQ(step.page->GetStatus(), step.expected);
        EXPECT_EQ(step.page->GetHeaders().statusText.str(), step.text);
    }
    // GetStatusText reports the stored phrase Busy. After SetStatus(HttpOk) it reports OK,
    // although the OK rows left statusText empty.
    EXPECT_EQ(start->GetStatusText(), "Busy");
    start->SetStatus(HttpOk);
    EXPECT_EQ(start->GetStatusText(), "OK");
    // The first failure named the untitled page.
    EXPECT_EQ(start->GetTitle(), "Not Found");
    EXPECT_EQ(start->GetShortTitle(), "Not Found");
    // Under ScopeMap, MarkupErrors no longer replaces OK, even on the start page that took it
    // under ScopeCheck.
    Web().SetCrawlScope(ScopeMap);
    start->SetStatus(HttpMarkupErrors);
    EXPECT_EQ(start->GetStatus(), HttpOk);
}

TEST_F(PageTest, RedirectsReplaceTheOldKeys)
{
    CPage* start = Start("http://h.test/");
    CPage* a = Found(start, "a.html");
    ASSERT_NE(a, nullptr);
    // The redirect target becomes the own link's alternate URL and the base link's address. The
    // relation is then judged from the target's host.
    a->SetRedirectUrl("http://h.test/b.html");
    EXPECT_EQ(a->GetOwnLink().GetAlternateUrl(), "http://h.test/b.html");
    EXPECT_EQ(a->GetBaseLink().GetAbsoluteUrl(), "http://h.test/b.html");
    EXPECT_EQ(a->GetOwnLink().GetRelation(), RelationInside);
    // The redirect target is now a key for page a, so finding b.html from start returns a rather
    // than a new page.
    EXPECT_EQ(Found(start, "b.html"), a);
    // A second hop to another host flips the relation to RelationOutside and makes the new address
    // the key.
    a->SetRedirectUrl("http://elsewhere.test/c.html");
    EXPECT_EQ(a->GetOwnLink().GetRelation(), RelationOutside);
    // The address of the first hop no longer leads to the page.
    CLink probe(LinkNormal, "http://h.test/b.html", start);
    // A lookup of b.html still finds a link, just not a's own link.
    CLink* known = probe.FindKnownLink();
    ASSERT_NE(known, nullptr);
    EXPECT_NE(known, &a->GetOwnLink());
    // The final address of the chain now maps to a's own link.
    CLink final(LinkNormal, "http://elsewhere.test/c.html", start);
    EXPECT_EQ(final.FindKnownLink(), &a->GetOwnLink());
    // Relative links of the page now resolve against the final address.
    EXPECT_EQ(CLink(LinkNormal, "d.html", a).GetAbsoluteUrl(), "http://elsewhere.test/d.html");
}

TEST_F(PageTest, RemovingALink)
{
    CPage* start = Start("http://h.test/");
    CPage* a = Found(start, "a.html");
    ASSERT_NE(a, nullptr);
    CLink* link = start->GetOutgoingLinks()[0].get();
    EXPECT_EQ(a->GetIncomingLinks().size(), 1u);
    EXPECT_EQ(a->GetOwnLink().GetOwnerPage(), start);
    // Noted so that the check below shows exactly one index entry leaving with the link.
    size_t indexed = Web().GetIndexSize();
    // RemoveLink clears the link from start's outgoing list and from a's incoming list, and unsets
    // the owner page of a's own link.
    start->RemoveLink(link);
    EXPECT_TRUE(start->GetOutgoingLinks().empty());
    EXPECT_TRUE(a->GetIncomingLinks().empty());
    EXPECT_EQ(a->GetOwnLink().GetOwnerPage(), nullptr);
    EXPECT_EQ(Web().GetIndexSize(), indexed - 1);
    // The page's own link still leads to it.
    EXPECT_EQ(Found(start, "a.html"), a);
}

TEST_F(PageTest, RelativeAddresses)
{
    CPage* start = Start("http://h.test/docs/start.html");
    ASSERT_NE(start, nullptr);
    // Each case pairs a page address with the relative form expected for it, measured from the
    // start page's directory /docs/.
    struct Case {
        const char* url;
        const char* relative;
    } cases[] = {
        {"http://h.test/docs/a.html", "a.html"},           {"http://h.test/docs/sub/b.html", "sub/b.html"},
        {"http://h.test/docs2/x.html", "../docs2/x.html"}, {"http://h.test/x.html", "../x.html"},
        {"http://h.test/DOCS/c.html", "c.html"},
    };
    // /DOCS/c.html comes out as c.html, so the directory comparison ignores case. /docs2/ only
    // shares a prefix with /docs/ and needs ../.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        CPage* page = Found(start, c.url);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->GetRelativeUrl(), c.relative);
    }
    // The start page's relative address is its file name alone.
    EXPECT_EQ(start->GetRelativeUrl(), "start.html");
}

TEST_F(PageTest, MimeTypeCachedFragmentAndDepths)
{
    CPage* start = Start("http://h.test/");
    CPage* a = Found(start, "a.html");
    // a.html gets a second, deeper incoming link through b.html, yet its minimum link depth stays
    // 1.
    Found(Found(start, "b.html"), "a.html");
    a->GetHeaders().SetContentType("text/html");
    EXPECT_EQ(a->GetMimeType(), "text/html");
    a->SetExpectedMimeType("image/*");
    EXPECT_EQ(a->GetMimeType(), "text/html");
    a->SetExpectedMimeType("text/css");
    EXPECT_EQ(a->GetMimeType(), "text/css");
    EXPECT_EQ(a->GetContentType(), "text/html");
    EXPECT_EQ(a->GetMinLinkDepth(), 1);
    EXPECT_EQ(start->GetMinLinkDepth(), 0);

    auto fragment = std::make_unique<CXmlDoc>();
    fragment->Create();
    AppendElement(fragment->Document(), "wsx-img");
    size_t usage = a->GetMemoryUsage();
    // Caching charges sizeof(CXmlDoc) plus the 40 bytes passed in to the page's memory usage.
    a->SetCachedFragment(std::move(fragment), 40);
    EXPECT_EQ(a->GetMemoryUsage(), usage + sizeof(CXmlDoc) + 40);
    FILETIME now = GetSystemFileTime();
    // At age zero under a 60-second limit, the fragment stays and UseCachedFragment returns the
    // element named wsx-img.
    a->ExpireCache(60, now);
    EXPECT_EQ(Name(a->UseCachedFragment()), "wsx-img");
    // 61 seconds in FILETIME units exceeds the limit, so both the fragment and its memory charge
    // are gone.
    a->ExpireCache(60, now + 61 * kFileTimeUnitsPerSecond);
    EXPECT_FALSE(a->HasCachedFragment());
    EXPECT_FALSE(a->UseCachedFragment());
    EXPECT_EQ(a->GetMemoryUsage(), usage);

    EXPECT_TRUE(a->CanFollowLinks());
    a->SetFollowLinks(false);
    EXPECT_FALSE(a->CanFollowLinks());
    EXPECT_EQ(start->FindOutgoingLink(*start->GetOutgoingLinks()[0]), nullptr);
}

TEST_F(PageTest, TitlesAndLinkTargets)
{
    CPage* start = Start("http://h.test/");
    start->SetTitle("  Welcome  ");
    // A title made only of spaces and a tab is ignored, and the title accepted before keeps its
    // padding.
    start->SetTitle(" \t ");
    EXPECT_EQ(start->GetTitle(), "  Welcome  ");
    // 200 ASCII bytes, 30 lone UTF-8 lead bytes and two complete two-byte sequences exceed
    // kMaxTitleLength, so the stored title is cut to fit.
    std::string longTitle(200, 'x');
    longTitle += std::string(30, '\xC3');
    start->SetTitle(longTitle + "\xC3\xA9\xC3\xA9");
    EXPECT_LE(start->GetTitle().size(), kMaxTitleLength);
    // The cut drops a trailing two-byte sequence whole rather than keeping half of it, leaving
    // only the 254 y bytes.
    start->SetTitle(std::string(254, 'y') + "\xC3\xA9");
    EXPECT_EQ(start->GetTitle().str(), std::string(254, 'y'));

    // A link refused for depth gets its page once the address has one.
    Web().SetDepthLimit(0);
    // With depth limit 0, the link is kept on start but gets no target page.
    Found(start, "late.html");
    EXPECT_EQ(start->GetOutgoingLinks()[0]->GetTargetPage(), nullptr);
    Web().SetDepthLimit(5);
    CPage* late = Found(start, "late.html");
    ASSERT_NE(late, nullptr);
    // ResolveLinkTargets points the earlier link at the page that now exists for late.html.
    start->ResolveLinkTargets();
    EXPECT_EQ(start->GetOutgoingLinks()[0]->GetTargetPage(), late);
    // Resolving on the unvisited page itself gives it the title and status text Unvisited.
    late->ResolveLinkTargets();
    EXPECT_EQ(late->GetTitle(), "Unvisited");
    EXPECT_EQ(late->GetHeaders().statusText, "Unvisited");
}

TEST(PageHeadersTest, ContentTypes)
{
    // In the worked cases, the type is trimmed and lowercased. The charset is unquoted,
    // lowercased, cut at a space and found after a comma too. A type without a charset keeps the
    // old charset, and empty text gives an empty type.
    struct Case {
        const char* text;
        const char* mimeType;
        const char* charset;
    } cases[] = {
        {"text/html; charset=UTF-8", "text/html", "utf-8"},
        {"text/html ; charset=\"UTF-8\"; x=y", "text/html", "utf-8"},
        {"Text/HTML", "text/html", "old"},
        {" text/plain ", "text/plain", "old"},
        {"text/html;level=1", "text/html", "old"},
        {"text/html, charset=iso-8859-1", "text/html", "iso-8859-1"},
        {"text/html; charset=utf-8 x", "text/html", "utf-8"},
        {"", "", "old"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CPageHeaders headers;
        // Preset so that rows without a charset show it left untouched.
        headers.charset = "old";
        headers.SetContentType(c.text);
        EXPECT_EQ(headers.mimeType, c.mimeType);
        EXPECT_EQ(headers.charset, c.charset);
    }
}

TEST(PageHeadersTest, CookiesAreMasked)
{
    // Each cookie keeps its name and attributes, with the value after the first = replaced by ***.
    // A cookie without = is masked whole, and one already masked is unchanged.
    struct Case {
        const char* cookie;
        const char* masked;
    } cases[] = {
        {" SID=abc123; Path=/; HttpOnly", " SID=***; Path=/; HttpOnly"},
        {"token=secret", "token=***"},
        {"novalue", "***"},
        {" SID=***; Path=/", " SID=***; Path=/"},
        {"a=b=c; Secure", "a=***; Secure"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MaskCookie(c.cookie), c.masked) << c.cookie;

    CPageHeaders headers;
    // AddCookie stores the cookie in its masked form.
    headers.AddCookie(" SID=abc123; Path=/; HttpOnly");
    // A Set-Cookie header goes to otherHeaders, not the cookie list, but its value is masked there
    // too.
    headers.SetHeader("Set-Cookie", "id=42; Secure");
    headers.SetHeader("X-Test", "1");
    // A repeat of X-Test replaces its value with 2. The lowercase x-test is a separate key, so
    // three entries remain.
    headers.SetHeader("X-Test", "2");
    headers.SetHeader("x-test", "3");
    EXPECT_EQ(headers.cookies, std::vector<std::string>{" SID=***; Path=/; HttpOnly"});
    EXPECT_EQ(headers.otherHeaders.at(PooledString("Set-Cookie")), "id=***; Secure");
    EXPECT_EQ(headers.otherHeaders.at(PooledString("X-Test")), "2");
    EXPECT_EQ(headers.otherHeaders.size(), 3u);

    // The copy shares the pooled value handles and keeps the defaults no setter touched: not
    // visited, case-insensitive server, never expires.
    CPageHeaders copy = headers;
    EXPECT_EQ(copy.otherHeaders.at(PooledString("X-Test")).handle(),
              headers.otherHeaders.at(PooledString("X-Test")).handle());
    EXPECT_EQ(copy.status, HttpNotVisited);
    EXPECT_EQ(copy.serverFlags, kServerCaseInsensitive);
    EXPECT_EQ(copy.expires, kNeverExpires);
    EXPECT_EQ(copy.redirectStatus, HttpNotVisited);
    // Once headers and cookies are stored, the reported usage exceeds the size of the struct
    // alone.
    EXPECT_GT(headers.GetMemoryUsage(), sizeof(CPageHeaders));
}
