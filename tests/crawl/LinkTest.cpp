// Links: parsing and resolving addresses, crawlability, comparison, patterns and address parts.
#include <gtest/gtest.h>

#include "ModelTestSupport.h"
#include "foundation/DebugLog.h"
#include "platform/Url.h"
#include "support/TempDir.h"

using namespace model_test;

namespace {

constexpr char kBase[] = "http://www.qtest.localhost:8080/dir/page.html";
constexpr char kDir[] = "http://www.qtest.localhost:8080/dir/";

class LinkTest : public ModelTest {};

} // namespace

TEST_F(LinkTest, ParsesAndResolvesAgainstTheOwnerPage)
{
    CPage* page = Start(kBase);
    ASSERT_NE(page, nullptr);
    struct Case {
        std::string text;
        std::string absolute;
        int32_t protocol;
    } cases[] = {
        {"page2.html", std::string(kDir) + "page2.html", ProtocolHttp},
        {"./page2.html", std::string(kDir) + "page2.html", ProtocolHttp},
        {"\"page2.html\"", std::string(kDir) + "page2.html", ProtocolHttp},
        {"  spaced.html  ", std::string(kDir) + "spaced.html", ProtocolHttp},
        {"\tpa\r\nge2.html\n", std::string(kDir) + "page2.html", ProtocolHttp},
        {"../up.html", "http://www.qtest.localhost:8080/up.html", ProtocolHttp},
        {"//other.localhost/x.html", "http://other.localhost/x.html", ProtocolHttp},
        {"?q=1", std::string(kBase) + "?q=1", ProtocolHttp},
        {"#top", kBase, ProtocolHttp},
        {"page2.html#sec", std::string(kDir) + "page2.html", ProtocolHttp},
        {"", kBase, ProtocolHttp},
        {"s.php?b=2&a=1&a=3", std::string(kDir) + "s.php?a=1&b=2", ProtocolHttp},
        {"s.php?z=1&y=2", std::string(kDir) + "s.php?z=1&y=2", ProtocolHttp},
        {"s.php?a&b=1&b=2", std::string(kDir) + "s.php?b=1", ProtocolHttp},
        {"s.php?b=1&B=2&b=3", std::string(kDir) + "s.php?B=2&b=1", ProtocolHttp},
        {"s.php?q=a%26b&q=c", std::string(kDir) + "s.php?q=a%26b", ProtocolHttp},
        {"a%20b.html", std::string(kDir) + "a b.html", ProtocolHttp},
        {"a%2Fb.html", std::string(kDir) + "a%2Fb.html", ProtocolHttp},
        {"x%23y.html", std::string(kDir) + "x%23y.html", ProtocolHttp},
        {"%7Euser/", std::string(kDir) + "~user/", ProtocolHttp},
        {"sub\\x.html", std::string(kDir) + "sub/x.html", ProtocolHttp},
        {"..\\x.html", "http://www.qtest.localhost:8080/x.html", ProtocolHttp},
        {"https://Secure.Test:443/a", "https://secure.test/a", ProtocolHttp},
        {"http://user:pw@h.test/", "http://user:pw@h.test/", ProtocolHttp},
        {"http://[::1]:81/a", "http://[::1]:81/a", ProtocolHttp},
        {"mailto:x@y.test", "mailto:x@y.test", ProtocolMailto},
        {"ftp://f.test/a", "ftp://f.test/a", ProtocolFtp},
        {"gopher://g.test/1", "gopher://g.test/1", ProtocolGopher},
        {"news:comp.x", "news:comp.x", ProtocolNews},
        {"DATA:text/plain,abc", "DATA:text/plain,abc", ProtocolOther},
        {"http://bad host/", "http://bad host/", ProtocolOther},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CLink link(LinkNormal, c.text, page);
        EXPECT_EQ(link.GetAbsoluteUrl().str(), c.absolute);
        EXPECT_EQ(link.GetProtocol(), c.protocol);
        EXPECT_EQ(link.GetWrittenUrl().str(), c.text);
        EXPECT_EQ(link.GetDepth(), 1);
        EXPECT_EQ(link.GetOwnerPage(), page);
    }
}

TEST_F(LinkTest, RelationsOnAPage)
{
    CPage* page = Start(kBase);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->GetOwnLink().GetRelation(), RelationStart);
    struct Case {
        const char* text;
        int32_t type;
        int32_t relation;
    } cases[] = {
        {"#top", LinkNormal, RelationFragment},        {"page2.html", LinkNormal, RelationInside},
        {"page.html", LinkNormal, RelationStart},      {"http://other.localhost/", LinkNormal, RelationOutside},
        {"mailto:x@y.test", LinkNormal, RelationNone}, // not crawlable: no relation
        {"picture.png", LinkEmbedded, RelationNone},   // not crawlable outside a check
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(CLink(c.type, c.text, page).GetRelation(), c.relation);
    }
}

TEST_F(LinkTest, AddressesWithoutOwner)
{
    EnableLogging(LOG_ALL);
    std::string tooLong = "http://h.test/" + std::string(2084 - 14, 'a');
    ASSERT_EQ(tooLong.size(), 2084u);
    std::string longest = tooLong.substr(0, 2083);
    struct Case {
        std::string text;
        std::string absolute;
        int32_t protocol;
    } cases[] = {
        {"HTTP://WWW.QTEST.localhost:80/A.html", "http://www.qtest.localhost/A.html", ProtocolHttp},
        {"https://h:443", "https://h/", ProtocolHttp},
        {"www.example.com", "www.example.com", ProtocolOther},
        {longest, longest, ProtocolHttp},
        {tooLong, longest, ProtocolOther},
        {"javascript:void(0)", "javascript:void(0)", ProtocolOther},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40));
        CLink link(LinkNormal, c.text, nullptr);
        EXPECT_EQ(link.GetAbsoluteUrl().str(), c.absolute);
        EXPECT_EQ(link.GetProtocol(), c.protocol);
        EXPECT_EQ(link.GetRelation(), c.protocol == ProtocolHttp ? RelationStart : RelationNone);
    }
    EXPECT_NE(ReadLog().find("CLink::CLink unexpected protocol\n"), std::string::npos);
}

TEST_F(LinkTest, HostileTextsGiveACanonicalAddressOrNone)
{
    CPage* page = Start(kBase);
    ASSERT_NE(page, nullptr);
    std::string manyUps;
    for (int i = 0; i < 300; ++i)
        manyUps += "../";
    std::string repeatedNames = "q.php?";
    for (int i = 0; i < 3000; ++i)
        repeatedNames += "n=" + std::to_string(i) + "&";
    std::string texts[] = {
        std::string(1 << 20, 'x'),
        "a\r\nb\tc.html",
        std::string("nul\0byte.html", 13),
        "bad\xFF\xFEutf8.html",
        manyUps + "top.html",
        "http://[::1/",
        "http://user:pass@h.test:99999/",
        "unknown-scheme:thing",
        "file:///etc/passwd",
        "data:text/html,<script>x</script>",
        repeatedNames,
        "%00.html",
        "\"",
        "#",
        "./",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text.substr(0, 40));
        CLink link(LinkNormal, text, page);
        std::string_view url = link.GetAbsoluteUrl().view();
        EXPECT_EQ(url.find_first_of("\r\n"), std::string_view::npos);
        EXPECT_LE(url.size(), kMaxUrlLength);
        if (link.GetProtocol() == ProtocolHttp) {
            EXPECT_TRUE(url.starts_with("http://")) << url;
        }
    }
    EXPECT_EQ(CLink(LinkNormal, manyUps + "top.html", page).GetAbsoluteUrl(),
              "http://www.qtest.localhost:8080/top.html");
    EXPECT_EQ(CLink(LinkNormal, repeatedNames, page).GetAbsoluteUrl(), std::string(kDir) + "q.php?n=0");
}

TEST_F(LinkTest, QueryRewriteOnlyWhenANameRepeats)
{
    struct Case {
        const char* text;
        const char* rewritten;
    } cases[] = {
        {"s?b=2&a=1&a=3", "s?a=1&b=2"},
        {"s?z=1&y=2", "s?z=1&y=2"},
        {"s?a&b=1&b=2", "s?b=1"},
        {"s?b=1&B=2&b=3", "s?B=2&b=1"},
        {"s?=1&=2", "s?=1"},
        {"s?", "s?"},
        {"s", "s"},
        {"s?a=1&&a=2", "s?a=1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RewriteRepeatedQuery(c.text), c.rewritten) << c.text;
}

TEST_F(LinkTest, CrawlableAndFollowableByTypeScopeAndProtocol)
{
    TempDir dir;
    std::string file = dir.Write("page.html");
    CPage* page = Start(kBase);
    ASSERT_NE(page, nullptr);
    struct Case {
        int32_t type;
        const char* text;
        bool crawlable[2];  // scope 2, scope 4
        bool followable[2]; // scope 2, scope 4
    } cases[] = {
        {LinkNormal, "a.html", {true, true}, {true, true}},
        {LinkFrame, "a.html", {true, true}, {true, true}},
        {LinkNormal, "mailto:x@y.test", {false, false}, {false, false}},
        {LinkNormal, "ftp://f.test/a", {false, false}, {false, false}},
        {LinkEmbedded, "a.png", {false, true}, {false, true}},
        {LinkNoFollow, "a.html", {false, false}, {false, false}},
        {LinkBase, "a.html", {false, false}, {false, false}},
        {LinkPattern, "http://h/*", {false, false}, {false, false}},
        {LinkUserPage, "", {true, true}, {true, true}},
        {LinkOwnPage, "a.html", {true, true}, {true, true}},
        {LinkParsed, "a.js", {true, true}, {false, true}},
        {LinkTargetPage, "a.html", {false, true}, {false, true}},
        // A file address on a web page is never crawled, whatever its type.
        {LinkNormal, "file:///tmp/x.html", {false, false}, {false, false}},
        {LinkEmbedded, "file:///tmp/x.png", {false, false}, {false, false}},
        {LinkParsed, "file:///tmp/x.js", {false, false}, {false, false}},
        {LinkTargetPage, "file:///tmp/x.html", {false, false}, {false, false}},
    };
    int32_t scopes[] = {ScopeMap, ScopeCheck};
    for (const Case& c : cases) {
        for (int s = 0; s < 2; ++s) {
            SCOPED_TRACE(std::string(c.text) + " type " + std::to_string(c.type) + " scope " +
                         std::to_string(scopes[s]));
            Web().SetCrawlScope(scopes[s]);
            CLink link(c.type, c.text, page);
            EXPECT_EQ(link.IsCrawlable(), c.crawlable[s]);
            EXPECT_EQ(link.IsFollowable(), c.followable[s]);
        }
    }
}

TEST_F(LinkTest, LocalFilesOnlyInALocalCheck)
{
    TempDir dir;
    std::string existing = dir.Write("site/index.html");
    dir.Write("site/other.html");
    SetStartupFolder(dir.Path().string());

    // The start address given as a relative path becomes a file address.
    CPage* start = Start("site/index.html", ScopeMap, TraverseNone, LinkDetect);
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(start->GetOwnLink().GetType(), LinkOwnPage);
    EXPECT_EQ(start->GetOwnLink().GetProtocol(), ProtocolFile);
    EXPECT_EQ(start->GetUrl(), CreateFileUrl(existing));
    EXPECT_TRUE(start->GetOwnLink().HasFlag(kLinkTargetExists));

    CLink other(LinkNormal, "other.html", start);
    EXPECT_EQ(other.GetProtocol(), ProtocolFile);
    EXPECT_TRUE(other.HasFlag(kLinkTargetExists));
    EXPECT_TRUE(other.IsCrawlable());
    CLink missing(LinkNormal, "missing.html", start);
    EXPECT_FALSE(missing.HasFlag(kLinkTargetExists));

    CLink detectMissing(LinkDetect, "nothing/here.html", nullptr);
    EXPECT_EQ(detectMissing.GetType(), LinkNormal);
    EXPECT_EQ(detectMissing.GetProtocol(), ProtocolOther);
    CLink givenPath(LinkLocalFile, "site/gone.html", nullptr);
    EXPECT_EQ(givenPath.GetProtocol(), ProtocolFile);
    EXPECT_FALSE(givenPath.HasFlag(kLinkTargetExists));
}

TEST_F(LinkTest, FileLinksOnWebPagesAreNeverLookedAt)
{
    TempDir dir;
    std::string existing = dir.Write("secret.txt");
    CPage* page = Start(kBase);
    ASSERT_NE(page, nullptr);
    CLink missing(LinkNormal, "file:///no/such/file", page);
    EXPECT_EQ(missing.GetProtocol(), ProtocolFile);
    EXPECT_TRUE(missing.HasFlag(kLinkTargetExists)); // not looked at, so not marked missing
    EXPECT_FALSE(missing.IsCrawlable());
    SetStartupFolder(dir.Path().string());
    CLink detect(LinkDetect, "secret.txt", page);
    EXPECT_EQ(detect.GetType(), LinkNormal);
    EXPECT_EQ(detect.GetProtocol(), ProtocolHttp);
    EXPECT_EQ(detect.GetAbsoluteUrl().str(), std::string(kDir) + "secret.txt");
    EXPECT_EQ(Found(page, "file://" + existing), nullptr);
    EXPECT_EQ(Web().GetSites().size(), 1u);
}

TEST_F(LinkTest, SameUrl)
{
    CPage* page = Start("http://h.test/");
    ASSERT_NE(page, nullptr);
    auto link = [&](const char* text, CPage* owner = nullptr) {
        return std::make_unique<CLink>(LinkNormal, text, owner);
    };
    struct Case {
        const char* a;
        const char* b;
        bool onPage; // a found on the page (its site decides the case)
        bool siteNoCase;
        bool same;
    } cases[] = {
        {"http://h.test/a", "http://h.test/a/", true, true, true},
        {"http://h.test/a#x", "http://h.test/a#y", true, true, true},
        {"http://h.test/A", "http://h.test/a", true, true, true},
        {"http://h.test/A", "http://h.test/a", true, false, false},
        {"http://h.test/A", "http://h.test/a", false, false, true},  // no owner: without case
        {"http://h.test/a//", "http://h.test/a", true, true, false}, // only one '/' goes
        {"http://h.test/a", "mailto:a@h.test", true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " " + c.b);
        Web().GetMainSite()->SetCaseInsensitive(c.siteNoCase);
        auto a = link(c.a, c.onPage ? page : nullptr);
        auto b = link(c.b);
        EXPECT_EQ(CLink::IsSameUrl(*a, *b), c.same);
    }
    Web().GetMainSite()->SetCaseInsensitive(true);

    // The alternate and the written address count one way each.
    auto index = link("http://h.test/dir/index.html");
    auto folder = link("http://h.test/dir/");
    EXPECT_FALSE(CLink::IsSameUrl(*index, *folder));
    index->SetAlternateUrl("http://h.test/dir/");
    EXPECT_TRUE(CLink::IsSameUrl(*index, *folder));
    EXPECT_TRUE(CLink::IsSameUrl(*folder, *index));
    auto written = std::make_unique<CLink>(LinkNormal, "http://h.test/x.html", page);
    EXPECT_TRUE(CLink::IsSameUrl(*written, *link("http://h.test/x.html")));
    // Two empty addresses are not one.
    CLink emptyA(LinkUserPage, "", nullptr);
    CLink emptyB(LinkUserPage, "", nullptr);
    EXPECT_FALSE(CLink::IsSameUrl(emptyA, emptyB));
}

TEST_F(LinkTest, PatternsAreGlobsWithoutCase)
{
    struct Case {
        const char* pattern;
        const char* address;
        bool matches;
    } cases[] = {
        {"http://h.test/a", "http://h.test/a", true},
        {"http://h.test/a", "http://h.test/ab", false},
        {"http://H.TEST/private/*", "http://h.test/private/x.html", true},
        {"http://h.test/private/*", "http://h.test/public/x.html", false},
        {"*.pdf", "http://h.test/x.pdf", true},
        {"*.pdf", "http://h.test/x.pdf.pdf", true},
        {"*.pdf", "http://h.test/x.pdf.html", false},
        {"*ab*ab*", "http://h.test/xaby", false},
        {"*ab*ab*", "http://h.test/xabyab", true},
        {"http://h.test/*/x.html", "http://h.test/a/b/x.html", true},
        {"http://h.test/*/x.html", "http://h.test/a/b/y.html", false},
        {"*/cgi/*", "http://h.test/cgi/run", true},
        {"a*a", "a", false},
        {"a*a", "aa", true},
        {"*", "http://h.test/", true},
        {"", "http://h.test/", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " " + c.address);
        CLink pattern(LinkPattern, c.pattern, nullptr);
        CLink address(LinkNormal, c.address, nullptr);
        EXPECT_EQ(address.MatchesPattern(&pattern), c.matches);
    }
    EXPECT_FALSE(CLink(LinkNormal, "http://h.test/", nullptr).MatchesPattern(nullptr));
}

TEST_F(LinkTest, AddressParts)
{
    struct Case {
        const char* url;
        const char* root;
        const char* host;
        const char* path;
        const char* file;
        const char* extension;
    } cases[] = {
        {"http://www.qtest.localhost:8080/dir/page.html?q=1#f", "http://www.qtest.localhost:8080",
         "www.qtest.localhost", "/dir/page.html", "page.html", "html"},
        {"http://h.test:80/", "http://h.test", "h.test", "/", "", ""},
        {"https://h.test:8443/a.b/c", "https://h.test:8443", "h.test", "/a.b/c", "c", ""},
        {"https://h.test/x.tar.gz", "https://h.test", "h.test", "/x.tar.gz", "x.tar.gz", "gz"},
        {"mailto:x@y.test", "", "", "x@y.test", "", "test"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        CLink link(LinkNormal, c.url, nullptr);
        EXPECT_EQ(link.GetRootUrl(), c.root);
        EXPECT_EQ(link.GetHostName(), c.host);
        EXPECT_EQ(link.GetPath(), c.path);
        EXPECT_EQ(link.GetFileName(), c.file);
        EXPECT_EQ(link.GetExtension(), c.extension);
    }
}

// A typed address: parsed as found on the owner page; an indexed link is found under its new
// address only, a link outside the index stays outside.
TEST_F(LinkTest, AddressTextTypedByTheUser)
{
    CPage* start = Start(kBase);
    ASSERT_NE(start, nullptr);
    CPage* page = Found(start, "old.html");
    ASSERT_NE(page, nullptr);
    CLink& own = page->GetOwnLink();
    own.SetAddressText("new.html");
    EXPECT_EQ(own.GetAbsoluteUrl().str(), std::string(kDir) + "new.html");
    EXPECT_EQ(own.GetWrittenUrl().str(), "new.html");
    EXPECT_EQ(CLink(LinkNormal, std::string(kDir) + "new.html", nullptr).FindKnownLink(), &own);
    const CLink* old = CLink(LinkNormal, std::string(kDir) + "old.html", nullptr).FindKnownLink();
    EXPECT_NE(old, &own);

    CLink loose(LinkUserPage, "", start);
    loose.SetAddressText("made.html");
    EXPECT_EQ(loose.GetAbsoluteUrl().str(), std::string(kDir) + "made.html");
    EXPECT_EQ(CLink(LinkNormal, std::string(kDir) + "made.html", nullptr).FindKnownLink(), nullptr);
}
