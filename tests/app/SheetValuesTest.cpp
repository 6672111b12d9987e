// The values behind the sheets: list lines, domains, slider labels, numeric fields, site facts,
// and the issue tree built from plain page facts.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/IssueTree.h"
#include "app/PageSheets.h"
#include "app/SheetValues.h"
#include "foundation/HttpStatusTable.h"
#include "foundation/PrefsList.h"
#include "support/TempDir.h"

namespace {

TEST(SheetValues, ListLinesRefillWithoutDuplicates)
{
    struct Case {
        std::string text;
        std::vector<std::string> list;
    };
    const Case cases[] = {
        {"a\n\na\nb\n", {"a", "b"}},
        {"a\r\nb\rc", {"a", "b", "c"}},
        {"\r\n\r\n", {}},
        {"x\r\r\ny", {"x", "y"}},
    };
    for (const Case& c : cases) {
        CPrefsUtfStrList list("Blocked URL List", "Url");
        list.SetItems({"old"});
        RefillListWithoutDuplicates(list, SplitEditLines(c.text));
        EXPECT_EQ(list.GetItems(), c.list) << c.text;
    }
    EXPECT_EQ(JoinEditLines({"a", "b"}), "a\nb\n");
}

// DomainFromLine trims surrounding spaces, drops a scheme of any letter case along with everything
// from the first slash after the host, and keeps a port. A line with an empty host or one that
// starts with a slash gives nullopt.
TEST(SheetValues, DomainFromLine)
{
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"HTTP://h/shop", "h"},      {"h/x", "h"},         {"https://h:8080/y", "h:8080"},
        {"ftp://f", "f"},            {"http://", std::nullopt}, {"  ", std::nullopt},
        {" h2.example ", "h2.example"}, {"/path", std::nullopt},
    };
    for (const auto& [line, domain] : cases)
        EXPECT_EQ(DomainFromLine(line), domain) << line;
}

TEST(SheetValues, SlidersAndNumbers)
{
    // The delay is stored in tenths of a second, so 5 formats as 0.5 through the "%.1f" pattern.
    EXPECT_EQ(FormatDelayLabel("%.1f secs delay per page", 5), "0.5 secs delay per page");
    // The timeout is stored in seconds and split into minutes and zero-padded seconds: 90 gives 1
    // and 30.
    EXPECT_EQ(FormatTimeoutLabel("%d:%2.2d min:sec", 90), "1:30 min:sec");
    // Minutes are not rolled into hours, so 3600 seconds reads 60:00.
    EXPECT_EQ(FormatTimeoutLabel("%d:%2.2d min:sec", 3600), "60:00 min:sec");
    // Stored values outside the sliders' ranges are clamped.
    EXPECT_EQ(DelaySliderPosition(999999), kDelaySliderMax);
    EXPECT_EQ(DelaySliderPosition(-5), kDelaySliderMin);
    EXPECT_EQ(TimeoutSliderPosition(0), kTimeoutSliderMin);
    EXPECT_EQ(TimeoutSliderPosition(90000), 90);

    // Only plain decimal digits inside [1, 12] parse, with surrounding spaces allowed.
    // Out-of-range values, empty text, exponents, signs, values too large for 32 bits and trailing
    // letters all give nullopt.
    const std::pair<std::string, std::optional<int32_t>> numbers[] = {
        {"12", 12}, {" 7 ", 7}, {"13", std::nullopt}, {"0", std::nullopt}, {"", std::nullopt},
        {"1e3", std::nullopt}, {"-5", std::nullopt}, {"99999999999", std::nullopt}, {"3x", std::nullopt},
    };
    for (const auto& [text, value] : numbers)
        EXPECT_EQ(ParseWholeNumber(text, 1, 12), value) << text;
    EXPECT_EQ(WholeNumberMessage(1, 12), "Enter a whole number from 1 to 12.");
}

TEST(SheetValues, SiteAndPageFacts)
{
    // An unsaved document has an empty path, and it reports no folder and a size of zero.
    const SiteFacts unsaved = DescribeSite("Untitled", "", nullptr);
    EXPECT_TRUE(unsaved.folder.empty());
    EXPECT_EQ(FormatByteCount(unsaved.fileSize), "0 bytes");

    // A saved document of 3 GB (sparse): its size as a 64-bit number.
    TempDir dir;
    const std::string path = dir / "big.qchk";
    // The file is grown with ftruncate, so it is sparse and uses almost no disk. Its size is 3 <<
    // 30 = 3221225472, which is above the 32-bit signed maximum, so a size held in 32 bits would
    // show up wrong.
    const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, off_t{3} << 30), 0);
    ::close(fd);
    const SiteFacts saved = DescribeSite("big", path, nullptr);
    // The folder is the parent directory of the saved path.
    EXPECT_EQ(saved.folder, dir.Path().string());
    EXPECT_EQ(FormatByteCount(saved.fileSize), "3221225472 bytes");

    // Status 200 always reads "OK" whatever text is passed. Other statuses show their given text.
    EXPECT_EQ(PageStatusLine(200, "whatever"), "OK");
    EXPECT_EQ(PageStatusLine(404, "Not Found"), "Not Found");
    // A zero time means there is no date to show.
    EXPECT_EQ(PageModifiedText(0), "No date available");
    EXPECT_EQ(PageModifiedText(128753390450000000), "Fri, 02 Jan 2009 03:04:05 GMT");
    // The largest signed 64-bit expiry value reads "Never".
    EXPECT_EQ(PageExpiresText(0x7FFFFFFFFFFFFFFF), "Never");
    // A single & is dropped as a mnemonic marker, while a doubled && leaves one literal &.
    EXPECT_EQ(StripMnemonics("View &Source"), "View Source");
    EXPECT_EQ(StripMnemonics("A && B"), "A & B");
}

// Only a regular file with execute permission counts as runnable. A plain file, a directory, a
// FIFO and a missing path are all rejected.
TEST(SheetValues, RunnableFiles)
{
    TempDir dir;
    const std::string program = dir / "tool";
    const std::string plain = dir / "notes.txt";
    const std::string fifo = dir / "pipe";
    for (const std::string& file : {program, plain}) {
        const int fd = ::open(file.c_str(), O_CREAT | O_WRONLY, file == program ? 0700 : 0600);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    // The FIFO gets execute bits on purpose, so it must be rejected for its file type and not for
    // its permissions.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0700), 0);
    EXPECT_TRUE(IsRunnableFile(program));
    EXPECT_FALSE(IsRunnableFile(plain));
    EXPECT_FALSE(IsRunnableFile(dir.Path().string()));
    EXPECT_FALSE(IsRunnableFile(fifo));
    EXPECT_FALSE(IsRunnableFile(dir / "missing"));
}

IssueTreePage Page(int32_t id, int32_t status, std::string statusText = {})
{
    IssueTreePage page;
    page.pageId = id;
    page.status = status;
    page.statusText = std::move(statusText);
    page.address = "http://h/" + std::to_string(id);
    return page;
}

TEST(IssueTree, OnePage)
{
    // A page with status 200 gives a single node saying there are no problems, with no children.
    const std::vector<IssueTreeNode> ok = BuildIssueTree({Page(1, 200)}, IssueTreeScope::OnePage);
    ASSERT_EQ(ok.size(), 1u);
    EXPECT_EQ(ok[0].text, "No problems were found.");
    EXPECT_EQ(ok[0].image, kIssueImageOk);
    EXPECT_TRUE(ok[0].children.empty());

    // The status text's first line becomes the top node. Its later lines, split on both \n and
    // \r\n, become children of the page node.
    IssueTreePage markup = Page(7, 1002, "HTML Error\nline one\r\nline two");
    markup.linkedFrom = "http://h/";
    markup.issues = {{"Missing alt", {3, 5}}, {"No title", {}}};
    const std::vector<IssueTreeNode> tree = BuildIssueTree({markup}, IssueTreeScope::OnePage);
    ASSERT_EQ(tree.size(), 1u);
    const IssueTreeNode& top = tree[0];
    EXPECT_EQ(top.text, "HTML Error");
    EXPECT_EQ(top.image, HttpStatusInfo(1002).icon);
    EXPECT_TRUE(top.bold && top.expanded);
    ASSERT_EQ(top.children.size(), 1u);
    const IssueTreeNode& page = top.children[0];
    EXPECT_EQ(page.text, "http://h/7");
    EXPECT_EQ(page.image, kIssueImageAddress);
    EXPECT_TRUE(page.expanded);
    EXPECT_EQ(page.pageId, 7);
    std::vector<std::pair<std::string, int>> children;
    for (const IssueTreeNode& child : page.children) {
        children.emplace_back(child.text, child.image);
        EXPECT_EQ(child.pageId, 7);
    }
    const std::vector<std::pair<std::string, int>> expected = {
        {"http://h/", 2}, {"line one", 3}, {"line two", 3}, {"Missing alt line 3 5 ", 3}, {"No title", 3}};
    EXPECT_EQ(children, expected);

    // Another status keeps its text's lines to the top node only.
    const std::vector<IssueTreeNode> moved = BuildIssueTree({Page(2, 302, "Moved\nelsewhere")}, IssueTreeScope::OnePage);
    EXPECT_EQ(moved[0].text, "Moved");
    // With no linking page and no issues, and the extra status-text lines dropped for 302, the
    // page node has no children.
    EXPECT_EQ(moved[0].children[0].children.size(), 0u);
}

TEST(IssueTree, WholeCheck)
{
    // Only pages with a listed status (404, 999, 1000) appear under the single top node, and 200
    // and 302 are skipped. The top node's text comes from the first listed page.
    const std::vector<IssueTreePage> pages = {Page(1, 200), Page(2, 404, "Not Found"), Page(3, 999, "Odd"),
                                              Page(4, 1000, "Not visited"), Page(5, 302, "Moved")};
    const std::vector<IssueTreeNode> tree = BuildIssueTree(pages, IssueTreeScope::WholeCheck);
    ASSERT_EQ(tree.size(), 1u);
    EXPECT_EQ(tree[0].text, "Not Found");
    EXPECT_EQ(tree[0].image, 6);
    std::vector<std::string> listed;
    for (const IssueTreeNode& page : tree[0].children)
        listed.push_back(page.text);
    EXPECT_EQ(listed, (std::vector<std::string>{"http://h/2", "http://h/3", "http://h/4"}));
    // The pictures: the top node has the first page's; each page's status only picks whether it
    // is listed, so look at a check that starts with each.
    const std::pair<int32_t, int> images[] = {{404, 6}, {999, kIssueImageUnknownFailure}, {1000, 9}};
    for (const auto& [status, image] : images)
        EXPECT_EQ(BuildIssueTree({Page(1, status, "x")}, IssueTreeScope::WholeCheck)[0].image, image) << status;

    // When no page is listed, including an empty input, the result is the single "no problems"
    // node.
    EXPECT_EQ(BuildIssueTree({Page(1, 200), Page(2, 302)}, IssueTreeScope::WholeCheck)[0].text,
              "No problems were found.");
    EXPECT_EQ(BuildIssueTree({}, IssueTreeScope::WholeCheck)[0].text, "No problems were found.");
    EXPECT_TRUE(IsListedStatus(404));
    EXPECT_FALSE(IsListedStatus(200));
    EXPECT_FALSE(IsListedStatus(302));
}

} // namespace
