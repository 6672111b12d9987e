// Building a page's source view: the page fetched from the loopback server, checked by a small
// test checker, and viewed with the shipped template; the files, errors, run states and what the
// view leaves of the check.
#include <gtest/gtest.h>

#include <QImage>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "support/FileSizeLimit.h"
#include "HeadlessFetcher.h"
#include "maps/SiteMapTestSupport.h"
#include "ViewHtml.h"
#include "checking/CheckerRegistry.h"
#include "checking/RuleSet.h"
#include "checking/Validator.h"
#include "foundation/StatusBridge.h"
#include "foundation/StatusSink.h"
#include "foundation/Utf8.h"
#include "foundation/TempFiles.h"
#include "foundation/HeadlessPump.h"
#include "foundation/MessagePumps.h"
#include "maps/sourceview/SourceViewUrl.h"
#include "maps/sourceview/ViewPageThread.h"
#include "support/CommandOutput.h"
#include "support/FileBytes.h"
#include "support/LogCapture.h"
#include "support/LoopbackServer.h"

using namespace map_test;
namespace fs = std::filesystem;

namespace {

// A .localhost name that the loopback server answers by route. Url adds the server's port.
constexpr char kHost[] = "www.qtest.localhost";
// The one rule the test checker raises. SetUp enters it with a category reference and help text.
constexpr char kRule[] = "ViewErr";

// A checker for these tests: it mirrors "html" and the page title, enters every "url(...)" as a
// link, raises the rule "ViewErr" at every "<bad", and throws on a page holding "THROW".
class CViewTestChecker : public CValidator {
public:
    explicit CViewTestChecker(CValidator& creator) : CValidator(creator) {}
    std::string GetKind() const override { return "html"; }
    // The page's file is read whole, so lines and columns below count bytes, from 1, and the
    // column returns to 1 after each newline.
    void ParseMimeType(const std::string& path, std::string_view) override
    {
        std::string text = ReadFileBytes(path);
        // Thrown as a heap pointer with code 0xE000A, which AViewLeavesTheCheckAsItWas expects
        // back from BuildSourceView.
        if (text.find("THROW") != std::string::npos)
            throw new CMsgError("the test checker fails", 0xE000A, QV_SOURCE_FILE, __LINE__);
        OpenElement(OutsideName{"", "html"}, 1, 1, 0);
        // The title runs from the first "<title>" to the last "</title>". 7 is the length of
        // "<title>", so for "<html><title>Page</title>" the text starts at 6 + 7 = 13 and is
        // "Page".
        size_t title = text.find("<title>");
        size_t titleEnd = text.rfind("</title>");
        if (title != std::string::npos && titleEnd != std::string::npos && titleEnd > title) {
            OpenElement(OutsideName{"", "head"}, 1, 1, 0);
            OpenElement(OutsideName{"", "title"}, 1, 1, 0);
            AppendText(text.substr(title + 7, titleEnd - title - 7));
            CloseElement();
            CloseElement();
        }
        int32_t line = 1;
        int32_t column = 1;
        for (size_t i = 0; i < text.size(); ++i) {
            std::string_view rest = std::string_view(text).substr(i);
            if (rest.starts_with("url(")) {
                size_t end = rest.find(')');
                if (end != std::string_view::npos)
                    AddLink(rest.substr(4, end - 4), LinkEmbedded, line, column, false, "");
            }
            if (rest.starts_with("<bad")) {
                CIssue issue;
                issue.rule = GetRuleSet().FindRule(kRule);
                AddIssue(issue, line, column);
            }
            if (text[i] == '\n') {
                ++line;
                column = 1;
            } else {
                ++column;
            }
        }
        // Closes the html element opened before the scan.
        CloseElement();
    }
};

class SourceViewBuildTest : public MapTest {
protected:
    void SetUp() override
    {
        MapTest::SetUp();
        // The factory registered for "html" before this test, or an empty one, is kept for
        // TearDown to restore.
        const CheckerFactory* previous = FindChecker("html");
        m_previousChecker = previous != nullptr ? *previous : CheckerFactory();
        RegisterChecker("html", [](CValidator& creator) { return std::make_unique<CViewTestChecker>(creator); });
        auto rule = std::make_unique<CRule>(kRule);
        rule->className = "ACC";
        rule->description = "A bad element";
        rule->help = "<p>Use a <code>good</code> one.</p>";
        // The reference's "&" must come out as "&amp;", and its name and bookmark as the link text
        // "Spec 3.1", in the view.
        auto reference = std::make_unique<CRuleCategoryRef>();
        reference->priority = 2;
        reference->reference = "https://w3.example/a?b&c";
        reference->categoryName = "Spec";
        reference->bookmark = "3.1";
        rule->categoryRefs.push_back(std::move(reference));
        GetRuleSet().EnterRule(std::move(rule));

        // The server is dropped last in TearDown, after MapTest::TearDown.
        m_server = std::make_unique<LoopbackServer>();
        ASSERT_TRUE(m_fetcher.Init());
        SetBrowser(&m_fetcher);
        Prefs().pageTimeout = 2000;
        SetStatusSink(&m_sink);
    }
    void TearDown() override
    {
        // The sink, the browser and the checker are undone before MapTest::TearDown, in the
        // reverse of their order in SetUp.
        SetStatusSink(nullptr);
        SetBrowser(nullptr);
        RegisterChecker("html", m_previousChecker);
        MapTest::TearDown();
        m_server.reset();
    }

    std::string Url(const std::string& path) const
    {
        return "http://" + std::string(kHost) + ":" + std::to_string(m_server->Port()) + path;
    }

    // The page served at path, fetched and checked as a crawl does.
    CPage* Checked(const std::string& path, const std::string& body)
    {
        m_server->SetRoute(kHost, path, LoopbackResponse::Html(body));
        CPage* page = Start(Url(path));
        EXPECT_NE(page, nullptr);
        if (page == nullptr)
            return nullptr;
        // Collecting and checking run in the checking state and end back in idle, the state
        // BuildSourceView accepts.
        m_runState.Set(kRunChecking);
        page->Collect();
        // The crawl removes the page's file once checked; the check here reads it again.
        CPageHeaders headers;
        m_fetcher.DownloadPage(headers, *page, DownloadCheckableOnly);
        CValidator root;
        root.CheckPage(*page);
        m_runState.Set(kRunIdle);
        return page;
    }

    // The page's links, status and issues.
    static std::vector<std::string> State(const CPage& page)
    {
        // Links come first, then the status, the issues with their line:column positions, and the
        // follow flag. For kPage this puts the a.png link at [0] and "issue 3:8" at [2].
        std::vector<std::string> lines = OutgoingUrls(page);
        lines.push_back("status " + std::to_string(page.GetStatus()));
        for (const CIssue& issue : page.GetIssues()) {
            std::string line = "issue";
            for (const IssuePosition& position : issue.positions)
                line += " " + std::to_string(position.line) + ":" + std::to_string(position.column);
            lines.push_back(line);
        }
        lines.push_back(std::string("follow ") + (page.HasFlag(kPageFollowLinks) ? "1" : "0"));
        return lines;
    }

    static std::string ViewFile(const std::string& result)
    {
        // Drops the "?" and the page address after it, leaving the view file's path. A result
        // without "?" is kept whole.
        return result.substr(0, result.find('?'));
    }

    std::unique_ptr<LoopbackServer> m_server;
    HeadlessFetcher m_fetcher;
    CRecordingStatusSink m_sink;
    // Progress reaches the sink only with a user-interface pump.
    std::shared_ptr<CHeadlessPump> m_pump = std::make_shared<CHeadlessPump>();
    // Members are built in declaration order, so the pump exists before this member installs it
    // for the fixture's lifetime.
    CScopedMessagePump m_installedPump{m_pump};
    CheckerFactory m_previousChecker;
};

constexpr char kPage[] = "<html><title>Page</title>\n"
                         "<style>p{background:url(a.png)}</style>\n"
                         "<p>one <bad>two</bad></p>\n";

} // namespace

TEST_F(SourceViewBuildTest, ViewIsWrittenInsideTheModalState)
{
    CPage* page = Checked("/p.htm", kPage);
    ASSERT_NE(page, nullptr);
    std::vector<int> states;
    // The progress range and the sink start fresh, so only the build's own reports are recorded.
    ResetProgressRange();
    m_sink.Clear();
    m_sink.onEntry = [&states](const CRecordingStatusSink::Entry& entry) {
        if (entry.isProgress)
            states.push_back(GetRunState());
    };
    // Each progress report records the run state at that moment.
    std::string result = BuildSourceView(3, *page, 8);
    EXPECT_EQ(result, GetSourceViewPath(*page) + "?" + Url("/p.htm"));
    EXPECT_TRUE(IsSourceViewUrl(result));
    EXPECT_EQ(GetRunState(), kRunIdle);
    std::vector<int> percents;
    for (int percent : m_sink.Percents())
        if (percent > 0)
            percents.push_back(percent);
    // Zero readings are dropped, and the rest must be exactly 33, 66 and 100.
    EXPECT_EQ(percents, (std::vector<int>{33, 66, 100}));
    for (int state : states)
        EXPECT_TRUE(state == 6 || state == kRunIdle) << state;
    EXPECT_EQ(states.front(), 6) << "the modal state is entered before the build";

    // The file is the part of the result before "?"; the rest is the page address.
    std::string view = ReadFileBytes(ViewFile(result));
    ViewFacts facts = ReadViewHtml(view);
    EXPECT_EQ(ForeignMarkup(facts), "");
    EXPECT_EQ(facts.title, "Source of " + Url("/p.htm"));
    EXPECT_EQ(facts.sourceText, ExpectedSourceText(kPage) + "\n") << "the view ends with a line end of its own";
    EXPECT_NE(view.find("<div id='err-l3c8' class='err' >"), std::string::npos);
    EXPECT_NE(view.find("<span class='err' id='htm-l3c8'"), std::string::npos);
    EXPECT_NE(view.find("document.all[ 'err-l3c8' ]"), std::string::npos);
    // The rule's reference is escaped, and its help is kept as markup.
    EXPECT_NE(view.find("<a href='https://w3.example/a?b&amp;c'>Spec 3.1</a>"), std::string::npos);
    EXPECT_NE(view.find("<p>Use a <code>good</code> one.</p>"), std::string::npos);
}

TEST_F(SourceViewBuildTest, AViewLeavesTheCheckAsItWas)
{
    CPage* page = Checked("/p.htm", kPage);
    ASSERT_NE(page, nullptr);
    // A cleared link flag is part of the recorded state that the views must leave alone.
    page->GetOwnLink().SetFlag(kLinkTargetExists, false);
    const std::vector<std::string> before = State(*page);
    ASSERT_EQ(before.front(), Url("/a.png"));
    ASSERT_EQ(before[2], "issue 3:8");
    // Two builds in a row must each leave the links, status, issues and follow flag exactly as
    // recorded.
    for (int i = 0; i < 2; ++i) {
        ASSERT_FALSE(BuildSourceView(0, *page, 0).empty());
        EXPECT_EQ(State(*page), before) << "view " << i;
    }
    // A checker that throws: the error reaches the caller, the flag and the run state are kept.
    m_server->SetRoute(kHost, "/p.htm", LoopbackResponse::Html("THROW"));
    // Without the page file, the build fetches the page again, and the checker now finds "THROW".
    fs::remove(m_fetcher.GetPageFileName(*page));
    EXPECT_EQ(ThrownBy([&] { BuildSourceView(0, *page, 0); }).code, 0xE000Au);
    EXPECT_TRUE(page->HasFlag(kPageFollowLinks));
    EXPECT_EQ(GetRunState(), kRunIdle);
}

TEST_F(SourceViewBuildTest, PageFileGoneIsFetchedAgain)
{
    CPage* page = Checked("/p.htm", kPage);
    ASSERT_NE(page, nullptr);
    fs::remove(m_fetcher.GetPageFileName(*page));
    // A 404 answer whose one-line body replaces the three-line page.
    m_server->SetRoute(kHost, "/p.htm", LoopbackResponse::Html("<p>gone</p>\n", 404));
    size_t requests = m_server->Requests().size();
    std::string result = BuildSourceView(0, *page, 0);
    // Exactly one new request: the missing file is fetched once.
    EXPECT_EQ(m_server->Requests().size(), requests + 1);
    EXPECT_EQ(ViewFile(result), GetSourceViewPath(*page));
    std::string view = ReadFileBytes(ViewFile(result));
    EXPECT_NE(view.find("Source of "), std::string::npos);
    // The markers of lines the new source does not have come after the template's text.
    EXPECT_GT(view.find("<div id='err-l3c8'"), view.find("</body>"));
}

TEST_F(SourceViewBuildTest, FilesThatFailAndTemplatesThatFail)
{
    CPage* page = Checked("/p.htm", kPage);
    ASSERT_NE(page, nullptr);
    const std::string viewPath = GetSourceViewPath(*page);
    {
        // The view path taken by a folder: logged, skipped, the result still named.
        LogCapture log;
        // A folder at the view path makes fopen fail. The failure is logged and the build goes on.
        fs::create_directories(viewPath);
        EXPECT_EQ(ViewFile(BuildSourceView(0, *page, 0)), viewPath);
        EXPECT_NE(log.Read().find("CFileHandle::fopen " + viewPath + " failed"), std::string::npos);
        fs::remove(viewPath);
    }
    {
        // The page file turned into a FIFO: neither read nor fetched into, so nothing waits for a
        // writer or a reader.
        LogCapture log;
        std::string pageFile = m_fetcher.GetPageFileName(*page);
        fs::remove(pageFile);
        // The request count must stay the same, showing no download was tried. The log must name
        // the page file's failed fopen.
        ASSERT_EQ(::mkfifo(pageFile.c_str(), 0600), 0);
        size_t requests = m_server->Requests().size();
        EXPECT_EQ(ViewFile(BuildSourceView(0, *page, 0)), viewPath);
        EXPECT_EQ(m_server->Requests().size(), requests);
        EXPECT_NE(log.Read().find("CFileHandle::fopen " + pageFile + " failed"), std::string::npos);
        fs::remove(pageFile);
        fs::remove(viewPath);
    }
    // A full disk (a size limit stands in for one): the write error names the view.
    int full = RunWithFileSizeLimit(1000, [&] {
        Thrown thrown = ThrownBy([&] { BuildSourceView(0, *page, 0); });
        // The status is 0 only when an error with a nonzero code names the view file.
        return thrown.code != 0 && thrown.fileName == viewPath ? 0 : 1;
    });
    EXPECT_EQ(full, 0);
    fs::remove(viewPath);
    // A device in its place is never written to: the view is left out, as for a folder.
    ASSERT_EQ(::symlink("/dev/full", viewPath.c_str()), 0);
    {
        LogCapture log;
        EXPECT_EQ(ViewFile(BuildSourceView(0, *page, 0)), viewPath);
        EXPECT_NE(log.Read().find("CFileHandle::fopen " + viewPath + " failed"), std::string::npos);
    }
    // The link is removed, so the template cases below write the view to a plain file again.
    fs::remove(viewPath);
    EXPECT_EQ(GetRunState(), kRunIdle);

    // The template missing (a read error naming it), broken, and one whose transform fails.
    TempDir templates;
    // An empty templates folder: the first build finds no template and throws an error naming the
    // path it looked for.
    Prefs().reportTemplatesFolder = templates.Path().string() + "/";
    EXPECT_EQ(ThrownBy([&] { BuildSourceView(0, *page, 0); }).fileName, templates / kSourceViewTemplateName);
    // An unclosed start tag, so loading the template fails with a CMsgError.
    templates.Write(kSourceViewTemplateName, "<xsl:stylesheet");
    bool parseError = false;
    try {
        BuildSourceView(0, *page, 0);
    } catch (CError* e) {
        CErrorHolder held(e);
        parseError = dynamic_cast<CMsgError*>(e) != nullptr;
    }
    EXPECT_TRUE(parseError) << "a broken template";
    // This template parses and declares graphicsDirUrl, but its transform stops at xsl:message, so
    // the build must throw a CXslTransformError.
    templates.Write(kSourceViewTemplateName,
                    "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>"
                    "<xsl:param name='graphicsDirUrl' select=\"''\"/>"
                    "<xsl:template match='/'><xsl:message terminate='yes'>no</xsl:message></xsl:template>"
                    "</xsl:stylesheet>");
    bool transformError = false;
    try {
        BuildSourceView(0, *page, 0);
    } catch (CError* e) {
        CErrorHolder held(e);
        transformError = dynamic_cast<CXslTransformError*>(e) != nullptr;
    }
    EXPECT_TRUE(transformError);
    // After each failure, the run state and the follow flag are as they were before.
    EXPECT_EQ(GetRunState(), kRunIdle);
    EXPECT_TRUE(page->HasFlag(kPageFollowLinks));
}

TEST_F(SourceViewBuildTest, RefusedOutsideIdle)
{
    CPage* page = Checked("/p.htm", kPage);
    ASSERT_NE(page, nullptr);
    // The page file is removed, so a build that went ahead would have to fetch. The unchanged
    // request count shows none did.
    fs::remove(m_fetcher.GetPageFileName(*page));
    size_t requests = m_server->Requests().size();
    // The checking state and state 6 are both refused: the result is empty, the state unchanged,
    // and the refusal logged with the state's number.
    for (int state : {static_cast<int>(kRunChecking), 6}) {
        LogCapture log;
        m_runState.Set(state);
        EXPECT_EQ(BuildSourceView(1, *page, 1), "");
        EXPECT_EQ(GetRunState(), state);
        EXPECT_NE(log.Read().find("BuildSourceView: refused in run state " + std::to_string(state)), std::string::npos);
    }
    m_runState.Set(kRunIdle);
    EXPECT_EQ(m_server->Requests().size(), requests);
    EXPECT_FALSE(fs::exists(GetSourceViewPath(*page)));
}

TEST_F(SourceViewBuildTest, TheBuildAloneOnlyForACallerInTheModalState)
{
    CPage* page = Checked("/p.htm", kPage);
    ASSERT_NE(page, nullptr);
    // This entry point works the other way round: idle and checking are refused, and no view file
    // is made.
    for (int state : {static_cast<int>(kRunIdle), static_cast<int>(kRunChecking)}) {
        LogCapture log;
        m_runState.Set(state);
        EXPECT_EQ(BuildSourceViewInModalState(1, *page, 1), "");
        EXPECT_EQ(GetRunState(), state);
        EXPECT_NE(log.Read().find("BuildSourceViewInModalState: refused in run state " + std::to_string(state)),
                  std::string::npos);
    }
    EXPECT_FALSE(fs::exists(GetSourceViewPath(*page)));
    // The caller's modal state stays as it is.
    m_runState.Set(kRunModal);
    EXPECT_EQ(ViewFile(BuildSourceViewInModalState(1, *page, 1)), GetSourceViewPath(*page));
    EXPECT_EQ(GetRunState(), kRunModal);
    m_runState.Set(kRunIdle);
}

TEST_F(SourceViewBuildTest, IssueWithoutItsRuleIsLeftOut)
{
    CPage* page = Checked("/p.htm", kPage);
    ASSERT_NE(page, nullptr);
    CIssue orphan;
    orphan.positions = {{2, 1}};
    page->GetIssues().push_back(orphan);
    LogCapture log;
    std::vector<SourceViewIssue> issues = CollectSourceViewIssues(*page);
    ASSERT_EQ(issues.size(), 1u);
    EXPECT_EQ(issues[0].ruleId, kRule);
    EXPECT_EQ(issues[0].priority, 2);
    EXPECT_NE(log.Read().find("without its rule"), std::string::npos);
}

TEST_F(SourceViewBuildTest, ShippedTemplateKeepsPageTextsAsText)
{
    const std::string hostile = "</title><script>x</script>";
    // The quote in the path is routed both percent-encoded as %22 and as written, the latter by
    // Checked. The title text closes the title element and opens a script.
    m_server->SetRoute(kHost, "/it's%22q.htm", LoopbackResponse::Html("<html><title>" + hostile + "</title>\n<p>x</p>\n"));
    CPage* page = Checked("/it's\"q.htm", "<html><title>" + hostile + "</title>\n<p>x</p>\n");
    ASSERT_NE(page, nullptr);
    Prefs().graphicsFolder = std::string(QV_TEST_DATA_DIR) + "/../../data/Graphics/";
    std::string view = ReadFileBytes(ViewFile(BuildSourceView(0, *page, 0)));
    // No "<source-code" placeholder may reach the written view.
    EXPECT_EQ(view.find("<source-code"), std::string::npos);
    ViewFacts facts = ReadViewHtml(view);
    EXPECT_EQ(ForeignMarkup(facts), "");
    EXPECT_EQ(facts.sourceBlocks, 1);
    // Only two script elements, so the page's own script came out as text.
    EXPECT_EQ(std::count(facts.elements.begin(), facts.elements.end(), "script"), 2) << "the template's and the writer's";
    EXPECT_EQ(facts.title, "Source of " + page->GetUrl().str());
    EXPECT_TRUE(IsValidUtf8(view));

    // T alone: the placeholder once, the only child of its block.
    CValidator root;
    // The page is parsed into its model without checking, and the template alone is applied to
    // that model.
    root.SetModelOnly(true);
    root.ParsePage(*page);
    CXmlDoc stylesheet;
    stylesheet.Load(Prefs().reportTemplatesFolder + kSourceViewTemplateName, XmlSourceKind::Own);
    std::string t = root.GetModel().TransformToString(stylesheet);
    // The first and last "<source-code>" are at the same place, so together with the next check it
    // appears exactly once.
    EXPECT_EQ(t.find("<source-code>"), t.rfind("<source-code>"));
    EXPECT_NE(t.find("<div class=\"source\"><source-code></source-code></div>"), std::string::npos);
    // The page's title appears escaped, as text.
    EXPECT_NE(t.find("&lt;/title&gt;&lt;script&gt;x&lt;/script&gt;"), std::string::npos);
}

TEST_F(SourceViewBuildTest, GraphicsFolderBecomesAFileAddress)
{
    TempDir graphics;
    // The folder name holds an apostrophe, a space and a "#".
    fs::path folder = graphics.Path() / "it's here#";
    fs::create_directories(folder / "Report");
    fs::copy_file(std::string(QV_TEST_DATA_DIR) + "/../../data/Graphics/Report/p2.png", folder / "Report/p2.png");
    Prefs().graphicsFolder = folder.string() + "/";
    CPage* page = Checked("/p.htm", kPage);
    ASSERT_NE(page, nullptr);
    std::string view = ReadFileBytes(ViewFile(BuildSourceView(0, *page, 0)));
    // The space and "#" become %20 and %23. The apostrophe stays, but is written as &apos; inside
    // the single-quoted attribute.
    std::string url = "file://" + graphics.Path().string() + "/it&apos;s%20here%23/Report/p2.png";
    // On failure, the 200 characters from the first img are shown.
    EXPECT_NE(view.find("<img src='" + url + "'"), std::string::npos) << view.substr(view.find("<img src='"), 200);
}

TEST(SourceViewPicturesTest, EveryPictureOfTheMarkersLoads)
{
    // Each picture the markers use is loaded from the source tree. A null QImage means the file is
    // missing or cannot be decoded.
    for (std::string name : {"p1", "p2", "p3", "p4", "p5", "p6", "help", "dropbox"}) {
        QImage image(QString::fromStdString(std::string(QV_SOURCE_DIR) + "/data/Graphics/Report/" + name + ".png"));
        EXPECT_FALSE(image.isNull()) << name;
    }
}

TEST(SourceViewUrlTest, ViewAddresses)
{
    struct Case {
        std::string_view address;
        bool isView;
        std::string_view stripped;
    } cases[] = {
        {"/t/0a.view.htm?http://x/a?b", true, "/t/0a.view.htm?"},
        {"/t/p.anno.htm", true, "/t/p.anno.htm"},
        {".view.htm", false, ".view.htm"},
        {".view.htm?x", false, ".view.htm?"},
        {"/t/P.VIEW.HTM", false, "/t/P.VIEW.HTM"},
    };
    // Both ".view.htm" and ".anno.htm" count as views, but only with a path before them, and upper
    // case does not count. Stripping cuts after the first "?" whether or not the address is a
    // view.
    for (const Case& c : cases) {
        EXPECT_EQ(IsSourceViewUrl(c.address), c.isView) << c.address;
        EXPECT_EQ(StripSourceViewQuery(c.address), c.stripped) << c.address;
    }
}

TEST(SourceViewQcrawlTest, ViewOfAFixturePage)
{
    TempDir out;
    int status = -1;
    // stderr is dropped. stdout names the view written and lists each page's issues.
    std::string output =
        CommandOutput("'" QV_QCRAWL "' --fixture --view-source 3 '" + out / "v.htm" + "' 2>/dev/null", &status);
    ASSERT_EQ(status, 0) << output;
    EXPECT_NE(output.find("[view-source] " + out / "v.htm"), std::string::npos);
    // The positions qcrawl lists under page 3 each have their marker.
    std::string view = ReadFileBytes(out / "v.htm");
    ViewFacts facts = ReadViewHtml(view);
    ASSERT_TRUE(facts.parsed);
    EXPECT_EQ(ForeignMarkup(facts), "");
    EXPECT_EQ(facts.sourceBlocks, 1);
    // Page 3's line starts with "3" and a tab. Its issue lines follow, each starting with a tab
    // and "issue", and the scan stops at the first line that does not.
    size_t page = output.find("\n3\t");
    ASSERT_NE(page, std::string::npos) << output;
    size_t next = output.find("\n", page + 1);
    int markers = 0;
    while (next != std::string::npos && output.compare(next + 1, 7, "\tissue\t") == 0) {
        size_t end = output.find('\n', next + 1);
        // "\tissue\t<rule>\t<priority>\t<positions>\t<details>..."
        std::string line = output.substr(next + 1, end - next - 1);
        // Four tab searches land on the tab before the positions field: the one at 0, then those
        // after "issue", the rule and the priority.
        size_t field = 0;
        for (int tab = 0; tab < 4 && field != std::string::npos; ++tab)
            field = line.find('\t', field + (tab == 0 ? 0 : 1));
        // The field is cut at the next tab. A line with fewer than four tabs leaves it empty.
        line = field == std::string::npos ? "" : line.substr(field + 1, line.find('\t', field + 1) - field - 1);
        for (size_t at = line.find('('); at != std::string::npos; at = line.find('(', at + 1)) {
            int l = 0;
            int c = 0;
            // Each "(line, column)" pair must have its err- div in the view.
            if (std::sscanf(line.c_str() + at, "(%d, %d)", &l, &c) == 2) {
                ++markers;
                EXPECT_NE(view.find("<div id='err-l" + std::to_string(l) + "c" + std::to_string(c) + "'"),
                          std::string::npos)
                    << line;
            }
        }
        next = end;
    }
    EXPECT_GT(markers, 0) << output;
}

namespace {

// The characters of the marked line before the first marker of a view made by qcrawl from a
// local page with every markup message as an issue; -1 when there is none.
int CharactersBeforeMarker(const TempDir& dir, const std::string& name, const std::string& page)
{
    // The page is written under name, and the view goes to the same path plus ".view".
    std::string path = dir.Write(name, page);
    std::string qcrawl = QV_QCRAWL;
    // The rules file is looked for beside the tool's binary.
    std::string rules = qcrawl.substr(0, qcrawl.rfind('/')) + "/markup-rules";
    int status = -1;
    CommandOutput("'" + qcrawl + "' --rules '" + rules + "' --view-source 1 '" + path + ".view' '" + path +
                      "' >/dev/null 2>&1",
                  &status);
    if (status != 0)
        return -1;
    std::string view = ReadFileBytes(path + ".view");
    size_t marker = view.find("<div id='err-l3c");
    if (marker == std::string::npos)
        return -1;
    size_t lineStart = view.rfind("<span id='htm-l3' title='Line 3'>", marker);
    if (lineStart == std::string::npos)
        return -1;
    std::string before = view.substr(lineStart, marker - lineStart);
    int characters = 0;
    bool inTag = false;
    // Text outside tags is counted once per UTF-8 lead byte, skipping continuation bytes of the
    // form 10xxxxxx, so a character counts 1 however many bytes it takes.
    for (size_t i = 0; i < before.size(); ++i) {
        if (before[i] == '<')
            inTag = true;
        else if (before[i] == '>')
            inTag = false;
        else if (!inTag && (static_cast<unsigned char>(before[i]) & 0xC0) != 0x80)
            ++characters;
    }
    return characters;
}

} // namespace

TEST(SourceViewMarkupTest, MarkersCountCharactersAsTheMarkupCheckerDoes)
{
    TempDir dir;
    const std::string head = "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\">\n<html><head><title>t</title></head><body>\n";
    // The five bytes "\xC3\xA9\xE6\x97\xA5" hold two lead bytes, so they are 2 characters, as "ab"
    // is. Equal counts show the marker column counts characters, not bytes.
    int wide = CharactersBeforeMarker(dir, "wide.htm", head + "<p>\xC3\xA9\xE6\x97\xA5 <bogus>x</bogus></p>\n</body></html>\n");
    int ascii = CharactersBeforeMarker(dir, "ascii.htm", head + "<p>ab <bogus>x</bogus></p>\n</body></html>\n");
    EXPECT_GT(ascii, 0);
    EXPECT_EQ(wide, ascii);
}
