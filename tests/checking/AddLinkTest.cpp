// Links found by checkers, and resources embedded in a page mirrored in place: fetched from the
// loopback server by the real fetcher, facts and parsed content, the fragment cache, and the
// page's base link and follow flag kept safe around the nested parse.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <climits>
#include <memory>

#include "ValidatorTestSupport.h"
#include "crawl/HeadlessFetcher.h"
#include "foundation/DebugLog.h"
#include "foundation/Error.h"
#include "platform/FileTime.h"
#include "support/LoopbackServer.h"

using namespace checking_test;

namespace {

// Every route is registered under this host and every link is built from it with Url. A route and
// the links that reach it must therefore use the same name.
constexpr char kHost[] = "www.qtest.localhost";

// Each test runs a check against a loopback server, fetching through a real HeadlessFetcher that
// is set as the browser. The mirror options decide which element and attribute pairs become links,
// and which of those links are mirrored in place.
class AddLinkTest : public ValidatorTest {
protected:
    void SetUp() override
    {
        ValidatorTest::SetUp();
        m_server = std::make_unique<LoopbackServer>();
        ASSERT_TRUE(m_fetcher.Init());
        SetBrowser(&m_fetcher);
        // Bounds the wait on a route that never answers, such as /slow.png, so that test ends
        // quickly.
        Prefs().pageTimeout = 1000;
        m_mirrorOptions->links = {{"iframe", "src", LinkFrame, true, ""},
                                  {"img", "src", LinkEmbedded, true, "image/*"},
                                  {"a", "href", LinkNormal, false, ""}};
    }
    void TearDown() override
    {
        ValidatorTest::TearDown();
        m_server.reset();
    }

    // The fact full-url and the PageAt lookups compare against this exact text.
    std::string Url(const std::string& path) const { return m_server->Url(kHost, path); }
    void Serve(const std::string& path, const std::string& body, const std::string& type = "text/html")
    {
        // Every Serve route has the same fixed Last-Modified, so a test can check both the header
        // text and its converted timestamp.
        LoopbackResponse response = LoopbackResponse::Html(body);
        response.headers = {{"Content-Type", type}, {"Last-Modified", "Sun, 06 Nov 1994 08:49:37 GMT"}};
        m_server->SetRoute(kHost, path, response);
    }
    // The start page of a check at path, fetched with this body.
    CPage* Page(const std::string& path, const std::string& body)
    {
        // WriteDownload supplies the start page's content directly, so the page itself never
        // reaches the server. Only embedded resources show up in Requests.
        CPage* page = CheckedStart(Url(path));
        if (page != nullptr)
            WriteDownload(*page, body);
        return page;
    }
    // Counts only exact target matches. This shows that a resource embedded twice, or embedded by
    // frames that refer to each other, was requested once.
    size_t Requests(const std::string& path) const
    {
        size_t count = 0;
        for (const RecordedRequest& request : m_server->Requests())
            count += request.target == path ? 1 : 0;
        return count;
    }
    // Unlike Serve, this response has no Last-Modified header. The body is taken as given,
    // including any NUL bytes.
    static LoopbackResponse Answer(const std::string& type, std::string body)
    {
        LoopbackResponse response;
        response.headers = {{"Content-Type", type}};
        response.body = std::move(body);
        return response;
    }
    // Any stat failure reads as absent. The tests use this to show that a fetched copy was deleted
    // after parsing.
    static bool FileExists(const std::string& path)
    {
        struct stat info {};
        return ::stat(path.c_str(), &info) == 0;
    }

    std::unique_ptr<LoopbackServer> m_server;
    HeadlessFetcher m_fetcher;
};

} // namespace

TEST_F(AddLinkTest, AFrameAnsweringHtmlIsMirroredWithItsFacts)
{
    Serve("/frame.html", Xhtml("<p id=\"inside\">Framed <a href=\"deeper.html\">text</a></p>"));
    CPage* page = Page("/index.html", Xhtml("<p>Before</p>\n<iframe src=\"frame.html\"></iframe>"));
    std::string baseBefore = page->GetBaseLink().GetAbsoluteUrl().str();
    CValidator root;
    root.ParsePage(*page);

    std::vector<XmlNode> frames = Select(root, "/doc/html/body/iframe/wsx-iframe");
    ASSERT_EQ(frames.size(), 1u);
    XmlNode frame = frames[0];
    EXPECT_EQ(Attr(frame, "wsx-line") + "," + Attr(frame, "wsx-col"), "5,1");
    const char* facts[] = {"full-url", "expected-mime-type", "mime-type", "file-size",
                           "http-status", "last-modified", "last-modified-timestamp"};
    for (const char* fact : facts)
        EXPECT_NE(Attr(frame, fact), "<none>") << fact;
    EXPECT_EQ(Attr(frame, "full-url"), Url("/frame.html"));
    EXPECT_EQ(Attr(frame, "mime-type"), "text/html");
    EXPECT_EQ(Attr(frame, "http-status"), "200");
    EXPECT_EQ(Attr(frame, "last-modified"), "Sun, 06 Nov 1994 08:49:37 GMT");
    // In units of 100 ns since 1601: Unix time 784111777 plus 11644473600 seconds gives
    // 12428585377 seconds, times 10,000,000.
    EXPECT_EQ(Attr(frame, "last-modified-timestamp"), "124285853770000000");
    // The frame's content, its link resolved against the frame and entered on the page.
    EXPECT_EQ(Select(root, "//wsx-iframe/html/body/p[@id='inside']").size(), 1u);
    // deeper.html sits in the frame's content, yet it is entered as a page of the start page's
    // check.
    EXPECT_NE(PageAt(Url("/deeper.html")), nullptr);
    EXPECT_TRUE(root.IsInlineResourceElement(frame));
    // What the page lent the nested parse is back.
    EXPECT_EQ(page->GetBaseLink().GetAbsoluteUrl().str(), baseBefore);
    EXPECT_EQ(page->GetBaseLink().GetType(), LinkBase);
    EXPECT_TRUE(page->HasFlag(kPageFollowLinks));
    // The fetched copy of the frame is gone; the fragment is too big to cache.
    CPage* target = PageAt(Url("/frame.html"));
    ASSERT_NE(target, nullptr);
    // After the nested parse, the fetched download of the frame no longer exists on disk.
    EXPECT_FALSE(FileExists(m_fetcher.GetPageFileName(*target)));
    EXPECT_FALSE(target->HasCachedFragment());
}

TEST_F(AddLinkTest, ACheckerThrowingInsideTheFrameLeavesThePageAsItWas)
{
    Serve("/frame.html", Xhtml("<p>one</p><boom/>"));
    CPage* page = Page("/index.html", Xhtml("<iframe src=\"frame.html\"></iframe>"));
    // Turning following off first means the test checks that a non-default flag survives, not just
    // the default.
    page->SetFollowLinks(false);
    std::string baseBefore = page->GetBaseLink().GetAbsoluteUrl().str();
    // The mirror checker throws when it reaches the <boom/> element inside the frame. The error
    // escapes CheckPage, yet the base link and the flag are restored.
    m_mirrorOptions->throwAtName = "boom";
    CValidator root;
    EXPECT_TRUE(ThrowsError<CMsgError>([&] { root.CheckPage(*page); }));
    EXPECT_EQ(page->GetBaseLink().GetAbsoluteUrl().str(), baseBefore);
    EXPECT_FALSE(page->HasFlag(kPageFollowLinks));
}

TEST_F(AddLinkTest, ASmallResourceIsFetchedOnceAndCopiedWithItsNewPosition)
{
    m_server->SetRoute(kHost, "/logo.png", Answer("image/png", "PNG"));
    CPage* page = Page("/index.html", Xhtml("<p><img src=\"logo.png\" /></p>\n<p>\n<img src=\"logo.png\" /></p>"));
    CValidator root;
    root.ParsePage(*page);

    // Both img elements name logo.png, but only one request is made. The second wsx-img is copied
    // from the first, with its own line.
    EXPECT_EQ(Requests("/logo.png"), 1u);
    std::vector<XmlNode> images = Select(root, "//img/wsx-img");
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(Attr(images[0], "wsx-line"), "4");
    EXPECT_EQ(Attr(images[1], "wsx-line"), "6");
    EXPECT_EQ(Attr(images[1], "http-status"), "200");
    // The body "PNG" is three bytes.
    EXPECT_EQ(Attr(images[1], "file-size"), "3");
    EXPECT_EQ(Attr(images[1], "expected-mime-type"), "image/*");
    EXPECT_TRUE(root.IsInlineResourceElement(images[1]));
    // An image is given facts only; no parsed content is placed under it.
    EXPECT_EQ(FirstChild(images[0]), XmlNode());

    CPage* logo = PageAt(Url("/logo.png"));
    ASSERT_NE(logo, nullptr);
    EXPECT_EQ(logo->GetExpectedMimeType(), "image/*");
    EXPECT_FALSE(FileExists(m_fetcher.GetPageFileName(*logo)));
    ASSERT_TRUE(logo->HasCachedFragment());
    FILETIME now = GetSystemFileTime();
    // With 60 as the limit, the fragment survives at the moment it was stamped and is dropped 61
    // seconds later.
    logo->ExpireCache(60, now);
    EXPECT_TRUE(logo->HasCachedFragment());
    logo->ExpireCache(60, now + 61 * kFileTimeUnitsPerSecond);
    EXPECT_FALSE(logo->HasCachedFragment());
}

TEST_F(AddLinkTest, FailedAndOddAnswersGiveTheFactsOnly)
{
    LoopbackResponse hang;
    hang.action = LoopbackResponse::Action::Hang;
    m_server->SetRoute(kHost, "/slow.png", hang);
    // The length is passed explicitly so the NUL byte stays in the five-byte body.
    m_server->SetRoute(kHost, "/junk.html", Answer("text/html", std::string("\x01\xFF<\x00>", 5)));
    LoopbackResponse huge4GB = Answer("image/png", "x");
    huge4GB.headers.emplace_back("Content-Length", "4294967296");
    // The Content-Length of 2^32 is sent as given, with a one-byte body, so the announced and
    // delivered sizes disagree.
    huge4GB.framing = LoopbackResponse::Framing::AsGiven;
    m_server->SetRoute(kHost, "/huge.png", huge4GB);
    CPage* page = Page("/index.html", Xhtml("<img src=\"missing.png\" />\n<img src=\"slow.png\" />\n"
                                            "<iframe src=\"junk.html\"></iframe>\n<img src=\"huge.png\" />"));
    CValidator root;
    root.ParsePage(*page);

    struct Case {
        const char* xpath;
        const char* status;
    };
    // missing.png has no route, so it gets 404. The hang route ends with 900 once the page timeout
    // passes. junk.html answers 200, but its bytes give no content.
    const Case cases[] = {{"//img[@src='missing.png']/wsx-img", "404"},
                          {"//img[@src='slow.png']/wsx-img", "900"},
                          {"//iframe[@src='junk.html']/wsx-iframe", "200"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xpath);
        std::vector<XmlNode> facts = Select(root, c.xpath);
        ASSERT_EQ(facts.size(), 1u);
        EXPECT_EQ(Attr(facts[0], "http-status"), c.status);
        EXPECT_EQ(FirstChild(facts[0]), XmlNode());
    }
    std::vector<XmlNode> huge = Select(root, "//img[@src='huge.png']/wsx-img");
    ASSERT_EQ(huge.size(), 1u);
    // The announced length saturates; the cut answer is a failure.
    EXPECT_EQ(Attr(huge[0], "file-size"), std::to_string(INT32_MAX));
    EXPECT_EQ(FirstChild(huge[0]), XmlNode());
}

TEST_F(AddLinkTest, NothingIsFetchedForThePageItselfOrALocalFile)
{
    // A frame of the page itself and a file: link are both skipped. Since the page's own body was
    // written directly, the empty request list proves neither was fetched.
    CPage* page = Page("/index.html", Xhtml("<iframe src=\"index.html\"></iframe>\n<iframe src=\"file:///etc/hostname\"></iframe>"));
    CValidator root;
    root.ParsePage(*page);
    EXPECT_TRUE(m_server->Requests().empty());
    EXPECT_TRUE(Select(root, "//wsx-iframe").empty());
}

TEST_F(AddLinkTest, FramesEmbeddingEachOtherEnd)
{
    Serve("/b.html", Xhtml("<p>b</p><iframe src=\"c.html\"></iframe>"));
    Serve("/c.html", Xhtml("<p>c</p><iframe src=\"b.html\"></iframe><iframe src=\"index.html\"></iframe>"));
    CPage* page = Page("/index.html", Xhtml("<iframe src=\"b.html\"></iframe>"));
    CValidator root;
    root.ParsePage(*page);
    // b embeds c, which embeds b again and the start page. Only b and c are fetched, once each,
    // and the two back references get no mirror element.
    EXPECT_EQ(Requests("/b.html"), 1u);
    EXPECT_EQ(Requests("/c.html"), 1u);
    EXPECT_EQ(Select(root, "//wsx-iframe").size(), 2u);
    // Only c's paragraph lies two frames deep, inside c's mirror within b's.
    EXPECT_EQ(Select(root, "//wsx-iframe//wsx-iframe//p").size(), 1u);
}

TEST_F(AddLinkTest, LinksAreKeptOnlyWithAnAddressAndASite)
{
    CPage* page = Page("/index.html", Xhtml("<a href=\"\">empty</a><a href=\"next.html\">next</a>"));
    CValidator root;
    root.ParsePage(*page);
    // The empty href gives no link; next.html resolves against the page.
    EXPECT_EQ(OutgoingUrls(*page), std::vector<std::string>{Url("/next.html")});

    // Neither the link nor the page is given a site, so parsing adds no outgoing link and fetches
    // nothing, even for the iframe.
    CLink loose(LinkNormal, Url("/loose.html"), nullptr);
    CPage siteless(loose, nullptr);
    siteless.GetHeaders().status = HttpOk;
    siteless.GetHeaders().SetContentType("text/html");
    WriteDownload(siteless, Xhtml("<a href=\"next.html\">next</a><iframe src=\"next.html\"></iframe>"));
    CValidator other;
    other.ParsePage(siteless);
    EXPECT_TRUE(siteless.GetOutgoingLinks().empty());
    EXPECT_TRUE(m_server->Requests().empty());
}

TEST_F(AddLinkTest, InlineWithoutAnElementAddsTheLinkOnly)
{
    // Without error logging, the message checked below would not reach ReadLog.
    EnableLogging(LOG_ERRORS);
    CPage* page = Page("/index.html", Xhtml("<p>x</p>"));
    CValidator root;
    root.ParsePage(*page);
    // After parsing, the current node is the document itself, so there is no element for the
    // mirror to go under.
    ASSERT_EQ(Type(root.GetCurrentNode()), XmlNodeType::Document);
    // The link is still entered as a page, but no fetch happens and an error is logged.
    root.AddLink("frame.html", LinkFrame, 3, 1, true, "");
    EXPECT_NE(PageAt(Url("/frame.html")), nullptr);
    EXPECT_TRUE(m_server->Requests().empty());
    EXPECT_NE(ReadLog().find("no element to mirror"), std::string::npos);
}

TEST_F(AddLinkTest, ALinkOfABufferCheckerLandsOnThePageLine)
{
    class UrlChecker : public CValidator {
    public:
        explicit UrlChecker(CValidator& creator) : CValidator(creator) {}
        std::string GetKind() const override { return "css"; }
        void CheckBuffer(const char*, size_t, std::string_view) override
        {
            AddLink("bg.png", LinkEmbedded, 2, 17, false, "image/*");
        }
    };
    // For the duration of the test, buffers of kind css go to this checker.
    ScopedChecker css("css", [](CValidator& creator) { return std::make_unique<UrlChecker>(creator); });
    CPage* page = Page("/index.html", Xhtml("<p>x</p>"));
    CValidator root;
    root.ParsePage(*page);
    root.SetCurrentNode(root.GetModel().DocumentElement());
    root.OpenElement("style", 10, 1, CTextAnalysis::kNotProse);
    root.CheckBuffer("p {}\nbody { background: url(bg.png) }", 38, "text/css");
    ASSERT_EQ(page->GetOutgoingLinks().size(), 1u);
    EXPECT_EQ(page->GetOutgoingLinks()[0]->GetLine(), 11);
    EXPECT_EQ(page->GetOutgoingLinks()[0]->GetColumn(), 17);
}

namespace {

// For the page: two frames of one resource on lines 3 and 8. For the resource: a fragment whose
// text would not read back as the same tree (a prefix without a declaration, an attribute
// named "xmlns").
class FragmentChecker : public CValidator {
public:
    explicit FragmentChecker(CValidator& creator) : CValidator(creator) {}
    std::string GetKind() const override { return "html"; }
    // The page's own download produces the two iframes, each with an inline AddLink. Any other
    // path is the fetched frame, which becomes the unusual fragment.
    void ParseMimeType(const std::string& path, std::string_view) override
    {
        if (path == GetBrowser()->GetPageFileName(*GetPage())) {
            for (int32_t line : {3, 8}) {
                OpenElement("iframe", line, 1, CTextAnalysis::kBlock);
                AddLink("frame.html", LinkFrame, line, 1, true, "");
                CloseElement();
            }
            return;
        }
        OpenElement(OutsideName{"", "svg:rect"}, 1, 1, CTextAnalysis::kInline);
        SetAttribute("xmlns", "http://www.w3.org/2000/svg");
        SetAttribute(OutsideName{"", "width"}, "1");
        CloseElement();
    }
};

} // namespace

TEST_F(AddLinkTest, ACachedFragmentIsReusedAsTheSameTree)
{
    ScopedChecker html("html", [](CValidator& creator) { return std::make_unique<FragmentChecker>(creator); });
    Serve("/frame.html", "<svg:rect/>");
    CPage* page = Page("/index.html", "page");
    CValidator root;
    root.ParsePage(*page);
    // The second frame does not fetch again; its tree comes from the cached fragment.
    EXPECT_EQ(Requests("/frame.html"), 1u);
    std::vector<XmlNode> frames = Select(root, "/doc/iframe/wsx-iframe");
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(Attr(frames[0], "wsx-line"), "3");
    EXPECT_EQ(Attr(frames[1], "wsx-line"), "8");
    // Once the line is made equal, the reused copy serializes identically to the first. It keeps
    // the svg:rect name and the xmlns attribute, which a reparse of the text would not give back.
    SetAttr(frames[1], "wsx-line", "3");
    EXPECT_EQ(Serialize(frames[1]), Serialize(frames[0]));
    EXPECT_EQ(Select(root, "//wsx-iframe/*[name() = 'svg:rect'][@xmlns]").size(), 2u);
}
