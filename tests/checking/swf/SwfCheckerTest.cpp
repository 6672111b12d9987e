// The Flash checker over real conversions and parses: the movie's page mirrored under
// "wsx-flash-" at the movie's position with no markup issue, the links of the movie on its page,
// the page's own type kept, nothing left in the temporary folder and nothing written beside a
// local movie; a damaged movie changes nothing. The crawl test serves a site on the loopback
// server and shows that a file: string of a remote movie is recorded and never opened.
#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "../HtmlTestSupport.h"
#include "../LoopbackCheckTest.h"
#include "SwfSamples.h"
#include "checking/SwfValidator.h"
#include "foundation/TempFiles.h"
#include "support/TempDir.h"

using namespace checking_test;
namespace fs = std::filesystem;

namespace {

constexpr char kSwfType[] = "application/x-shockwave-flash";

// A version 8 movie: a static text, the strings "ab.htm" and "play" (and extra strings), and an
// HTML edit text holding invalid markup (a name of the model's own vocabulary among it) with a script.
std::string SampleMovie(const std::vector<std::string>& extraStrings = {})
{
    using namespace swf;
    std::vector<uint16_t> codes = {'H', 'e', 'l', 'o', ' ', 'w', 'r', 'd', '.', 0x20AC};
    Font2 font;
    font.codes = codes;
    Text text;
    text.records = {TextOf(1, codes, u"Hello world. \u20AC")};
    std::vector<PushValue> strings = {PushString("ab.htm"), PushString("play")};
    for (const std::string& extra : extraStrings)
        strings.push_back(PushString(extra));
    EditText field;
    field.html = true;
    field.text = "<p>Edit <b>bold</p><zz>z</zz><wsx-line>w</wsx-line><script>x = ;</script>";
    return MakeMovie(DefineFont2(font) + DefineText(text) + DoAction({Push(strings)}) + DefineEditText(field));
}

// A version 5 movie whose font codes are Latin-1 bytes: "café".
std::string AnsiMovie()
{
    using namespace swf;
    std::vector<uint16_t> codes = {'c', 'a', 'f', 0xE9};
    Text text;
    text.records = {TextOf(1, codes, u"caf\u00E9")};
    return MakeMovie(DefineFont(1, 4) + DefineFontInfo(1, codes, false) + DefineText(text), Version(5));
}

// The converted pages in the process's temporary folder.
std::set<std::string> ConvertedPages()
{
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(GetProcessTempFolder(), ec)) {
        std::string name = entry.path().filename().string();
        if (name.rfind("swf", 0) == 0)
            names.insert(name);
    }
    return names;
}

std::set<std::string> FolderListing(const fs::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

class SwfCheckerTest : public HtmlValidatorTest {
protected:
    // Checks the movie as the download of a page at url (relative to http://h.test/, or a file:
    // address of the local movie at path).
    CheckedMarkup CheckMovie(const std::string& movie, const std::string& url = "movie.swf")
    {
        if (m_start == nullptr)
            m_start = CheckedStart("http://h.test/");
        CPage* page = Found(m_start, url);
        return CheckMoviePage(page, movie);
    }
    CheckedMarkup CheckMoviePage(CPage* page, const std::string& movie)
    {
        m_lastPage = page;
        page->GetHeaders().status = HttpOk;
        page->GetHeaders().SetContentType(kSwfType);
        if (!movie.empty())
            WriteDownload(*page, movie);
        auto root = std::make_unique<CValidator>();
        root->ParsePage(*page);
        CheckedMarkup result = Result(*root);
        result.root = std::move(root);
        return result;
    }
    // "name line,column" of every element under "doc" the movie made.
    static std::set<std::string> FlashPositions(const CValidator& root)
    {
        std::set<std::string> positions;
        for (XmlNode element : Select(root, "/doc//*[starts-with(local-name(), 'wsx-flash-')]"))
            positions.insert(Attr(element, "wsx-line") + "," + Attr(element, "wsx-col"));
        return positions;
    }
};

} // namespace

TEST_F(SwfCheckerTest, MovieIsMirroredUnderItsPrefixWithItsLinksOnThePage)
{
    ASSERT_TRUE(ConvertedPages().empty());
    CheckedMarkup result = CheckMovie(SampleMovie());
    const CValidator& root = *result.root;
    ExpectMarkupGolden("flash-movie.golden", result.dump);
    // Every element at the movie's place; no markup message of the converted page is an issue.
    EXPECT_EQ(FlashPositions(root), (std::set<std::string>{"1,1"}));
    EXPECT_EQ(result.Ids(), "");
    EXPECT_EQ(result.parseState, ParseFlashMovie);
    EXPECT_EQ(EvalXPathString("string(/doc/@wsx-parsing-aborted)", root.GetModel().Document()), "4");
    EXPECT_EQ(EvalXPathString("string(/doc/@wsx-type)", root.GetModel().Document()), "swf");
    // The paragraphs count as page text: the sentence "Hello world." of the static text.
    EXPECT_EQ(EvalXPathString("string(/doc/@wsx-word-count)", root.GetModel().Document()), "2");
    // The edit text's script reaches no script checker.
    EXPECT_TRUE(Select(root, "//wsx-script").empty());
    // The movie's page has its link at the movie's position and keeps its own type.
    const CPage* page = LastPage();
    ASSERT_EQ(page->GetOutgoingLinks().size(), 1u);
    const CLink& link = *page->GetOutgoingLinks()[0];
    EXPECT_EQ(link.GetAbsoluteUrl().str(), "http://h.test/ab.htm");
    EXPECT_EQ(link.GetLine(), 1);
    EXPECT_EQ(link.GetColumn(), 1);
    EXPECT_EQ(page->GetHeaders().mimeType.view(), kSwfType);
    EXPECT_TRUE(page->GetHeaders().charset.empty());
    EXPECT_TRUE(ConvertedPages().empty());
}

// A movie inside a page: everything of it stands at the place the page's checker reached, and
// that place does not move.
TEST_F(SwfCheckerTest, MovieInAPageStandsAtItsPlace)
{
    TempDir dir;
    const std::string moviePath = (dir.Path() / "m.swf").string();
    std::ofstream(moviePath, std::ios::binary) << SampleMovie();
    std::pair<int32_t, int32_t> after;
    class Embedding : public CValidator {
    public:
        Embedding(CValidator& creator, std::string movie, std::pair<int32_t, int32_t>& after)
            : CValidator(creator), m_movie(std::move(movie)), m_after(after)
        {
        }
        void ParseMimeType(const std::string&, std::string_view) override
        {
            OpenElement("object", 7, 3, 2);
            CSwfValidator(*this).ParseMimeType(m_movie, kSwfType);
            m_after = {GetCurrentLine(), GetCurrentColumn()};
            CloseElement();
        }

    private:
        std::string m_movie;
        std::pair<int32_t, int32_t>& m_after;
    };
    ScopedChecker html("html", [&](CValidator& creator) -> std::unique_ptr<CValidator> {
        return std::make_unique<Embedding>(creator, moviePath, after);
    });
    CheckedMarkup result = Check("<p>page</p>");
    EXPECT_EQ(FlashPositions(*result.root), (std::set<std::string>{"7,3"}));
    EXPECT_EQ(after, (std::pair<int32_t, int32_t>{7, 3}));
    EXPECT_FALSE(Select(*result.root, "/doc/object/wsx-flash-html/wsx-flash-body/wsx-flash-p").empty());
    ASSERT_EQ(LastPage()->GetOutgoingLinks().size(), 1u);
    EXPECT_EQ(LastPage()->GetOutgoingLinks()[0]->GetLine(), 7);
    EXPECT_EQ(LastPage()->GetOutgoingLinks()[0]->GetColumn(), 3);
    EXPECT_EQ(LastPage()->GetHeaders().mimeType.view(), "text/html");
    EXPECT_FALSE(result.root->ArePositionsFrozen());
}

// Movie text arrives as its characters: UTF-8 from version 6 on, Latin-1 bytes before.
TEST_F(SwfCheckerTest, TextOfOldAndNewMoviesArrivesAsItsCharacters)
{
    struct Case {
        std::string movie;
        const char* text;
    };
    const Case cases[] = {
        {SampleMovie(), "Hello world. \xE2\x82\xAC"},
        {AnsiMovie(), "caf\xC3\xA9"},
    };
    for (const Case& c : cases) {
        CheckedMarkup result = CheckMovie(c.movie, "m" + std::to_string(m_pages) + ".swf");
        std::vector<XmlNode> paragraphs = Select(*result.root, "//wsx-flash-body/wsx-flash-p");
        ASSERT_FALSE(paragraphs.empty()) << result.dump;
        EXPECT_EQ(TextContent(paragraphs[0]), c.text);
    }
}

// A movie that does not convert leaves the model, the page and the parse state as they were.
TEST_F(SwfCheckerTest, DamagedMovieChangesNothing)
{
    std::string cut = SampleMovie();
    cut.resize(cut.size() / 2);
    const std::string movies[] = {"not a movie at all", cut, std::string("CWS\x08\x00\x00\x00\x01", 8)};
    for (const std::string& movie : movies) {
        CheckedMarkup result = CheckMovie(movie, "d" + std::to_string(m_pages) + ".swf");
        EXPECT_EQ(result.dump, "") << movie.size();
        EXPECT_EQ(result.parseState, ParseNormal);
        EXPECT_TRUE(LastPage()->GetOutgoingLinks().empty());
        EXPECT_EQ(LastPage()->GetHeaders().mimeType.view(), kSwfType);
    }
    EXPECT_TRUE(ConvertedPages().empty());
}

// A local movie is read where it lies: nothing is written beside it, even in a folder that may
// not be written.
TEST_F(SwfCheckerTest, LocalMovieInAReadOnlyFolder)
{
    TempDir dir;
    const fs::path folder = dir.Path() / "movies";
    fs::create_directory(folder);
    std::ofstream(folder / "local.swf", std::ios::binary) << SampleMovie();
    const std::set<std::string> before = FolderListing(folder);
    ::chmod(folder.c_str(), 0555);
    CPage* page = CheckedStart("file://" + (folder / "local.swf").string());
    ASSERT_NE(page, nullptr);
    CheckedMarkup result = CheckMoviePage(page, "");
    ::chmod(folder.c_str(), 0755);
    EXPECT_EQ(FolderListing(folder), before);
    EXPECT_EQ(result.parseState, ParseFlashMovie);
    EXPECT_EQ(Select(*result.root, "//wsx-flash-a/@href").size(), 1u) << result.dump;
    EXPECT_TRUE(ConvertedPages().empty());
}

namespace {

class SwfCrawlTest : public LoopbackCheckTest {
protected:
    void SetUp() override
    {
        LoopbackCheckTest::SetUp();
        UseBuiltMarkupParser();
        CheckingHooks hooks = GetCheckingHooks();
        hooks.checkPage = [this](CPage& page) {
            CValidator root;
            root.CheckPage(page);
            m_checked.insert(page.GetUrl().str());
            m_hrefs[page.GetUrl().str()] =
                EvalXPathString("string(//wsx-flash-a[1]/@href)", root.GetModel().Document());
        };
        SetCheckingHooks(std::move(hooks));
    }

    std::set<std::string> m_checked;
    std::map<std::string, std::string> m_hrefs;
};

} // namespace

// A crawl follows the links found in a movie; a file: string of a remote movie is a link of its
// page, but no page is made for it and the file is never opened.
TEST_F(SwfCrawlTest, CrawlFollowsTheMoviesLinksAndNeverOpensALocalFile)
{
    TempDir dir;
    const fs::path local = dir.Path() / "x.htm";
    std::ofstream(local) << "<p>secret</p>";
    const std::string fileUrl = "file://" + local.string();
    int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, local.c_str(), IN_OPEN | IN_ACCESS), 0);

    Serve(kLoopbackHost, "/", "text/html", "<html><body><p><a href=\"flash/movie.swf\">movie</a></p></body></html>");
    Serve(kLoopbackHost, "/flash/movie.swf", kSwfType, SampleMovie({fileUrl}));
    Serve(kLoopbackHost, "/flash/ab.htm", "text/html", "<html><body><p>reached</p></body></html>");
    m_runState.Set(kRunChecking);
    CCrawler(Url("/")).Crawl(CrawlCheckSite);

    CPage* movie = PageAt(Url("/flash/movie.swf"));
    ASSERT_NE(movie, nullptr);
    EXPECT_EQ(movie->GetHeaders().mimeType.view(), kSwfType);
    EXPECT_EQ(m_hrefs[Url("/flash/movie.swf")], "ab.htm");
    EXPECT_EQ(OutgoingUrls(*movie), (std::vector<std::string>{Url("/flash/ab.htm"), fileUrl}));
    CPage* reached = PageAt(Url("/flash/ab.htm"));
    ASSERT_NE(reached, nullptr);
    EXPECT_EQ(reached->GetStatus(), HttpOk);
    EXPECT_EQ(m_checked.count(fileUrl), 0u);
    EXPECT_EQ(PageAt(fileUrl), nullptr);
    char events[4096];
    EXPECT_LT(::read(watch, events, sizeof(events)), 0) << "the local file was opened";
    ::close(watch);
    EXPECT_TRUE(ConvertedPages().empty());
}
