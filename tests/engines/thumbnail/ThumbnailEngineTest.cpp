// The thumbnail renderer over the web engine, against the loopback server.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTimer>

#include <chrono>
#include <string>

#include "LogCapture.h"
#include "ThumbnailEngineFixture.h"
#include "engines/pictures/FixedColours.h"

using namespace thumbnail_test;

namespace {

const char* const kBluePage = "<html><body style='margin:0;background:#3366CC'></body></html>";

} // namespace

TEST_F(ThumbnailEngine, BluePageScriptsOffAndUserAgents)
{
    LoopbackServer server;
    server.SetRoute(LoopbackServer::kDefaultHost, "/blue.html", LoopbackResponse::Html(kBluePage));
    server.SetRoute(LoopbackServer::kDefaultHost, "/recolour.html",
                    LoopbackResponse::Html("<html><body style='margin:0;background:#3366CC'>"
                                           "<script>document.body.style.background='#FF0000'</script></body></html>"));
    GetGlobalPrefs().userAgent = 1;
    CThumbnail thumbnail;
    thumbnail.Create();
    ASSERT_TRUE(thumbnail.IsCreated());

    for (const char* path : {"/blue.html", "/recolour.html"}) {
        std::optional<Picture> picture = thumbnail.SnapUrl(server.Url("127.0.0.1", path));
        ASSERT_TRUE(picture.has_value()) << path;
        ASSERT_EQ(picture->Width(), 60);
        ASSERT_EQ(picture->Height(), 44);
        ASSERT_EQ(picture->Format(), PictureFormat::Indexed217);
        int blue = 0;
        for (int y = 0; y < 44; ++y)
            for (int x = 0; x < 60; ++x)
                blue += picture->PixelAt(x, y) == 0xFF3366CCu ? 1 : 0;
        EXPECT_EQ(blue, 60 * 44) << path;
    }
    // Scripts are off in the renderer, yet the program's own scripts run.
    IBrowserRenderer* renderer = nullptr;
    CHtmlImage image;
    ASSERT_TRUE(image.Create());
    renderer = image.Renderer();
    ASSERT_EQ(image.Load(server.Url("127.0.0.1", "/blue.html"), 200, 100), BrowserLoadOutcome::Complete);
    EXPECT_EQ(renderer->RunScriptSync("JSON.stringify(document.body.style.background.length>0)", 5000).value_or(""),
              "true");
    EXPECT_EQ(image.CaptureWidth(), 208);
    EXPECT_EQ(image.CaptureHeight(), 104);

    // What map printing asks of the renderer: append, measure, scroll.
    ASSERT_TRUE(renderer->AppendHtml("<div style='width:500px;height:900px'>'\"</div>"));
    std::optional<BrowserRect> extent = renderer->MeasureDocument();
    ASSERT_TRUE(extent.has_value());
    EXPECT_GE(extent->width, 500);
    EXPECT_GE(extent->height, 900);
    renderer->ScrollTo(0, 300);
    std::optional<BrowserRect> scroll = renderer->GetScrollPosition();
    ASSERT_TRUE(scroll.has_value());
    EXPECT_EQ(scroll->top, 300);

    std::vector<RecordedRequest> requests = server.Requests();
    ASSERT_GE(requests.size(), 2u);
    EXPECT_EQ(requests[0].Header("User-Agent").value_or(""), GetGlobalPrefs().GetUserAgent(1));

    for (int form : {2, 0}) {
        server.Clear();
        GetGlobalPrefs().userAgent = form;
        CThumbnail other;
        other.Create();
        ASSERT_TRUE(other.SnapUrl(server.Url("127.0.0.1", "/blue.html")).has_value());
        ASSERT_FALSE(server.Requests().empty());
        std::string agent = server.Requests()[0].Header("User-Agent").value_or("");
        if (form == 2)
            EXPECT_EQ(agent, GetGlobalPrefs().GetUserAgent(2));
        else
            EXPECT_NE(agent.find("QtWebEngine"), std::string::npos) << agent;
    }
}

TEST_F(ThumbnailEngine, StalledPageEndsAtItsLimitAndStopEndsAtOnce)
{
    LoopbackServer server;
    // The head, then one body byte every ten seconds.
    LoopbackResponse stall = LoopbackResponse::Html(std::string(1000, ' ') + kBluePage);
    stall.trickleBytes = 1;
    stall.trickleEvery = std::chrono::seconds(10);
    server.SetRoute(LoopbackServer::kDefaultHost, "/stall.html", stall);

    CThumbnail thumbnail;
    thumbnail.Create();
    GetGlobalPrefs().pageTimeout = 1500;
    QElapsedTimer clock;
    clock.start();
    {
        // Ended by the limit it was given (never sooner), and pictured as far as it came.
        LogCapture log;
        EXPECT_TRUE(thumbnail.SnapUrl(server.Url("127.0.0.1", "/stall.html")).has_value());
        EXPECT_GE(clock.elapsed(), 1400);
        EXPECT_NE(log.Read().find("time-out after 1500 ms"), std::string::npos);
    }

    // The stop comes once the server is asked: only it ends the load, which would otherwise wait
    // a minute and be pictured.
    GetGlobalPrefs().pageTimeout = 60000;
    server.SetHandler(LoopbackServer::kDefaultHost, "/stall-again.html", [this, stall](const RecordedRequest&) {
        QMetaObject::invokeMethod(qApp, [this] { m_runState.Set(kRunStopping); }, Qt::QueuedConnection);
        return stall;
    });
    EXPECT_FALSE(thumbnail.SnapUrl(server.Url("127.0.0.1", "/stall-again.html")).has_value());
    EXPECT_EQ(m_runState.Get(), kRunStopping);
    thumbnail.Shutdown();
}

TEST_F(ThumbnailEngine, ServerThatNeverAnswersGivesNotThePreviousPage)
{
    // The renderer keeps showing the previous page until the next one answers: a page that never
    // does must not get the previous page's picture.
    LoopbackServer server;
    server.SetRoute(LoopbackServer::kDefaultHost, "/blue.html", LoopbackResponse::Html(kBluePage));
    LoopbackResponse silent = LoopbackResponse::Html(kBluePage);
    silent.action = LoopbackResponse::Action::Hang;
    server.SetRoute(LoopbackServer::kDefaultHost, "/silent.html", silent);
    CThumbnail thumbnail;
    thumbnail.Create();
    ASSERT_TRUE(thumbnail.SnapUrl(server.Url("127.0.0.1", "/blue.html")).has_value());
    GetGlobalPrefs().pageTimeout = 1500;
    std::optional<Picture> picture = thumbnail.SnapUrl(server.Url("127.0.0.1", "/silent.html"));
    if (picture) {
        int blue = 0;
        for (int y = 0; y < picture->Height(); ++y)
            for (int x = 0; x < picture->Width(); ++x)
                blue += picture->PixelAt(x, y) == 0xFF3366CCu ? 1 : 0;
        EXPECT_EQ(blue, 0);
    }
    thumbnail.Shutdown();
}
