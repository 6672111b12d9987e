// The 'CWeb' record: its body byte by byte, older record versions, a crawled web saved, read
// into a fresh web and adopted, and damaged documents that leave the current check alone.
#include <gtest/gtest.h>

#include <cstdio>
#include <mutex>

#include "CrawlTestSupport.h"
#include "foundation/ObjIStream.h"
#include "foundation/ObjOStream.h"
#include "support/ObjStreamDocs.h"

using namespace model_test;
using namespace crawl_test;
using namespace objstream_test;

namespace {

// Start address for the small crawl.
constexpr char kHome[] = "http://h.test/";

// A 'CWeb' record in the layout the test writes, under the registered tag.
class RawWeb : public CPersistentObj {
public:
    // RawWeb writes whatever body the writer lambda produces, under CWeb's tag and a chosen
    // version. Tests use it to build records in older or deliberately wrong layouts. Read does
    // nothing because the object is only ever written.
    RawWeb(uint16_t version, std::function<void(CObjOStream&)> writer) : m_version(version), m_writer(std::move(writer))
    {}
    void Read(CObjIStream&) override {}
    void Write(CObjOStream& os) const override { m_writer(os); }
    uint32_t GetClassTag() const override { return CWeb::kClassTag; }
    uint16_t GetVersion() const override { return m_version; }
    bool IsStandalone() const override { return false; }

private:
    uint16_t m_version;
    std::function<void(CObjOStream&)> m_writer;
};

// The TOC entry index of the first object with the tag.
uint32_t FindEntry(const std::string& bytes, uint32_t tag)
{
    // The 32-bit value at byte 36 gives the position of the entry count, which is read from there.
    uint32_t count = GetUInt32(bytes, GetUInt32(bytes, 36));
    // The search starts at index 1, so entry 0 never matches. 0 is also returned on failure, after
    // ADD_FAILURE.
    for (uint32_t index = 1; index < count; ++index)
        if (GetUInt32(bytes, TocFieldAt(bytes, index, kFieldTag)) == tag)
            return index;
    ADD_FAILURE() << "no entry with the tag";
    return 0;
}

std::string BodyOf(const std::string& bytes, uint32_t index)
{
    // The body is the slice of the document named by the entry's offset and size fields.
    return bytes.substr(GetUInt32(bytes, TocFieldAt(bytes, index, kFieldOffset)),
                        GetUInt32(bytes, TocFieldAt(bytes, index, kFieldSize)));
}

std::string Hex(const std::string& bytes)
{
    // Each byte becomes two upper-case hex digits. digits has room for both and the terminator.
    std::string text;
    char digits[4];
    for (size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(digits, sizeof(digits), "%02X", static_cast<uint8_t>(bytes[i]));
        text += digits;
        // Bytes are separated by spaces, with 16 per line and a newline after the last one. For
        // example, 17 bytes give a full line of 16 and a line of 1.
        text += (i % 16 == 15 || i + 1 == bytes.size()) ? "\n" : " ";
    }
    return text;
}

class WebRecordTest : public CrawlTest {
protected:
    // Tests of this fixture run without a tree root.
    void SetUp() override
    {
        CrawlTest::SetUp();
        m_makeTreeRoot = false;
    }

    // A small check: two pages, one missing, a link to another site, a blocked pattern and
    // issues of both rules.
    void CrawlSmallWeb()
    {
        // The crawl gives the main site three pages: home, "a.html" and the never-served
        // "missing.html". It also gives a site record for "other.test" and one blocked pattern.
        Prefs().blockedUrlList.SetItems({"*/blocked/*"});
        Serve(kHome, {"a.html", "missing.html", "http://other.test/"});
        // "./" and "a.html#x" point back at known pages, so they add links but no pages.
        Serve("http://h.test/a.html", {"./", "a.html#x"});
        Traverse(kHome, ScopeMap, TraverseFull);
        CIssue issue;
        issue.rule = GlobalTestRules().Find("RuleB");
        issue.positions = {{3, 4}};
        issue.details = {"detail"};
        // The issues are pushed onto the pages directly, with rules found by id in the global set.
        PageAt(kHome)->GetIssues().push_back(issue);
        issue.rule = GlobalTestRules().Find("RuleA");
        PageAt("http://h.test/a.html")->GetIssues().push_back(issue);
    }

    // The web is wrapped as the root of a document, and the written bytes are returned.
    std::string SaveWeb(const CPersistentObj& web)
    {
        WebHolder holder;
        holder.written = &web;
        return WriteDocument(&holder);
    }

    // A per-page snapshot. The defaulted comparison lets two whole-web summaries be compared with
    // one EXPECT.
    struct PageSummary {
        std::string url;
        int32_t status;
        std::string statusText;
        std::string title;
        int32_t id;
        std::vector<std::string> links;
        std::vector<std::string> issues;
        bool operator==(const PageSummary&) const = default;
    };
    std::vector<PageSummary> Summary() const
    {
        std::vector<PageSummary> pages;
        GetWeb().ForEachPage([&pages](CPage& page) {
            PageSummary summary{page.GetUrl().str(), page.GetStatus(), page.GetStatusText(), page.GetTitle().str(),
                                page.GetPageId(), OutgoingUrls(page), {}};
            for (const CIssue& issue : page.GetIssues())
                summary.issues.push_back(issue.rule != nullptr ? static_cast<TestRule*>(issue.rule)->id : "?");
            pages.push_back(summary);
        });
        return pages;
    }
};

} // namespace

TEST_F(WebRecordTest, TheRecordBodyByteByByte)
{
    CrawlSmallWeb();
    std::string bytes = SaveWeb(Web());
    ASSERT_FALSE(bytes.empty());
    uint32_t index = FindEntry(bytes, CWeb::kClassTag);
    // Only the low 16 bits of the version field are compared.
    EXPECT_EQ(GetUInt32(bytes, TocFieldAt(bytes, index, kFieldVersion)) & 0xFFFF, 4u);
    ExpectCheckedInFile(std::string(QV_SOURCE_DIR) + "/tests/crawl/fixture/web_record_body.hex",
                        Hex(BodyOf(bytes, index)));
    EXPECT_EQ(Web().CountObjects(), CountVectorObjects(Web().GetSites()) + 1 + 1 + 2 * 2 + 1);
}

// The saved web is read into a separate CWeb with the same page count and its blocked pattern,
// then adopted into the cleared current web.
TEST_F(WebRecordTest, ACrawledWebReadIntoAFreshWebAndAdopted)
{
    CrawlSmallWeb();
    std::vector<PageSummary> before = Summary();
    std::string bytes = SaveWeb(Web());
    Loaded<WebHolder> loaded = LoadDocument<WebHolder>(bytes);
    ASSERT_EQ(loaded.error, 0u);
    EXPECT_EQ(loaded.root->read.CountPages(), Web().CountPages());
    EXPECT_EQ(loaded.root->read.GetBlockedPatterns().size(), 1u);

    // The global set lost RuleB since the save: the read one brings it back.
    GlobalTestRules().rules.pop_back();
    GlobalTestRules().rules[0]->pageCount = 5;
    // The current web is emptied so that after adoption the summary holds only the adopted pages.
    Web().Clear();
    Web().AdoptReadWeb(loaded.root->read, loaded.untaken);

    EXPECT_EQ(Summary(), before);
    // Adoption moves the pages out, leaving the read web with none.
    EXPECT_EQ(loaded.root->read.CountPages(), 0);
    EXPECT_EQ(Web().CountPagesNotVisited(), Web().CountPagesWithStatus(HttpNotVisited));
    ASSERT_EQ(GlobalTestRules().rules.size(), 2u);
    EXPECT_EQ(GlobalTestRules().rules[1]->id, "RuleB");
    // Every issue points at a rule of the global set.
    Web().ForEachPage([](CPage& page) {
        for (const CIssue& issue : page.GetIssues())
            EXPECT_EQ(issue.rule, GlobalTestRules().Find(static_cast<TestRule*>(issue.rule)->id));
    });
    // Every own link is found through the index.
    Web().ForEachPage([](CPage& page) {
        CLink copy(LinkNormal, page.GetUrl().str(), nullptr);
        CLink* known = copy.FindKnownLink();
        ASSERT_NE(known, nullptr) << page.GetUrl().str();
        EXPECT_EQ(known->GetTargetPage(), &page);
    });
    EXPECT_EQ(Web().GetStartLinks().size(), 1u) << "the stored start link belongs to the web";
    EXPECT_EQ(Web().GetCrawlScope(), ScopeMap);
    EXPECT_NE(Web().GetCheckSettings(), nullptr);

    // Updates afterwards drop the earlier start link: documents do not grow per update.
    m_thumbnailFileExists = true;
    // After the first update the document is no larger than the saved one, and further updates
    // keep its size exactly.
    Traverse(kHome, ScopeMap, TraverseUpdate);
    size_t updated = SaveWeb(Web()).size();
    EXPECT_LE(updated, bytes.size());
    for (int update = 0; update < 2; ++update) {
        Traverse(kHome, ScopeMap, TraverseUpdate);
        EXPECT_EQ(Web().GetStartLinks().size(), 1u);
        EXPECT_EQ(SaveWeb(Web()).size(), updated);
    }
}

TEST_F(WebRecordTest, ADamagedDocumentLeavesTheCurrentCheckAlone)
{
    CrawlSmallWeb();
    std::string bytes = SaveWeb(Web());
    size_t pages = static_cast<size_t>(Web().CountPages());
    size_t index = Web().GetIndexSize();
    // Cutting 30 bytes off the end makes the load fail. The current web's pages, its index and the
    // global rule set are left as they were.
    std::string truncated = bytes.substr(0, bytes.size() - 30);
    Loaded<WebHolder> loaded = LoadDocument<WebHolder>(truncated);
    EXPECT_NE(loaded.error, 0u);
    EXPECT_EQ(static_cast<size_t>(Web().CountPages()), pages);
    EXPECT_EQ(Web().GetIndexSize(), index);
    EXPECT_EQ(GlobalTestRules().rules.size(), 2u);

    std::string newer = bytes;
    // The version field in the table of contents is raised to 5, one above the version 4 that was
    // written, and the load refuses it with 0xE000F.
    PutUInt16(newer, TocFieldAt(newer, FindEntry(newer, CWeb::kClassTag), kFieldVersion), 5);
    EXPECT_EQ(LoadDocument<WebHolder>(newer).error, 0xE000Fu);
}

TEST_F(WebRecordTest, AMainSiteThatIsNotTheFirstSiteIsCorrupt)
{
    CrawlSmallWeb();
    ASSERT_EQ(Web().GetSites().size(), 2u);
    const CSite* main = Web().GetSites()[0].get();
    const CSite* other = Web().GetSites()[1].get();
    for (const CPersistentObj* mainRef : {static_cast<const CPersistentObj*>(other),
                                          static_cast<const CPersistentObj*>(main->GetFirstPage())}) {
        // A version-4 body with two sites. The reference written after the scope names the main
        // site. Pointing it at the second site, or at a page instead of a site, makes the load
        // fail with 0xE000D.
        RawWeb raw(4, [&](CObjOStream& os) {
            os.WriteUInt32(2);
            os.WriteObject(main);
            os.WriteObject(other);
            os.WriteInt32(3);
            os.WriteInt16(ScopeMap);
            os.WriteObject(mainRef);
            os.WriteObject(nullptr);
            os.WriteUInt32(0);
            os.WriteObject(nullptr);
            os.WriteObject(nullptr);
        });
        EXPECT_EQ(LoadDocument<WebHolder>(SaveWeb(raw)).error, 0xE000Du);
    }
}

TEST_F(WebRecordTest, OlderRecordVersions)
{
    CrawlSmallWeb();
    const CSite* main = Web().GetSites()[0].get();
    // Versions 1 to 3 share the site count, sites, depth limit, scope and main-site reference. The
    // depth 7 and ScopeCheck written here are read back.
    for (uint16_t version : {1, 2, 3}) {
        RawWeb raw(version, [&](CObjOStream& os) {
            os.WriteUInt32(1);
            os.WriteObject(main);
            os.WriteInt32(7);
            os.WriteInt16(ScopeCheck);
            os.WriteObject(main);
            os.WriteObject(nullptr);
            // Blocked patterns are only present from version 2 on, and the rule set from version 3
            // on, so version 1 reads back with no patterns.
            if (version >= 2)
                os.WriteObjectVector(Web().GetBlockedPatterns());
            if (version >= 3)
                os.WriteObject(&GlobalTestRules());
        });
        Loaded<WebHolder> loaded = LoadDocument<WebHolder>(SaveWeb(raw));
        ASSERT_EQ(loaded.error, 0u) << version;
        const CWeb& read = loaded.root->read;
        EXPECT_EQ(read.GetDepthLimit(), 7);
        EXPECT_EQ(read.GetCrawlScope(), ScopeCheck);
        EXPECT_EQ(read.GetMainSite(), read.GetSites()[0].get());
        // The single main site carries the three crawled pages.
        EXPECT_EQ(read.GetBlockedPatterns().size(), version >= 2 ? 1u : 0u);
        EXPECT_EQ(read.CountPages(), 3);
    }
}

// Pages whose id was zeroed are numbered on adoption in site and page order, above the id that was
// kept.
TEST_F(WebRecordTest, PagesWithoutAnIdAreNumberedInSiteAndPageOrder)
{
    CrawlSmallWeb();
    Loaded<WebHolder> loaded = LoadDocument<WebHolder>(SaveWeb(Web()));
    ASSERT_EQ(loaded.error, 0u);
    std::vector<CPage*> pages;
    loaded.root->read.ForEachPage([&pages](CPage& page) { pages.push_back(&page); });
    ASSERT_EQ(pages.size(), 3u);
    // The middle page keeps its id. The first page then gets kept + 1 and the third gets kept + 2,
    // and the counter is left at least at kept + 2.
    int32_t kept = pages[1]->GetPageId();
    pages[0]->SetPageId(0);
    pages[2]->SetPageId(0);
    Web().AdoptReadWeb(loaded.root->read, loaded.untaken);
    EXPECT_EQ(pages[0]->GetPageId(), kept + 1);
    EXPECT_EQ(pages[1]->GetPageId(), kept);
    EXPECT_EQ(pages[2]->GetPageId(), kept + 2);
    EXPECT_GE(Web().GetMainSite()->GetPageIdCounter(), kept + 2) << "new pages get ids above them all";
}
