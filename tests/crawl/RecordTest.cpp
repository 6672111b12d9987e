// The records of the site model in documents: a golden file of a small check, the layouts of
// every older record version, the other byte order and damaged documents.
#include <gtest/gtest.h>

#include <functional>

#include "ModelTestSupport.h"
#include "support/ObjStreamDocs.h"

using namespace model_test;
using namespace objstream_test;

namespace {

// The modification and expiry times that the old-format records write and that every read is
// expected to give back.
constexpr FILETIME kModified = kGoldenModified;
constexpr FILETIME kExpires = kGoldenExpires;

std::string CrawlDataPath(const std::string& name)
{
    return std::string(QV_TEST_DATA_DIR) + "/crawl/" + name;
}

// Written documents are compared against files among the fuzz seeds for crawl records, so those
// seeds stay equal to what the tests write.
std::string SeedPath(const std::string& name)
{
    return std::string(QV_SOURCE_DIR) + "/fuzz/seeds/fuzz_crawl_records/" + name;
}

// The fields of a link record, written in the layout of a version.
struct OldLink {
    // Written as the link's owner reference; OldPage points it at its own page record.
    const CPersistentObj* owner = nullptr;
    int16_t type = LinkOwnPage;
    int32_t depth = 1;
    std::string url = "http://h.test/a.html";
    std::string written = "a.html";
    std::string alternate = "http://h.test/";

    // Writes the link fields in their stored order. Each version appends to the previous layout,
    // and LinkVersions expects every field a version lacks to read back as its default.
    void Write(CObjOStream& os, uint16_t version) const
    {
        // The null references before and after the owner leave those object slots empty.
        os.WriteObject(nullptr);
        os.WriteObject(owner);
        os.WriteObject(nullptr);
        os.WriteInt16(type);
        os.WriteInt16(RelationInside);
        os.WriteInt16(ProtocolHttp);
        os.WriteInt32(depth);
        os.WriteByte(7); // any byte but 0 counts as set
        os.WriteString(url);
        os.WriteString(written);
        os.WriteByte('/');
        // Version 2 adds the byte that reads back as kLinkNoMap.
        if (version >= 2)
            os.WriteByte(1);
        // Version 3 adds the alternate URL; older records read back an empty one.
        if (version >= 3)
            os.WriteString(alternate);
        if (version >= 4) {
            os.WriteInt32(12);
            os.WriteInt32(34);
        }
    }
};

// The fields of a response record, written in the layout of a version.
void WriteOldHeaders(CObjOStream& os, uint16_t version, bool withCookies)
{
    // Writes a response record in its version's field order. ResponseRecordVersions maps the
    // values back: 99 is the content length, 7 the download time, and OK the status text.
    os.WriteInt16(HttpOk);
    os.WriteUInt32(99);
    os.WriteFileTime(kModified);
    os.WriteFileTime(kExpires);
    os.WriteString("http://h.test/a.html");
    os.WriteString("text/html");
    os.WriteString("utf-8");
    os.WriteString("OK");
    os.WriteString("\"e\"");
    os.WriteByte(0);
    os.WriteByte(0);
    os.WriteUInt32(7);
    // The cookie count and its one plain cookie. The cases pair the absence of cookies only with a
    // version-1 record from build 174. Version 1 from kCookieBuild, and versions 2 and up even in
    // build 42, carry them.
    if (withCookies) {
        os.WriteUInt32(1);
        os.WriteString("SID=plain; Path=/");
    }
    // Version 3 adds the byte that reads back as kServerIbm.
    if (version >= 3)
        os.WriteByte(1);
    // Version 4 adds redirect status 301 and two other headers. The stored Set-Cookie value
    // old=secret is masked when read.
    if (version >= 4) {
        os.WriteInt16(301);
        os.WriteUInt32(2);
        os.WriteString("Set-Cookie");
        os.WriteString("old=secret");
        os.WriteString("X-A");
        os.WriteString("1");
    }
    // Version 5 adds 98, which reads back as bytesRead.
    if (version >= 5)
        os.WriteUInt32(98);
}

// A page record of a version, with the links and response record it refers to.
class OldPage {
public:
    // Every record's writer lambda captures this, so an OldPage must stay where it was built while
    // documents are written from it. The headers arguments only matter for page versions 9 and up,
    // which refer to a separate response record.
    OldPage(uint16_t version, int16_t status, uint16_t headersVersion = 5, bool headerCookies = true)
        : m_version(version), m_status(status),
          m_ownLink(CLink::kClassTag, 4, [this](CObjOStream& os) { OldLink{&m_page}.Write(os, 4); }),
          m_baseLink(CLink::kClassTag, 4,
                     [this](CObjOStream& os) {
                         // The base link is the same link layout written with type LinkBase.
                         OldLink base{&m_page, LinkBase};
                         base.Write(os, 4);
                     }),
          m_headers(
              CPageHeaders::kClassTag, headersVersion,
              [headersVersion, headerCookies](CObjOStream& os) { WriteOldHeaders(os, headersVersion, headerCookies); },
              false),
          m_issue(
              CIssue::kClassTag, 1,
              [this](CObjOStream& os) {
                  // The issue record holds a null rule, the page's own link as the concerned link,
                  // two positions and two details. The position 70000 needs more than 16 bits.
                  os.WriteObject(nullptr);
                  os.WriteObject(&m_ownLink);
                  WritePositionVector(os, {{3, 4}, {70000, 2}});
                  WriteStringVector(os, {"a", "b"});
              },
              false),
          m_page(CPage::kClassTag, version, [this](CObjOStream& os) { WriteBody(os); })
    {}
    const CPersistentObj* Root() const { return &m_page; }

private:
    // Writes the page fields for m_version. Each version appends to the older layout, and
    // PageVersions checks every added field against its default when absent.
    void WriteBody(CObjOStream& os) const
    {
        os.WriteUInt32(0);
        os.WriteUInt32(0);
        os.WriteObject(nullptr);
        os.WriteObject(nullptr);
        // The own link and base link records, both of which name this page record as their owner.
        os.WriteObject(&m_ownLink);
        os.WriteObject(&m_baseLink);
        // The bytes around the follow byte come back as kPageVisited and kPageOnMap in every
        // version.
        os.WriteByte(1);
        os.WriteByte(0); // before version 8: "follow" stored inverted
        os.WriteByte(1);
        // Depth 3, then the stored status. Version 1 uses small codes, so 2, 7, 4, 0 and 3 map to
        // TimedOut, NotFound, OK, NotVisited and MarkupErrors. Later versions store HTTP codes
        // such as 404.
        os.WriteInt32(3);
        os.WriteInt16(m_status);
        os.WriteUInt32(0);
        // In versions 1 and 2, the short title becomes the status text when the status is not OK.
        os.WriteString("Title");
        os.WriteString("Short");
        // Version 3 adds the phrase that reads back as the status text.
        if (m_version >= 3)
            os.WriteString("Phrase");
        // Only version 4 has these two fields.
        if (m_version == 4) {
            os.WriteInt32(-1);
            os.WriteInt32(-1);
        }
        // Version 5 adds the times and the byte that reads back as kPageRefetch.
        if (m_version >= 5) {
            os.WriteFileTime(kModified);
            os.WriteFileTime(kExpires);
            os.WriteByte(1);
        }
        // Version 6 adds stock image 3; version 7 adds page id 77.
        if (m_version >= 6)
            os.WriteInt32(3);
        if (m_version >= 7)
            os.WriteInt32(77);
        // Version 8 adds the doctype, the response record and one issue. Version 8 writes the
        // response inline in the version-3 layout, while later versions refer to a record. That is
        // why only versions 9 and up read redirect status 301.
        if (m_version >= 8) {
            os.WriteByte(0);
            os.WriteString("<!DOCTYPE html>");
            if (m_version == 8)
                WriteOldHeaders(os, 3, true);
            else
                os.WriteObject(&m_headers);
            os.WriteUInt32(1);
            os.WriteObject(&m_issue);
        }
        // Version 10 adds the expected MIME type; version 11 adds a meta map of one entry.
        if (m_version >= 10)
            os.WriteString("text/css");
        if (m_version >= 11) {
            os.WriteUInt32(1);
            os.WriteString("author");
            os.WriteString("me");
        }
    }

    uint16_t m_version;
    int16_t m_status;
    RawRecord m_ownLink;
    RawRecord m_baseLink;
    RawRecord m_headers;
    RawRecord m_issue;
    RawRecord m_page;
};

class RecordTest : public ModelTest {
protected:
    // Loads a document whose root is a T and moves the objects the root did not take into m_keep,
    // so they outlive this call for the rest of the test.
    template <class T> Loaded<T> Load(const std::string& bytes)
    {
        Loaded<T> loaded = LoadDocument<T>(bytes);
        m_keep.push_back(std::move(loaded.untaken));
        return loaded;
    }

    std::vector<std::vector<std::unique_ptr<CPersistentObj>>> m_keep;
};

} // namespace

TEST_F(RecordTest, GoldenSite)
{
    // The hex listing must parse to the 1467 bytes of the golden check and equal the checked-in
    // fuzz seed.
    std::string golden = ParseHexListing(CrawlDataPath("site_golden.hex"));
    ASSERT_EQ(golden.size(), 1467u);
    ExpectCheckedInFile(SeedPath("site_golden.qchk"), golden);

    // A freshly built golden check writes exactly the checked-in bytes.
    CSite& written = BuildGoldenCheck();
    EXPECT_EQ(WriteDocument(&written), golden);

    // Reading it back must succeed and leave no object untaken.
    Loaded<CSite> loaded = Load<CSite>(golden);
    ASSERT_EQ(loaded.error, 0u);
    ASSERT_TRUE(loaded.root);
    EXPECT_TRUE(loaded.untaken.empty());
    CSite& site = *loaded.root;
    ASSERT_EQ(site.GetPages().size(), 2u);
    CPage& home = *site.GetPages()[0];
    CPage& second = *site.GetPages()[1];
    EXPECT_EQ(site.GetFirstPage(), &home);
    EXPECT_EQ(site.GetStartLink().GetAbsoluteUrl(), "http://h.test/");
    EXPECT_EQ(site.GetPageIdCounter(), 2);
    ASSERT_EQ(site.GetExclusions().size(), 1u);
    EXPECT_EQ(site.GetExclusions()[0]->GetType(), LinkPattern);
    EXPECT_EQ(site.GetExclusions()[0]->GetAbsoluteUrl(), "http://h.test/private/*");
    EXPECT_FALSE(site.IsBlocked());
    EXPECT_TRUE(site.IsCaseInsensitive());

    EXPECT_EQ(home.GetSite(), &site);
    EXPECT_EQ(home.GetTitle(), "Home");
    EXPECT_EQ(home.GetDocType(), "<!DOCTYPE html>");
    EXPECT_EQ(home.GetPageId(), 1);
    EXPECT_EQ(home.GetDepth(), 1);
    EXPECT_EQ(home.GetFlags(), kInitialPageFlags);
    EXPECT_EQ(home.GetThumbnailFromFile(), 1);
    EXPECT_EQ(home.GetOwnLink().GetTargetPage(), &home);
    EXPECT_EQ(home.GetOwnLink().GetType(), LinkOwnPage);
    EXPECT_EQ(home.GetBaseLink().GetType(), LinkBase);
    const CPageHeaders& headers = home.GetHeaders();
    EXPECT_EQ(headers.status, HttpOk);
    EXPECT_EQ(headers.contentLength, 1234u);
    EXPECT_EQ(headers.bytesRead, 1234u);
    EXPECT_EQ(headers.downloadTime, 56u);
    EXPECT_EQ(headers.lastModified, kModified);
    EXPECT_EQ(headers.expires, kExpires);
    EXPECT_EQ(headers.mimeType, "text/html");
    EXPECT_EQ(headers.charset, "utf-8");
    EXPECT_EQ(headers.etag, "\"v1\"");
    // The cookie was stored masked, so it reads back masked.
    EXPECT_EQ(headers.cookies, std::vector<std::string>{" SID=***; Path=/"});
    EXPECT_EQ(headers.otherHeaders.size(), 2u);
    EXPECT_EQ(headers.redirectStatus, HttpNotVisited);
    EXPECT_EQ(headers.serverFlags, kServerCaseInsensitive);

    ASSERT_EQ(home.GetOutgoingLinks().size(), 1u);
    CLink& link = *home.GetOutgoingLinks()[0];
    EXPECT_EQ(link.GetOwnerPage(), &home);
    EXPECT_EQ(link.GetTargetPage(), &second);
    EXPECT_EQ(link.GetWrittenUrl(), "b.html");
    EXPECT_EQ(link.GetLine(), 3);
    EXPECT_EQ(link.GetColumn(), 5);
    // The target's incoming list holds the very link object found in home's outgoing list.
    EXPECT_EQ(second.GetIncomingLinks(), std::vector<CLink*>{&link});
    EXPECT_EQ(second.GetStatus(), HttpNotVisited);
    EXPECT_EQ(second.GetDepth(), 2);

    ASSERT_EQ(home.GetIssues().size(), 1u);
    const CIssue& issue = home.GetIssues()[0];
    EXPECT_EQ(issue.rule, nullptr);
    EXPECT_EQ(issue.concernedLink, &link);
    EXPECT_EQ(issue.positions, (std::vector<IssuePosition>{{3, 5}, {10, 1}}));
    EXPECT_EQ(issue.details, (std::vector<std::string>{"first detail", "second"}));

    // Written again, the read check gives the same bytes.
    EXPECT_EQ(WriteDocument(&site), golden);
}

TEST_F(RecordTest, GoldenSiteCountsItsObjects)
{
    EXPECT_EQ(BuildGoldenCheck().CountObjects(), 13u);
}

TEST_F(RecordTest, LinkVersions)
{
    // Versions 1 to 4 of the link layout; fields a version lacks read as false, empty or 0.
    for (uint16_t version = 1; version <= 4; ++version) {
        SCOPED_TRACE(version);
        RawRecord root(CLink::kClassTag, version, [version](CObjOStream& os) { OldLink{}.Write(os, version); });
        Loaded<CLink> loaded = Load<CLink>(WriteDocument(&root));
        ASSERT_EQ(loaded.error, 0u);
        const CLink& link = *loaded.root;
        EXPECT_EQ(link.GetType(), LinkOwnPage);
        EXPECT_EQ(link.GetRelation(), RelationInside);
        EXPECT_EQ(link.GetProtocol(), ProtocolHttp);
        EXPECT_EQ(link.GetDepth(), 1);
        EXPECT_EQ(link.GetAbsoluteUrl(), "http://h.test/a.html");
        EXPECT_EQ(link.GetWrittenUrl(), "a.html");
        EXPECT_TRUE(link.HasFlag(kLinkTargetExists));
        EXPECT_EQ(link.HasFlag(kLinkNoMap), version >= 2);
        EXPECT_EQ(link.GetAlternateUrl(), version >= 3 ? "http://h.test/" : "");
        EXPECT_EQ(link.GetLine(), version >= 4 ? 12 : 0);
        EXPECT_EQ(link.GetColumn(), version >= 4 ? 34 : 0);
    }
}

TEST_F(RecordTest, ResponseRecordVersions)
{
    struct Case {
        uint16_t version;
        uint32_t build;
        bool cookies;
    } cases[] = {
        {1, CPageHeaders::kCookieBuild, true},
        {1, 174, false},
        {2, 42, true},
        {3, 42, true},
        {4, 42, true},
        {5, 42, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.version) + " build " + std::to_string(c.build));
        // A version-11 page that refers to a response record of the case's version.
        OldPage page(11, HttpOk, c.version, c.cookies);
        WriteFormat format;
        // The build stored in the document decides whether a version-1 response record carries
        // cookies: kCookieBuild does, 174 does not.
        format.build = c.build;
        Loaded<CPage> loaded = Load<CPage>(WriteDocument(page.Root(), format));
        ASSERT_EQ(loaded.error, 0u);
        const CPageHeaders& headers = loaded.root->GetHeaders();
        EXPECT_EQ(headers.status, HttpOk);
        EXPECT_EQ(headers.contentLength, 99u);
        EXPECT_EQ(headers.lastModified, kModified);
        EXPECT_EQ(headers.expires, kExpires);
        EXPECT_EQ(headers.finalUrl, "http://h.test/a.html");
        EXPECT_EQ(headers.etag, "\"e\"");
        EXPECT_EQ(headers.downloadTime, 7u);
        // The plain cookie SID=plain comes back masked as SID=***.
        EXPECT_EQ(headers.cookies,
                  c.cookies ? std::vector<std::string>{"SID=***; Path=/"} : std::vector<std::string>{});
        EXPECT_EQ(headers.serverFlags, c.version >= 3 ? kServerIbm : 0u);
        EXPECT_EQ(headers.redirectStatus, c.version >= 4 ? 301 : HttpNotVisited);
        if (c.version >= 4) {
            ASSERT_EQ(headers.otherHeaders.size(), 2u);
            EXPECT_EQ(headers.otherHeaders.at(PooledString("Set-Cookie")), "old=***");
        } else {
            EXPECT_TRUE(headers.otherHeaders.empty());
        }
        EXPECT_EQ(headers.bytesRead, c.version >= 5 ? 98u : 0u);
    }
}

TEST_F(RecordTest, PageVersions)
{
    struct Case {
        uint16_t version;
        int16_t stored;
        int32_t status;
    } cases[] = {
        {1, 2, HttpTimedOut},     {1, 7, HttpNotFound},   {1, 4, HttpOk},    {1, 0, HttpNotVisited},
        {1, 3, HttpMarkupErrors}, {2, 404, HttpNotFound}, {3, 200, HttpOk},  {4, 404, HttpNotFound},
        {5, 200, HttpOk},         {6, 200, HttpOk},       {7, 200, HttpOk},  {8, 200, HttpOk},
        {9, 200, HttpOk},         {10, 200, HttpOk},      {11, 200, HttpOk},
    };
    // The version-1 rows show the small status codes being mapped; later rows store HTTP codes.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.version) + " stored " + std::to_string(c.stored));
        OldPage old(c.version, c.stored);
        Loaded<CPage> loaded = Load<CPage>(WriteDocument(old.Root()));
        ASSERT_EQ(loaded.error, 0u);
        const CPage& page = *loaded.root;
        uint16_t v = c.version;
        EXPECT_EQ(page.GetStatus(), v >= 9 ? HttpOk : c.status); // from 9 the response record holds it
        // For the text, version 3 and up give the phrase. Earlier versions give the short title
        // for a failed status, so {1, 4} reads empty and {2, 404} reads Short. Versions 8 and up
        // take OK from the response record.
        std::string text = v >= 3 ? "Phrase" : (c.status != HttpOk ? "Short" : "");
        if (v == 8 || v >= 9)
            text = "OK";
        EXPECT_EQ(page.GetHeaders().statusText.str(), text);
        EXPECT_EQ(page.GetTitle(), "Title");
        EXPECT_EQ(page.GetDepth(), 3);
        // Before version 8 the follow byte is inverted and the new flag is its inverse again.
        EXPECT_EQ(page.HasFlag(kPageFollowLinks), v < 8);
        EXPECT_EQ(page.HasFlag(kPageNew), v < 8);
        EXPECT_TRUE(page.HasFlag(kPageVisited));
        EXPECT_TRUE(page.HasFlag(kPageOnMap));
        EXPECT_EQ(page.HasFlag(kPageRefetch), v >= 5);
        EXPECT_EQ(page.GetHeaders().lastModified, v >= 5 ? kModified : 0);
        EXPECT_EQ(page.GetStockImage(), v >= 6 ? 3 : 0);
        EXPECT_EQ(page.GetPageId(), v >= 7 ? 77 : 0);
        EXPECT_EQ(page.GetDocType(), v >= 8 ? "<!DOCTYPE html>" : "");
        EXPECT_EQ(page.GetHeaders().redirectStatus, v >= 9 ? 301 : HttpNotVisited);
        // Before version 8 no response record is read, so the default kServerCaseInsensitive
        // stays.
        EXPECT_EQ(page.GetHeaders().serverFlags, v >= 8 ? kServerIbm : kServerCaseInsensitive);
        EXPECT_EQ(page.GetIssues().size(), v >= 8 ? 1u : 0u);
        EXPECT_EQ(page.GetExpectedMimeType(), v >= 10 ? "text/css" : "");
        EXPECT_EQ(page.GetMetaMap().size(), v >= 11 ? 1u : 0u);
        EXPECT_EQ(page.GetOwnLink().GetTargetPage(), &page);
        EXPECT_EQ(page.GetThumbnailFromFile(), 1);
    }
}

TEST_F(RecordTest, IssuePositionsInTheOtherByteOrder)
{
    OldPage old(11, HttpOk);
    // The same page written in either byte order must read back identical values, including 70000,
    // which needs more than 16 bits.
    for (bool otherOrder : {false, true}) {
        SCOPED_TRACE(otherOrder);
        WriteFormat format;
        format.otherByteOrder = otherOrder;
        Loaded<CPage> loaded = Load<CPage>(WriteDocument(old.Root(), format));
        ASSERT_EQ(loaded.error, 0u);
        ASSERT_EQ(loaded.root->GetIssues().size(), 1u);
        const CIssue& issue = loaded.root->GetIssues()[0];
        EXPECT_EQ(issue.positions, (std::vector<IssuePosition>{{3, 4}, {70000, 2}}));
        EXPECT_EQ(issue.details, (std::vector<std::string>{"a", "b"}));
        EXPECT_EQ(issue.concernedLink, &loaded.root->GetOwnLink());
    }
}

TEST_F(RecordTest, SiteVersions)
{
    // Each site version is read both with and without a page, using link and page records built
    // fresh for each round.
    for (uint16_t version = 1; version <= 5; ++version) {
        for (bool withPage : {true, false}) {
            SCOPED_TRACE(std::to_string(version) + (withPage ? " with a page" : " empty"));
            OldPage page(11, HttpOk);
            RawRecord start(CLink::kClassTag, 4, [](CObjOStream& os) {
                OldLink link;
                link.type = LinkNormal;
                link.depth = 0;
                link.Write(os, 4);
            });
            RawRecord root(CLink::kClassTag, 4, [](CObjOStream& os) { OldLink{}.Write(os, 4); });
            // The site fields are a null slot, the start link, the first page or null, the page
            // count and its pages, and an empty count. The fields of later versions follow.
            RawRecord site(CSite::kClassTag, version, [&](CObjOStream& os) {
                os.WriteObject(nullptr);
                os.WriteObject(&start);
                os.WriteObject(withPage ? page.Root() : nullptr);
                os.WriteUInt32(withPage ? 1 : 0);
                if (withPage)
                    os.WriteObject(page.Root());
                os.WriteUInt32(0);
                // Version 2 adds a byte that reads back as blocked only when the site has no
                // pages.
                if (version >= 2)
                    os.WriteByte(1);
                // Version 4 adds the root link, and version 5 adds page-id counter 9.
                if (version >= 4)
                    os.WriteObject(&root);
                if (version >= 5)
                    os.WriteInt32(9);
            });
            std::string bytes = WriteDocument(&site);
            // Only the version-1 site with a page is compared against a fuzz seed.
            if (version == 1 && withPage)
                ExpectCheckedInFile(SeedPath("site_v1.qchk"), bytes);
            Loaded<CSite> loaded = Load<CSite>(bytes);
            ASSERT_EQ(loaded.error, 0u);
            const CSite& read = *loaded.root;
            EXPECT_EQ(read.GetStartLink().GetAbsoluteUrl(), "http://h.test/a.html");
            EXPECT_EQ(read.GetStartLink().GetType(), LinkNormal);
            EXPECT_EQ(read.GetPages().size(), withPage ? 1u : 0u);
            EXPECT_EQ(read.IsBlocked(), version >= 2 && !withPage);
            EXPECT_EQ(read.GetRootLink() != nullptr, version >= 4);
            EXPECT_EQ(read.GetPageIdCounter(), version >= 5 ? 9 : 0);
            // Every version reads back as case-insensitive with no proven alias.
            EXPECT_TRUE(read.IsCaseInsensitive());
            EXPECT_FALSE(read.HasProvenAlias());
        }
    }
}

TEST_F(RecordTest, NewPagesNeverReuseAnIdRead)
{
    std::string bytes = ParseHexListing(CrawlDataPath("site_golden.hex"));
    PutUInt32(bytes, 169, 0); // the page-id counter
    Loaded<CSite> loaded = Load<CSite>(bytes);
    ASSERT_EQ(loaded.error, 0u);
    // A link with no owner page, addressed inside h.test.
    CLink link(LinkNormal, "http://h.test/c.html", nullptr);
    Web().SetCrawlScope(ScopeMap);
    Prefs().maxExternalPageCount = 10; // the loaded site is not the web's
    CPage* page = loaded.root->AddPage(&link);
    ASSERT_NE(page, nullptr);
    // With the counter zeroed, the new page still gets 3, above the stored counter 2 of the
    // undamaged check, so no id already read is reused.
    EXPECT_EQ(page->GetPageId(), 3);
    // Empties the incoming list, which refers to link, a local that is destroyed when the test
    // ends.
    page->GetIncomingLinks().clear();
}

TEST_F(RecordTest, DamagedDocuments)
{
    std::string golden = ParseHexListing(CrawlDataPath("site_golden.hex"));
    // Each case damages one field of a golden copy at a fixed offset. 0xE000D covers bad
    // references, wrong object classes, impossible lengths and counts. 0xE000F covers versions
    // newer than the reader takes.
    struct Case {
        const char* what;
        std::function<void(std::string&)> damage;
        uint32_t error;
    } cases[] = {
        {"a reference beyond the table", [](std::string& b) { PutUInt32(b, 140, 99); }, 0xE000D},
        {"a link where a page belongs", [](std::string& b) { PutUInt32(b, 140, 2); }, 0xE000D},
        {"a page where a link belongs", [](std::string& b) { PutUInt32(b, 136, 3); }, 0xE000D},
        {"a link's owner that is a link", [](std::string& b) { PutUInt32(b, 173 + 4, 5); }, 0xE000D},
        {"a newer page version", [](std::string& b) { PutUInt16(b, TocFieldAt(b, 3, kFieldVersion), 12); }, 0xE000F},
        {"a newer link version", [](std::string& b) { PutUInt16(b, TocFieldAt(b, 2, kFieldVersion), 5); }, 0xE000F},
        {"a negative text length", [](std::string& b) { PutUInt32(b, 173 + 23, 0xFFFFFFF0); }, 0xE000D},
        {"a text longer than the record", [](std::string& b) { PutUInt32(b, 173 + 23, 1000); }, 0xE000D},
        {"more pages than the record holds", [](std::string& b) { PutUInt32(b, 144, 0x7FFFFFFF); }, 0xE000D},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh copy each round keeps one damage from leaking into the next case.
        std::string bytes = golden;
        c.damage(bytes);
        EXPECT_EQ(Load<CSite>(bytes).error, c.error);
    }
    // Counts of the issue's vectors beyond what the record holds.
    OldPage old(11, HttpOk);
    std::string page = WriteDocument(old.Root());
    // Finds where the issue's details vector starts, using the bytes it is written as, so its
    // count can be overwritten.
    size_t details = page.find(std::string("\x02\x00\x00\x00\x01\x00\x00\x00"
                                           "a",
                                           9));
    ASSERT_NE(details, std::string::npos);
    // A count of 0x7FFFFFFF is refused with the same error as the damaged site documents.
    PutUInt32(page, details, 0x7FFFFFFF);
    EXPECT_EQ(Load<CPage>(page).error, 0xE000Du);
}
