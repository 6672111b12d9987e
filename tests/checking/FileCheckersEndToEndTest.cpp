// The picture, media and document checkers in a whole crawl: a small site on the loopback server,
// fetched by the real fetcher and link extractor and checked by the checkers RegisterCheckers
// entered at the suite's start. Each page's model is read with XPath, as rules read it, once its check is done.
#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "ValidatorTestSupport.h"
#include "checking/Whois.h"
#include "checking/images/PictureFixtures.h"
#include "crawl/CrawlHooks.h"
#include "crawl/CrawlModePlan.h"
#include "crawl/Crawler.h"
#include "crawl/HeadlessFetcher.h"
#include "crawl/scan/ParseFile.h"
#include "platform/documents/DocumentFixtures.h"
#include "platform/media/MediaFixtures.h"
#include "support/LoopbackServer.h"

using namespace checking_test;

namespace {

constexpr char kHost[] = "www.qtest.localhost";

// What a page's model answers, in this order: the checker kind; the expected and actual picture
// types; the duration; the document's title element; its number of paragraphs.
const char* const kQuestions[] = {
    "string(/doc/@wsx-type)",        "concat(/doc/@expected-type, '/', /doc/@actual-type)",
    "string(/doc/@duration)",        "string(/doc/body/title)",
    "count(/doc/body/div)",
};

class FileCheckersEndToEndTest : public ValidatorTest {
protected:
    void SetUp() override
    {
        ValidatorTest::SetUp();
        m_whois = SetWhoisClient(std::make_shared<CWhoisClient>(std::vector<WhoisServer>{}));
        m_server = std::make_unique<LoopbackServer>();
        ASSERT_TRUE(m_fetcher.Init());
        SetBrowser(&m_fetcher);
        InstallScanHooks();
        Prefs().pageTimeout = 2000;
        SetResourceGuardHook([](int) { return 0u; });
        RulesHooks rules;
        rules.resetRules = [](int) {};
        rules.checkGlobalRules = [](CPage&, int) {};
        SetRulesHooks(std::move(rules));
        CheckingHooks hooks = GetCheckingHooks();
        hooks.checkPage = [this](CPage& page) {
            CValidator root;
            root.CheckPage(page);
            std::string& answers = m_answers[page.GetUrl().str()];
            for (const char* question : kQuestions)
                answers += (answers.empty() ? "" : " | ") + EvalXPathString(question, root.GetModel().Document());
        };
        SetCheckingHooks(std::move(hooks));
    }
    void TearDown() override
    {
        SetRulesHooks({});
        SetResourceGuardHook({});
        ValidatorTest::TearDown();
        m_server.reset();
        SetWhoisClient(m_whois);
    }

    void Serve(const std::string& path, const std::string& type, const std::string& body)
    {
        LoopbackResponse response;
        response.headers = {{"Content-Type", type}};
        response.body = body;
        m_server->SetRoute(kHost, path, response);
    }
    template <class B> void Serve(const std::string& path, const std::string& type, const B& bytes)
    {
        Serve(path, type, std::string(bytes.begin(), bytes.end()));
    }
    std::string Url(const std::string& path) const { return m_server->Url(kHost, path); }

    std::unique_ptr<LoopbackServer> m_server;
    HeadlessFetcher m_fetcher;
    std::shared_ptr<CWhoisClient> m_whois;
    std::map<std::string, std::string> m_answers;
};

} // namespace

TEST_F(FileCheckersEndToEndTest, EachResourceLeavesItsFactsInItsModel)
{
    picture_fixtures::GifSpec gif;
    gif.screenWidth = 4;
    gif.screenHeight = 3;
    gif.loops = 0;
    gif.frames = {{4, 3, true, 10, false}, {4, 3, true, 20, false}};
    picture_fixtures::PngSpec png;
    Serve("/", "text/html",
          Xhtml("<p><img src=\"still.gif\" alt=\"\" /> <img src=\"png.gif\" alt=\"\" /></p>\n"
                "<p><a href=\"sound.wav\">sound</a> <a href=\"report.doc\">report</a> <a href=\"notes.txt\">notes</a>"
                " <a href=\"notes.pdf\">notes as PDF</a></p>"));
    Serve("/still.gif", "image/gif", picture_fixtures::GifBytes(gif));
    Serve("/png.gif", "image/gif", picture_fixtures::PngBytes(png));
    Serve("/sound.wav", "audio/wav", media_fixtures::WavBytes(8000, 8, 1, 8000));
    Serve("/report.doc", "application/msword",
          document_fixtures::WriteCompoundFile(document_fixtures::ReportDocument(false)));
    Serve("/notes.txt", "text/plain; charset=utf-8", std::string("First note.\n\nSecond note.\n"));
    // The local copy is named after the address: ".pdf" in its name leaves the document alone.
    Serve("/notes.pdf", "text/plain", std::string("Not read.\n"));

    m_runState.Set(kRunChecking);
    CCrawler(Url("/")).Crawl(CrawlCheckSite);

    EXPECT_EQ(m_answers, (std::map<std::string, std::string>{
                             {Url("/"), "html | / |  |  | 0"},
                             {Url("/still.gif"), "img | GIF/GIF | 300 |  | 0"},
                             {Url("/png.gif"), "img | GIF/PNG | 0 |  | 0"},
                             {Url("/sound.wav"), "media | / | 1000 |  | 0"},
                             {Url("/report.doc"), "ifilter | / |  | Annual report | 2"},
                             {Url("/notes.txt"), "ifilter | / |  |  | 2"},
                             {Url("/notes.pdf"), "ifilter | / |  |  | 0"},
                         }));
    CPage* report = PageAt(Url("/report.doc"));
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(report->GetTitle().view(), "Annual report");
}
