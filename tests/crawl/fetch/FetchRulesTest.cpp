// The GET's decisions without a network: the not-modified shortcut, the Referer and page file
// names.
#include <gtest/gtest.h>

#include "crawl/fetch/FetchRules.h"

namespace {

// Checks three fetch rules as pure functions with no network: when a page may be taken as
// unchanged since its last fetch, how a page address becomes a Referer value, and how stored page
// files are named. Each test drives one function with hand-picked inputs and compares the returned
// value. The first test is a decision table whose rows name themselves in any failure message.
TEST(FetchRulesTest, NotModifiedDecisionTable)
{
    // Times are plain FILETIME counts, so only their order matters: expiry is tested at one
    // before, exactly at, and one after kNow.
    constexpr FILETIME kNow = 1000;
    constexpr FILETIME kStamp = 500;
    // One case: the earlier fetch's status and Last-Modified, the new Last-Modified, the earlier
    // Expires, whether a refetch is forced, and the expected verdict.
    struct Row {
        const char* name;
        int32_t previousStatus;
        FILETIME previousModified;
        FILETIME newModified;
        FILETIME previousExpires;
        bool refetch;
        bool unchanged;
    } rows[] = {
        {"same Last-Modified", 200, kStamp, kStamp, kNeverExpires, false, true},
        {"both absent", 200, 0, 0, kNeverExpires, false, true},
        {"changed", 200, kStamp, kStamp + 1, kNeverExpires, false, false},
        {"now present", 200, 0, kStamp, kNeverExpires, false, false},
        {"previous not 200", 404, kStamp, kStamp, kNeverExpires, false, false},
        {"previous with markup faults", 1002, kStamp, kStamp, kNeverExpires, false, true},
        {"previous not visited", 1000, kStamp, kStamp, kNeverExpires, false, false},
        {"previous 304", 304, kStamp, kStamp, kNeverExpires, false, false},
        {"expired", 200, kStamp, kStamp, kNow - 1, false, false},
        {"expires now", 200, kStamp, kStamp, kNow, false, false},
        {"expires later", 200, kStamp, kStamp, kNow + 1, false, true},
        {"refetch flag", 200, kStamp, kStamp, kNeverExpires, true, false},
    };
    // Per the rows, the verdict is true only for an earlier status of 200 or 1002, equal
    // Last-Modified values (both 0 counts as equal), an Expires strictly after kNow, and no
    // refetch flag.
    for (const Row& row : rows) {
        CPageHeaders previous;
        previous.status = row.previousStatus;
        previous.lastModified = row.previousModified;
        previous.expires = row.previousExpires;
        // A fresh record per row sets only status, lastModified and expires, so the other fields
        // stay as constructed.
        EXPECT_EQ(IsUnchangedSinceLastFetch(previous, row.newModified, kNow, row.refetch), row.unchanged) << row.name;
    }
}

TEST(FetchRulesTest, RefererIsAWireAddressOfAWebPage)
{
    // Spaces and non-ASCII bytes become percent escapes, and the scheme, host and slashes are
    // kept.
    EXPECT_EQ(RefererFor("http://h/a b/\xC3\xA9.html"), "http://h/a%20b/%C3%A9.html");
    // A port and a query string pass through unchanged.
    EXPECT_EQ(RefererFor("https://h:8443/p?q=1"), "https://h:8443/p?q=1");
    // Line ends cannot start a header line of their own.
    EXPECT_EQ(RefererFor("http://h/p\r\nX-Injected: 1"), "http://h/pX-Injected:%201");
    // Only http and https addresses give a Referer, so file and ftp answer nullopt.
    EXPECT_EQ(RefererFor("file:///home/user/page.html"), std::nullopt);
    EXPECT_EQ(RefererFor("ftp://h/p"), std::nullopt);
    // Any user info, with or without a password, means no Referer at all.
    EXPECT_EQ(RefererFor("http://user:secret@h/p"), std::nullopt);
    EXPECT_EQ(RefererFor("http://user@h/p"), std::nullopt);
    EXPECT_EQ(RefererFor("not an address"), std::nullopt);
}

TEST(FetchRulesTest, RefererIsCutOnlyBeforeAWholeEscape)
{
    std::string address = "http://h/" + std::string(20, '\xC3');
    // "http://h/" is 9 bytes, each byte after it an escape of 3.
    EXPECT_EQ(RefererFor(address, 9 + 3 * 4 + 0), "http://h/%C3%C3%C3%C3");
    // Limits of 22 and 23 would cut the fifth escape, so the result stays at 21 bytes rather than
    // ending in a partial escape.
    EXPECT_EQ(RefererFor(address, 9 + 3 * 4 + 1), "http://h/%C3%C3%C3%C3");
    EXPECT_EQ(RefererFor(address, 9 + 3 * 4 + 2), "http://h/%C3%C3%C3%C3");
    // Without escapes the cut is exact: 9 bytes of prefix plus "abc" is 12.
    EXPECT_EQ(RefererFor("http://h/abcdef", 12), "http://h/abc");
}

TEST(FetchRulesTest, PageFileNamesStayInTheFolder)
{
    // Characters that are not letters or digits are dropped and case is kept, so "PHP?x=1" becomes
    // "PHPx1".
    EXPECT_EQ(PageFileExtension("PHP?x=1"), "PHPx1");
    // Dropping dots and slashes leaves no way to climb out of the folder.
    EXPECT_EQ(PageFileExtension("../../etc"), "etc");
    // An extension that is empty, or empty after the drop, falls back to "htm".
    EXPECT_EQ(PageFileExtension(""), "htm");
    EXPECT_EQ(PageFileExtension("./%"), "htm");
    // Extensions are capped at 256 characters.
    EXPECT_EQ(PageFileExtension(std::string(300, 'a')), std::string(256, 'a'));

    int object = 0;
    std::string name = MakePageFileName("/tmp/Quorvale123456/", &object, "../../x");
    // The folder here is 20 bytes, so the name must start with it and hold no slash from index 20
    // on.
    EXPECT_EQ(name.rfind("/tmp/Quorvale123456/", 0), 0u);
    EXPECT_EQ(name.find('/', 20), std::string::npos);
    EXPECT_EQ(name.substr(name.size() - 2), ".x");
    // Even a 700-byte folder with a 300-byte extension stays within kMaxPageFileName.
    EXPECT_LE(MakePageFileName(std::string(700, 'f') + "/", &object, std::string(300, 'a')).size(), kMaxPageFileName);
}

} // namespace
