// Default-document aliases, proven with a counted HEAD double.
#include <gtest/gtest.h>

#include "ModelTestSupport.h"

using namespace model_test;

namespace {

class AliasTest : public ModelTest {
protected:
    // A check of http://h.test/ under way, with HEAD answers for two addresses.
    CPage* StartWithHeads(const std::string& a, const FakeAnswer& answerA, const std::string& b,
                          const FakeAnswer& answerB)
    {
        // Clearing the web and both HEAD records first means a case starts with no proven alias,
        // and headRequests counts only the HEADs of this start.
        Web().Clear();
        m_browser.heads.clear();
        m_browser.headRequests.clear();
        m_browser.heads["http://h.test" + a] = answerA;
        m_browser.heads["http://h.test" + b] = answerB;
        return Start("http://h.test/", ScopeCheck, TraverseFull);
    }
};

// Defaults to no etag and the case-insensitive server flag; one case replaces the flag with
// kServerIbm to make the two servers differ.
FakeAnswer Head(int32_t status, uint32_t length, std::string etag = {}, uint32_t flags = kServerCaseInsensitive)
{
    FakeAnswer answer;
    answer.status = status;
    answer.contentLength = length;
    answer.etag = std::move(etag);
    answer.serverFlags = flags;
    return answer;
}

} // namespace

// Matching HEADs of the folder and the default document prove an alias. A mismatch in length,
// etag, status or server flags, or a zero length with no etag, still costs two HEADs but proves
// nothing. Links that are not plain default documents on this host outside /secret/ cost no HEAD.
TEST_F(AliasTest, ProvingAnAlias)
{
    m_robotsPaths = {"/secret/"};
    struct Case {
        const char* link;
        int32_t type;
        FakeAnswer folder; // the alias
        FakeAnswer document;
        size_t heads;
        const char* alternate;
    } cases[] = {
        {"index.html", LinkNormal, Head(200, 100), Head(200, 100), 2, "http://h.test/"},
        {"about", LinkNormal, Head(200, 100), Head(200, 100), 2, "http://h.test/about/"},
        {"Default.ASPX", LinkNormal, Head(200, 0, "\"e1\""), Head(200, 0, "\"e1\""), 2, "http://h.test/"},
        {"x/main/home.aspx", LinkNormal, Head(200, 5), Head(200, 5), 2, "http://h.test/x/"},
        {"index.html", LinkNormal, Head(200, 100), Head(200, 101), 2, ""},
        {"index.html", LinkNormal, Head(200, 100, "a"), Head(200, 100, "b"), 2, ""},
        {"index.html", LinkNormal, Head(301, 100), Head(301, 100), 2, ""},
        {"index.html", LinkNormal, Head(200, 100), Head(302, 100), 2, ""},
        {"index.html", LinkNormal, Head(200, 0), Head(200, 0), 2, ""},
        {"index.html", LinkNormal, Head(200, 100, "", kServerIbm), Head(200, 100), 2, ""},
        {"homework.html", LinkNormal, Head(200, 100), Head(200, 100), 0, ""},
        {"home/products/list.html", LinkNormal, Head(200, 100), Head(200, 100), 0, ""},
        {"index.htm.bak", LinkNormal, Head(200, 100), Head(200, 100), 0, ""},
        {"index.html?x=1", LinkNormal, Head(200, 100), Head(200, 100), 0, ""},
        {"index.html", LinkEmbedded, Head(200, 100), Head(200, 100), 0, ""},
        {"http://other.test/index.html", LinkNormal, Head(200, 100), Head(200, 100), 0, ""},
        {"secret/index.html", LinkNormal, Head(200, 100), Head(200, 100), 0, ""},
        {"mailto:index.html", LinkNormal, Head(200, 100), Head(200, 100), 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        CLink probe(LinkNormal, std::string("http://h.test/") + c.link, nullptr);
        std::string address = probe.GetAbsoluteUrl().str().substr(13);
        // When no alternate is expected, the folder answer goes under "/".
        std::string alias = c.alternate[0] != '\0' ? std::string(c.alternate).substr(13) : "/";
        CPage* start = StartWithHeads(alias, c.folder, address, c.document);
        ASSERT_NE(start, nullptr);
        CLink link(c.type, c.link, start);
        EXPECT_EQ(m_browser.headRequests.size(), c.heads);
        EXPECT_EQ(link.GetAlternateUrl().str(), c.alternate);
        // The site's proven flag must follow the table: true just when an alternate is expected.
        EXPECT_EQ(Web().GetMainSite()->HasProvenAlias(), c.alternate[0] != '\0');
        Web().SetTraverseKind(TraverseNone);
    }
}

// Once the start has proven one alias, sub/index.html gets its alternate with no further HEAD, so
// the count stays at 2.
TEST_F(AliasTest, AProvenSiteTakesAliasesWithoutAsking)
{
    CPage* start = StartWithHeads("/", Head(200, 100), "/index.html", Head(200, 100));
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(Found(start, "index.html"), start); // the alias leads to the start page
    EXPECT_EQ(m_browser.headRequests.size(), 2u);
    EXPECT_TRUE(Web().GetMainSite()->HasProvenAlias());

    CLink sub(LinkNormal, "sub/index.html", start);
    EXPECT_EQ(sub.GetAlternateUrl(), "http://h.test/sub/");
    EXPECT_EQ(m_browser.headRequests.size(), 2u);
}

// Once about is known after two HEADs, later links that put the host in capitals, add a fragment
// or write the path in capitals map to the same address and page. None of them sends another HEAD.
TEST_F(AliasTest, AKnownAddressTakesTheIndexedLinksAddresses)
{
    CPage* start = StartWithHeads("/about/", Head(200, 1), "/about", Head(200, 2));
    ASSERT_NE(start, nullptr);
    CPage* about = Found(start, "about");
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(m_browser.headRequests.size(), 2u);
    CLink again(LinkNormal, "http://H.TEST/about#x", start);
    EXPECT_EQ(again.GetAbsoluteUrl(), "http://h.test/about");
    EXPECT_EQ(m_browser.headRequests.size(), 2u);
    EXPECT_EQ(Found(start, "/ABOUT"), about);
}
