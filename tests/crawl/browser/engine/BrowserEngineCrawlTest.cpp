// The browser object against the web engine and the loopback server: loading into the visible
// view, its history and cache requests, a render process that dies, links written by scripts,
// link elements and snapshots.
#include <gtest/gtest.h>

#include <QWebEngineView>
#include <QWidget>

#include <csignal>
#include <filesystem>

#include "../../ModelTestSupport.h"
#include "support/FakeBrowserView.h"
#include "LoopbackServer.h"
#include "engine/EngineTestSupport.h"
#include "engines/pictures/PictureConvert.h"
#include "foundation/Error.h"
#include "foundation/MessagePumps.h"
#include "platform/QtMessagePump.h"

using namespace model_test;
using browser_test::OcxOverFake;

namespace {

const char* const kIndex = "<html><head><title>Index</title></head><body style='margin:0;background:#3366CC'>"
                           "<a href='plain.html'>plain</a><map name='m'><area href='Caf%C3%A9%20Menu.html' "
                           "shape='rect' coords='0,0,5,5'></map>"
                           "<script>document.write(\"<a href='written.html'>w</a>\")</script></body></html>";

class BrowserEngineCrawl : public ModelTest {
protected:
    void SetUp() override
    {
        ModelTest::SetUp();
        m_pump = std::make_unique<CScopedMessagePump>(CreateQtMessagePump());
        m_view = GetBrowserEngine().CreateView();
        ASSERT_NE(m_view, nullptr);
        auto* widget = static_cast<QWidget*>(m_view->Widget());
        widget->resize(800, 600);
        widget->show();
        RegisterVisibleView(m_view.get());
        SetBrowser(&m_ocx);
        m_ocx.GetThumbnail().Create();
        Serve("/index.html", kIndex);
    }
    void TearDown() override
    {
        RegisterVisibleView(nullptr);
        m_ocx.ShutdownRenderer();
        m_view.reset();
        m_pump.reset();
        ModelTest::TearDown();
    }
    // The server and the download double answer the same page.
    void Serve(const std::string& path, const std::string& body, const std::string& type = "text/html")
    {
        LoopbackResponse response = LoopbackResponse::Html(body);
        response.headers = {{"Content-Type", type}};
        m_server.SetRoute(LoopbackServer::kDefaultHost, path, response);
        FakeAnswer& answer = m_browser.answers[m_server.Url("127.0.0.1", path)];
        answer.body = body;
        answer.contentType = type;
    }
    size_t RequestsFor(const std::string& path) const
    {
        size_t count = 0;
        for (const RecordedRequest& request : m_server.Requests())
            count += request.target == path ? 1 : 0;
        return count;
    }
    browser_test::LoadOutcome Load(CPage& page, uint32_t flags = 0)
    {
        return browser_test::LoadWithOutcome(m_ocx, page, flags);
    }
    QWebEnginePage* EnginePage() { return static_cast<QWebEngineView*>(m_view->Widget())->page(); }

    LoopbackServer m_server;
    std::unique_ptr<CScopedMessagePump> m_pump;
    std::unique_ptr<IBrowserView> m_view;
    OcxOverFake m_ocx{m_browser};
};

} // namespace

TEST_F(BrowserEngineCrawl, LoadPageHistoryLinksAndADeadRenderer)
{
    CPage* index = Start(m_server.Url("127.0.0.1", "/index.html"));
    ASSERT_NE(index, nullptr);
    m_ocx.checkState = 1;
    EXPECT_EQ(Load(*index, DownloadReload), std::make_pair(int32_t{HttpOk}, false));
    EXPECT_EQ(m_ocx.GetCurrentURL(), index->GetUrl().str());
    EXPECT_EQ(m_ocx.checkState, 2);
    ASSERT_EQ(RequestsFor("/index.html"), 1u);
    EXPECT_EQ(m_server.Requests()[0].Header("Cache-Control").value_or(""), "no-cache");
    EXPECT_EQ(m_ocx.GetCurrentTitle(), "Index");

    // Shown already: no second request.
    EXPECT_EQ(Load(*index), std::make_pair(int32_t{HttpOk}, false));
    EXPECT_EQ(RequestsFor("/index.html"), 1u);

    // The script's anchor reaches the page once, at line 1, column 1.
    m_runState.Set(kRunChecking);
    Found(index, "plain.html", LinkNormal, 3, 4);
    m_ocx.AddBrowserLinks(*index);
    m_ocx.AddBrowserLinks(*index);
    EXPECT_EQ(OutgoingUrls(*index), (std::vector<std::string>{m_server.Url("127.0.0.1", "/plain.html"),
                                                              m_server.Url("127.0.0.1", "/written.html")}));
    EXPECT_EQ(index->GetOutgoingLinks().back()->GetLine(), 1);

    CLink area(LinkNormal, "Caf\xC3\xA9 Menu.html", index);
    CLink otherCase(LinkNormal, "Plain.html", index);
    CLink plain(LinkNormal, "plain.html", index);
    EXPECT_EQ(m_ocx.FindLinkElement(plain), std::optional<size_t>(0));
    EXPECT_EQ(m_ocx.FindLinkElement(area), std::optional<size_t>(1));
    EXPECT_EQ(m_ocx.FindLinkElement(otherCase), std::nullopt);

    // With check state 2 the next page leaves no way back.
    Serve("/second.html", "<html><body>second</body></html>");
    CPage* second = Found(index, "second.html");
    EXPECT_EQ(Load(*second), std::make_pair(int32_t{HttpOk}, false));
    EXPECT_FALSE(m_view->CanGoBack());

    // A render process killed during a load ends the wait as a failed load, not by the limit:
    // the page never answers, and the process is killed once the server is asked for it.
    Prefs().pageTimeout = 60000;
    LoopbackResponse never = LoopbackResponse::Html("");
    never.action = LoopbackResponse::Action::Hang;
    qint64 pid = EnginePage()->renderProcessPid();
    ASSERT_GT(pid, 0);
    m_server.SetHandler(LoopbackServer::kDefaultHost, "/slow.html", [never, pid](const RecordedRequest&) {
        ::kill(static_cast<pid_t>(pid), SIGKILL);
        return never;
    });
    m_browser.answers[m_server.Url("127.0.0.1", "/slow.html")].body = "<html></html>";
    CPage* slowPage = Found(index, "slow.html");
    EXPECT_EQ(Load(*slowPage), std::make_pair(int32_t{HttpNotFound}, true));
    EXPECT_EQ(Load(*index), std::make_pair(int32_t{HttpOk}, false));
}

TEST_F(BrowserEngineCrawl, SnapshotsAndDownloads)
{
    CPage* index = Start(m_server.Url("127.0.0.1", "/index.html"));
    ASSERT_NE(index, nullptr);
    CPageHeaders record;
    m_ocx.DownloadPage(record, *index, 0);

    Prefs().offscreenThumbs = 1;
    std::unique_ptr<Dib8> offscreen = m_ocx.SnapPage(*index, record, 0);
    ASSERT_NE(offscreen, nullptr);
    EXPECT_EQ(offscreen->width, 60);
    Picture picture = FromDib8(*offscreen);
    EXPECT_EQ(picture.PixelAt(30, 22), 0xFF3366CCu);
    EXPECT_TRUE(m_view->CurrentUrl().empty()) << "the off-screen snapshot leaves the visible view alone";

    Prefs().offscreenThumbs = 0;
    std::unique_ptr<Dib8> visible = m_ocx.SnapPage(*index, record, 0);
    ASSERT_NE(visible, nullptr);
    EXPECT_EQ(FromDib8(*visible).PixelAt(30, 22), 0xFF3366CCu);

    // A document shown by its address gets its type instead of a picture.
    Serve("/paper.pdf", "%PDF-1.1\n%%EOF\n", "application/pdf");
    CPage* pdf = Found(index, "paper.pdf");
    CPageHeaders pdfRecord;
    m_ocx.DownloadPage(pdfRecord, *pdf, 0);
    pdf->GetHeaders() = pdfRecord;
    Prefs().offscreenThumbs = 1;
    EXPECT_EQ(m_ocx.SnapPage(*pdf, pdfRecord, 0), nullptr);

    // An attachment is never saved, and the wait for it ends.
    LoopbackResponse attachment = LoopbackResponse::Html("payload");
    attachment.headers = {{"Content-Type", "application/octet-stream"},
                          {"Content-Disposition", "attachment; filename=\"payload.bin\""}};
    m_server.SetRoute(LoopbackServer::kDefaultHost, "/payload.bin", attachment);
    ASSERT_TRUE(m_view->NavigateUrl(m_server.Url("127.0.0.1", "/payload.bin"), 0));
    // The refusal ends the wait; a missed one would wait beyond the test's own time limit.
    m_ocx.WaitBusyFor(*index, 600000);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(m_sandbox.HomeFolder()))
        EXPECT_NE(entry.path().filename(), "payload.bin");
}
