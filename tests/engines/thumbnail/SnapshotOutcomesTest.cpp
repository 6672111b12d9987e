// The snapshot service over the web engine: pictures of served and local pages at the crawl's
// and the preview's sizes, the request the server sees, loads that give no picture, hostile
// answers that end by their own limits, Stop in every phase, a killed render process, renderers
// that stay apart and end with the engine, and the thread rule. Each case waits for what ends
// it (an answer, a failure, a stop, a killed process); the page time-out is long wherever a
// load must end by an event, so that only a missed event would reach it, and then the case
// fails by its outcome, not by a clock.
#include <gtest/gtest.h>

#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "LogCapture.h"
#include "TempDir.h"
#include "ThumbnailEngineFixture.h"
#include "engine/EngineProcesses.h"
#include "engine/EngineTestSupport.h"
#include "engine/PictureBytes.h"
#include "engines/browser/WebEngineBrowser.h"
#include "foundation/TempFiles.h"
#include "platform/Url.h"
#include "platform/browser/BrowserEnvironment.h"

using namespace thumbnail_test;
using engine_test::EndlessAnimation;
using engine_test::PngOf;
using engine_test::Tone;

namespace {

constexpr uint32_t kCrimson = 0xFF990033u;
constexpr uint32_t kGreen = 0xFF00CC66u;
// A page time-out that no load reaches that ends by an event, however loaded the machine.
constexpr int32_t kEventPageTimeoutMs = 60000;
// The time-out of the loads that must end by it.
constexpr int32_t kShortPageTimeoutMs = 1500;

struct Point {
    int x;
    int y;
    uint32_t colour;
};

// The first request for a page: the engine asks for a page's /favicon.ico after its load, which
// may come in after the next load began.
std::optional<RecordedRequest> PageRequest(const LoopbackServer& server)
{
    for (const RecordedRequest& request : server.Requests())
        if (request.target != "/favicon.ico")
            return request;
    return std::nullopt;
}

// The request target of an address as the fetcher sends it.
std::string WireTarget(const std::string& address)
{
    std::string wire = EncodeForWire(address).value_or("");
    size_t path = wire.find('/', wire.find("//") + 2);
    return path == std::string::npos ? "/" : wire.substr(path);
}

std::string FilledBy(const std::string& picture)
{
    return "<html><body style='margin:0'><img src='" + picture +
           "' style='display:block;width:1024px;height:768px'></body></html>";
}

class SnapshotService : public ThumbnailEngine {
protected:
    void SetUp() override
    {
        ThumbnailEngine::SetUp();
        Serve("/blue.html", PageOf("3366CC"));
        Serve("/red.html", PageOf("CC3333"));
        m_thumbnail.Create();
        ASSERT_TRUE(m_thumbnail.IsCreated());
    }
    void TearDown() override
    {
        m_thumbnail.Shutdown();
        ThumbnailEngine::TearDown();
    }
    // The next snapshot is unaffected by what came before.
    void ExpectBlueNext()
    {
        GetGlobalPrefs().pageTimeout = kEventPageTimeoutMs;
        EXPECT_TRUE(AllOf(m_thumbnail.SnapUrl(Url("/blue.html")), kBlue)) << "the next snapshot";
    }
    // Runs action on the user-interface thread once the server is asked for path (from the
    // server's thread): a stop or a kill at a known point of a load, not at a time.
    void OnRequest(const std::string& path, LoopbackResponse response, std::function<void()> action)
    {
        m_server.SetHandler(LoopbackServer::kDefaultHost, path, [response, action](const RecordedRequest&) {
            QMetaObject::invokeMethod(qApp, action, Qt::QueuedConnection);
            return response;
        });
    }
    // Every renderer's page is muted.
    static bool AllRenderersMuted()
    {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* view = qobject_cast<QWebEngineView*>(widget))
                if (view->testAttribute(Qt::WA_DontShowOnScreen) && !view->page()->isAudioMuted())
                    return false;
        return true;
    }
    // What pages and the engine left in the sandbox's home, data and temporary folders: nothing,
    // but what this process keeps in its own temporary folder, which goes with it. The engine's
    // certificate store and scratch files are in its own home, which is no folder of the user's.
    std::vector<std::string> SandboxFiles() const
    {
        std::vector<std::string> files;
        std::string own = FindProcessTempFolder().value_or("\n");
        for (const char* folder : {"home", "data", "tmp"})
            for (std::string& file : FilesBelow(m_sandbox.Dir().Path() / folder))
                if (!file.starts_with(own))
                    files.push_back(std::move(file));
        return files;
    }

    CThumbnail m_thumbnail;
};

} // namespace

TEST_F(SnapshotService, PicturesOfServedPages)
{
    Serve("/quadrants.html", "<html><body style='margin:0'><div style='display:grid;grid-template-columns:512px 512px;"
                             "grid-template-rows:384px 384px'><div style='background:#990033'></div>"
                             "<div style='background:#3366CC'></div><div style='background:#FFCC00'></div>"
                             "<div style='background:#00CC66'></div></div></body></html>");
    Serve("/tall.html", "<html><body style='margin:0'><div style='height:768px;background:#3366CC'></div>"
                        "<div style='height:2232px;background:#CC3333'></div></body></html>");
    Serve("/wide.html", "<html><body style='margin:0'><div style='width:1600px;height:1200px;background:#CC3333'>"
                        "<div style='width:1024px;height:768px;background:#3366CC'></div></div></body></html>");
    LoopbackResponse png = LoopbackResponse::Html(PngOf(8, 8, kYellow));
    png.headers = {{"Content-Type", "image/png"}};
    m_server.SetRoute(LoopbackServer::kDefaultHost, "/yellow.png", png);
    Serve("/image.html", FilledBy("/yellow.png"));
    m_server.SetRoute(LoopbackServer::kDefaultHost, "/moved", LoopbackResponse::Redirect(302, "/moved-again"));
    m_server.SetRoute(LoopbackServer::kDefaultHost, "/moved-again", LoopbackResponse::Redirect(301, "/blue.html"));
    m_server.SetRoute(LoopbackServer::kDefaultHost, "/missing.html", LoopbackResponse::Html(PageOf("3366CC"), 404));
    m_server.SetRoute(LoopbackServer::kDefaultHost, "/empty.html", LoopbackResponse::Html("", 500));
    // Sets a cookie and sends the browser back: blue with the cookie, red without.
    m_server.SetHandler(LoopbackServer::kDefaultHost, "/cookie", [](const RecordedRequest& request) {
        if (request.Header("Cookie").value_or("").find("seen=1") != std::string::npos)
            return LoopbackResponse::Html(PageOf("3366CC"));
        if (request.target.find("?again") != std::string::npos)
            return LoopbackResponse::Html(PageOf("CC3333"));
        LoopbackResponse back = LoopbackResponse::Redirect(302, "/cookie?again");
        back.headers.emplace_back("Set-Cookie", "seen=1; Path=/");
        return back;
    });

    const std::vector<Point> quadrants = {{10, 10, kCrimson}, {50, 10, kBlue}, {10, 33, kYellow}, {50, 33, kGreen}};
    struct Case {
        std::string path;
        std::vector<Point> points; // empty: every pixel has the colour
        uint32_t colour;
    } const cases[] = {
        {"/quadrants.html", quadrants, 0},
        {"/tall.html", {}, kBlue},        // nothing below the first screen, no scroll bar
        {"/wide.html", {}, kBlue},        // nor right of it
        {"/image.html", {}, kYellow},     // images load
        {"/moved", {}, kBlue},            // redirects are followed
        {"/cookie", {}, kBlue},           // the renderer keeps its cookies
        {"/missing.html", {}, kBlue},     // an error answer with a body is a page
        {"/empty.html", {}, 0xFFFFFFFFu}, // one without a body is a white page
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::optional<Picture> picture = m_thumbnail.SnapUrl(Url(c.path));
        ASSERT_TRUE(picture.has_value());
        EXPECT_EQ(picture->Format(), PictureFormat::Indexed217);
        EXPECT_EQ(picture->Width(), 60);
        EXPECT_EQ(picture->Height(), 44);
        if (c.points.empty()) {
            EXPECT_TRUE(AllOf(picture, c.colour));
        }
        for (const Point& point : c.points)
            EXPECT_EQ(picture->PixelAt(point.x, point.y), point.colour) << point.x << ", " << point.y;
    }
}

TEST_F(SnapshotService, LocalPagesAndThePreviewSquare)
{
    TempDir dir;
    std::filesystem::path folder = dir.Path() / "a b caf\xC3\xA9";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "yellow.png", std::ios::binary) << PngOf(8, 8, kYellow);
    std::ofstream(folder / "page #1.html", std::ios::binary) << FilledBy("yellow.png");
    std::ofstream(folder / "halves.html", std::ios::binary)
        << "<html><body style='margin:0;display:flex'><div style='width:512px;height:768px;background:#CC3333'>"
           "</div><div style='width:512px;height:768px;background:#3366CC'></div></body></html>";
    std::string page = (folder / "page #1.html").string();
    for (const std::string& address : {page, CreateFileUrl(page)}) {
        SCOPED_TRACE(address);
        EXPECT_TRUE(AllOf(m_thumbnail.SnapUrl(address), kYellow));
    }

    // The style preview: its own renderer, side x side.
    CThumbnail preview;
    preview.Create();
    preview.SetSize(150, 150);
    std::optional<Picture> square = preview.SnapUrl(CreateFileUrl((folder / "halves.html").string()));
    preview.Shutdown();
    ASSERT_TRUE(square.has_value());
    EXPECT_EQ(square->Format(), PictureFormat::Indexed217);
    ASSERT_EQ(square->Width(), 150);
    ASSERT_EQ(square->Height(), 150);
    for (int y = 0; y < 150; ++y) {
        for (int x : {0, 39, 110, 149}) {
            ASSERT_EQ(square->PixelAt(x, y), x < 75 ? kRed : kBlue) << x << ", " << y;
        }
    }
}

TEST_F(SnapshotService, TheServerSeesTheFetchersRequestAndTheCurrentAgent)
{
    // What the server is asked is all that counts here: loads without pictures.
    m_server.SetRoute(LoopbackServer::kDefaultHost, "/", LoopbackResponse::Html(PageOf("3366CC")));
    CHtmlImage image;
    ASSERT_TRUE(image.Create());
    for (std::string path : {"/a b/caf\xC3\xA9%2Fx.html", "/q?x=\"y\"#part", "/50%25%20off"}) {
        SCOPED_TRACE(path);
        m_server.Clear();
        std::string address = Url(path);
        EXPECT_EQ(image.Load(address, 1024, 768), BrowserLoadOutcome::Complete);
        std::optional<RecordedRequest> request = PageRequest(m_server);
        ASSERT_TRUE(request.has_value());
        EXPECT_EQ(request->target, WireTarget(address));
    }

    // One renderer, the setting changed between two loads.
    for (int form : {1, 2}) {
        GetGlobalPrefs().userAgent = form;
        m_server.Clear();
        EXPECT_EQ(image.Load(Url("/blue.html"), 1024, 768), BrowserLoadOutcome::Complete);
        std::optional<RecordedRequest> request = PageRequest(m_server);
        ASSERT_TRUE(request.has_value());
        EXPECT_EQ(request->Header("User-Agent").value_or(""), GetGlobalPrefs().GetUserAgent(form));
    }
}

TEST_F(SnapshotService, NoPictureWhenTheLoadFails)
{
    LoopbackResponse attachment = LoopbackResponse::Html(PageOf("3366CC"));
    attachment.headers = {{"Content-Type", "text/html"}, {"Content-Disposition", "attachment; filename=\"p.html\""}};
    m_server.SetRoute(LoopbackServer::kDefaultHost, "/attachment.html", attachment);
    LoopbackResponse reset = LoopbackResponse::Html("");
    reset.action = LoopbackResponse::Action::Reset;
    m_server.SetRoute(LoopbackServer::kDefaultHost, "/reset.html", reset);
    m_server.SetRoute(LoopbackServer::kDefaultHost, "/loop", LoopbackResponse::Redirect(302, "/loop"));
    // The engine does not know the test CA: the certificate is rejected.
    LoopbackServer tls(GetTestCertificates().good);
    tls.SetRoute(LoopbackServer::kDefaultHost, "/blue.html", LoopbackResponse::Html(PageOf("3366CC")));

    // Each ends by its failure: one that ended by the long time-out would give what it drew.
    GetGlobalPrefs().pageTimeout = kEventPageTimeoutMs;
    int windows = VisibleWindows();
    for (const std::string& address :
         {"http://127.0.0.1:" + std::to_string(UnusedPort()) + "/", Url("/attachment.html"), Url("/reset.html"),
          Url("/loop"), tls.Url("127.0.0.1", "/blue.html")}) {
        SCOPED_TRACE(address);
        EXPECT_FALSE(m_thumbnail.SnapUrl(address).has_value());
        EXPECT_EQ(VisibleWindows(), windows);
        EXPECT_EQ(SandboxFiles(), std::vector<std::string>());
    }
    EXPECT_TRUE(std::filesystem::is_directory(GetEngineHomeFolder() + "/.pki/nssdb"))
        << "the secure load used the engine's own certificate store";

    // A failed load leaves the renderer's empty document, never the engine's error page.
    CHtmlImage image;
    ASSERT_TRUE(image.Create());
    ASSERT_EQ(image.Load("http://127.0.0.1:" + std::to_string(UnusedPort()) + "/", 1024, 768),
              BrowserLoadOutcome::Failed);
    EXPECT_EQ(image.Renderer()->RunScriptSync("location.protocol", 5000), "data:");

    // Addresses the renderer never loads: nothing is asked of any server.
    m_server.Clear();
    const std::string refused[] = {"javascript:document.write(1)", "data:text/html,<p>x</p>", "about:blank",
                                   "view-source:" + Url("/blue.html"), ""};
    for (const std::string& address : refused) {
        SCOPED_TRACE(address);
        LogCapture log;
        EXPECT_FALSE(m_thumbnail.SnapUrl(address).has_value());
        std::string text = log.Read();
        EXPECT_EQ(text.find("CHtmlImage::Load: no picture of"), text.rfind("CHtmlImage::Load: no picture of")) << text;
        EXPECT_NE(text.find("CHtmlImage::Load: no picture of"), std::string::npos) << text;
    }
    EXPECT_FALSE(PageRequest(m_server).has_value());

    // The engine lives on the user-interface thread: another thread gets nothing and asks nothing.
    LogCapture log;
    std::optional<Picture> picture;
    std::thread other([&] { picture = m_thumbnail.SnapUrl(Url("/blue.html")); });
    other.join();
    EXPECT_FALSE(picture.has_value());
    EXPECT_NE(log.Read().find("not on the renderer's thread"), std::string::npos);
    EXPECT_FALSE(PageRequest(m_server).has_value());
    ExpectBlueNext();
}

TEST_F(SnapshotService, HostileAnswersStayWithinTheBound)
{
    LoopbackResponse headersOnly;
    headersOnly.action = LoopbackResponse::Action::Raw;
    headersOnly.raw = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 5000\r\n\r\n";
    // The body's first byte comes after far longer than the page's time: the connection stays.
    headersOnly.rawRepeat = " ";
    headersOnly.rawRepeatEvery = std::chrono::minutes(1);
    m_server.SetRoute(LoopbackServer::kDefaultHost, "/headers.html", headersOnly);
    Serve("/refresh.html", "<html><head><meta http-equiv='refresh' content='0; url=/refresh.html'></head>"
                           "<body style='margin:0;background:#3366CC'></body></html>");
    LoopbackResponse gif = LoopbackResponse::Html(EndlessAnimation());
    gif.headers = {{"Content-Type", "image/gif"}};
    m_server.SetRoute(LoopbackServer::kDefaultHost, "/endless.gif", gif);
    Serve("/animated.html", FilledBy("/endless.gif"));
    Serve("/huge.html",
          "<html><body style='margin:0;background:#3366CC'>" + std::string(30 << 20, 'x') + "</body></html>");
    LoopbackResponse wav = LoopbackResponse::Html(Tone());
    wav.headers = {{"Content-Type", "audio/wav"}};
    m_server.SetRoute(LoopbackServer::kDefaultHost, "/tone.wav", wav);
    Serve("/audio.html", "<html><body style='background:#3366CC'><audio src='/tone.wav' autoplay loop></audio>"
                         "<video src='/tone.wav' autoplay loop></video></body></html>");

    // Each load ends complete or by the time-out it was given, and is pictured; the time-out's
    // log line names the limit the wait had. Every other wait of a snapshot has a fixed limit
    // (CHtmlImage::MaxSnapMs): none can run longer than the page's.
    struct Case {
        const char* path;
        std::vector<BrowserLoadOutcome> outcomes;
    } const cases[] = {
        {"/headers.html", {BrowserLoadOutcome::TimedOut}}, // the promised body never comes
        {"/refresh.html", {BrowserLoadOutcome::Complete, BrowserLoadOutcome::TimedOut}},
        {"/animated.html", {BrowserLoadOutcome::Complete, BrowserLoadOutcome::TimedOut}},
        {"/huge.html", {BrowserLoadOutcome::Complete, BrowserLoadOutcome::TimedOut}},
        {"/audio.html", {BrowserLoadOutcome::Complete, BrowserLoadOutcome::TimedOut}},
    };
    int windows = VisibleWindows();
    CHtmlImage image;
    ASSERT_TRUE(image.Create());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        GetGlobalPrefs().pageTimeout = kShortPageTimeoutMs;
        LogCapture log;
        BrowserLoadOutcome outcome = image.Load(Url(c.path), 1024, 768);
        EXPECT_NE(std::find(c.outcomes.begin(), c.outcomes.end(), outcome), c.outcomes.end())
            << static_cast<int>(outcome);
        if (outcome == BrowserLoadOutcome::TimedOut) {
            EXPECT_NE(log.Read().find("time-out after " + std::to_string(kShortPageTimeoutMs) + " ms"),
                      std::string::npos);
        }
        EXPECT_TRUE(image.Snap(60, 44).has_value());
        EXPECT_TRUE(AllRenderersMuted());
        EXPECT_EQ(VisibleWindows(), windows);
        EXPECT_EQ(SandboxFiles(), std::vector<std::string>());
        ExpectBlueNext();
    }
}

TEST_F(SnapshotService, StopEndsEveryPhase)
{
    // The loads would wait a minute for pages that never come: only the stop ends them.
    GetGlobalPrefs().pageTimeout = kEventPageTimeoutMs;
    LoopbackResponse never = LoopbackResponse::Html("");
    never.action = LoopbackResponse::Action::Hang;
    bool stopped = false;
    int state = kRunStopping;
    auto stop = [&] {
        m_runState.Set(state);
        stopped = true;
    };
    // The page is asked for: its load has begun.
    OnRequest("/hang.html", never, stop);
    // Its picture is asked for: the page is there, the document never completes; the stop comes
    // once the renderer asks the document for its state.
    OnRequest("/never.png", never, [&] { QTimer::singleShot(kRendererReadyQueryMs + 200, stop); });
    Serve("/waiting.html", FilledBy("/never.png"));

    struct Case {
        const char* phase;
        const char* path;
        int state;
        bool before;  // stopped before the call, else by an event of the load
        bool asked;   // the server sees the page's request
    } const cases[] = {
        {"before the call", "/blue.html", kRunStopping, true, false},
        {"the empty document", "/blue.html", kRunStopping, false, false},
        {"the page load", "/hang.html", kRunExiting, false, true},
        {"the ready-state polling", "/waiting.html", kRunStopping, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.phase);
        m_runState.Set(kRunIdle);
        m_server.Clear();
        stopped = false;
        state = c.state;
        if (c.before)
            stop();
        else if (!c.asked)
            QTimer::singleShot(0, stop); // the first event the empty document's wait takes
        EXPECT_FALSE(m_thumbnail.SnapUrl(Url(c.path)).has_value());
        EXPECT_TRUE(stopped);
        EXPECT_EQ(PageRequest(m_server).has_value(), c.asked);
    }

    // The settle wait, after a complete load: its first event is the stop.
    m_runState.Set(kRunIdle);
    CHtmlImage image;
    ASSERT_TRUE(image.Create());
    ASSERT_EQ(image.Load(Url("/blue.html"), 1024, 768), BrowserLoadOutcome::Complete);
    stopped = false;
    state = kRunStopping;
    QTimer::singleShot(0, stop);
    EXPECT_FALSE(image.Snap(60, 44).has_value());
    EXPECT_TRUE(stopped);
    m_runState.Set(kRunIdle);
    ExpectBlueNext();
}

TEST_F(SnapshotService, AKilledRenderProcessEndsTheSnapshotAndTheNextOneWorks)
{
    // The page's picture never comes; while the renderer waits for it, its process is killed. A
    // missed end of the process would wait for the long time-out and give what it drew.
    GetGlobalPrefs().pageTimeout = kEventPageTimeoutMs;
    LoopbackResponse never = LoopbackResponse::Html("");
    never.action = LoopbackResponse::Action::Hang;
    int killed = 0;
    OnRequest("/never.png", never, [&killed] {
        for (const engine_test::ProcessInfo& process : engine_test::RenderProcesses())
            killed += ::kill(process.pid, SIGKILL) == 0 ? 1 : 0;
    });
    Serve("/waiting.html", FilledBy("/never.png"));
    EXPECT_FALSE(m_thumbnail.SnapUrl(Url("/waiting.html")).has_value());
    EXPECT_GT(killed, 0);
    ExpectBlueNext();
}

TEST_F(SnapshotService, RenderersStayApartAndEndWithTheEngine)
{
    CThumbnail preview;
    preview.Create();
    preview.SetSize(150, 150);
    struct Step {
        CThumbnail* thumbnail;
        const char* path;
        uint32_t colour;
    } const steps[] = {
        {&m_thumbnail, "/red.html", kRed},
        {&preview, "/blue.html", kBlue},
        {&m_thumbnail, "/blue.html", kBlue},
        {&preview, "/red.html", kRed},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(std::string(step.path) + (step.thumbnail == &preview ? " preview" : " crawl"));
        EXPECT_TRUE(AllOf(step.thumbnail->SnapUrl(Url(step.path)), step.colour));
    }

    // No load leaves a history entry.
    CHtmlImage image;
    ASSERT_TRUE(image.Create());
    for (const char* path : {"/red.html", "/blue.html"})
        ASSERT_EQ(image.Load(Url(path), 200, 100), BrowserLoadOutcome::Complete);
    EXPECT_EQ(image.Renderer()->RunScriptSync("String(history.length)", 5000).value_or(""), "1");

    // Every renderer gone, then the engine: no render process remains.
    auto renderProcesses = [] { return engine_test::RenderProcesses().size(); };
    EXPECT_GT(renderProcesses(), 0u);
    image.Destroy();
    preview.Shutdown();
    m_thumbnail.Shutdown();
    ShutdownBrowserEngine();
    EXPECT_TRUE(PumpUntil([&] { return renderProcesses() == 0u; }, 5000)) << renderProcesses();
    InstallWebEngineBrowser();
}
