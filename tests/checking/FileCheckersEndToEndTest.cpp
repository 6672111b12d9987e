// The picture, media and document checkers in a whole crawl: a small site on the loopback server,
// fetched by the real fetcher and link extractor and checked by the checkers RegisterCheckers
// entered at the suite's start. Each page's model is read with XPath, as rules read it, once its check is done.
#include <gtest/gtest.h>

#include <map>

#include "LoopbackCheckTest.h"
#include "checking/images/PictureFixtures.h"
#include "engines/documents/DocumentFixtures.h"
#include "engines/media/MediaFixtures.h"

using namespace checking_test;

namespace {

// What a page's model answers, in this order: the checker kind; the expected and actual picture
// types; the duration; the document's title element; its number of paragraphs.
const char* const kQuestions[] = {
    "string(/doc/@wsx-type)", "concat(/doc/@expected-type, '/', /doc/@actual-type)",
    "string(/doc/@duration)", "string(/doc/body/title)",
    "count(/doc/body/div)",
};

class FileCheckersEndToEndTest : public LoopbackCheckTest {
protected:
    void SetUp() override
    {
        LoopbackCheckTest::SetUp();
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

    template <class B> void Serve(const std::string& path, const std::string& type, const B& body)
    {
        LoopbackCheckTest::Serve(kLoopbackHost, path, type, std::string(body.begin(), body.end()));
    }

    std::map<std::string, std::string> m_answers;
};

} // namespace

TEST_F(FileCheckersEndToEndTest, EachResourceLeavesItsFactsInItsModel)
{
    picture_fixtures::PngSpec png;
    Serve("/", "text/html",
          Xhtml("<p><img src=\"still.gif\" alt=\"\" /> <img src=\"png.gif\" alt=\"\" /></p>\n"
                "<p><a href=\"sound.wav\">sound</a> <a href=\"report.doc\">report</a> <a href=\"notes.txt\">notes</a>"
                " <a href=\"notes.pdf\">notes as PDF</a></p>"));
    Serve("/still.gif", "image/gif", picture_fixtures::GifBytes(picture_fixtures::AnimatedGif(0)));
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
