// The thumbnail service over a fake engine: which load outcomes give a picture, the address each
// address form becomes, the sizes, the agent read at every load, the thread rule and the
// renderer's absence.
#include <gtest/gtest.h>

#include <thread>

#include "engines/thumbnail/Thumbnail.h"
#include "foundation/Error.h"
#include "foundation/Prefs.h"
#include "support/FakeBrowserEngine.h"
#include "support/LogCapture.h"
#include "support/SettingsSandbox.h"

using browser_test::ScopedFakeEngine;

namespace {

// The tests compare picture pixels with these exact values, so each of the four must come through
// the Indexed217 conversion unchanged.
constexpr uint32_t kRed = 0xFF990033u;
constexpr uint32_t kBlue = 0xFF3366CCu;
constexpr uint32_t kYellow = 0xFFFFCC00u;
constexpr uint32_t kGreen = 0xFF00CC66u;

// A 1024 x 768 page of four 512 x 384 quadrants.
BrowserImage Quadrants()
{
    // Pixels are stored row by row, so pixel (x, y) sits at y * 1024 + x; the index is widened to
    // size_t before the multiply.
    BrowserImage image{1024, 768, std::vector<uint32_t>(1024 * 768)};
    for (int y = 0; y < 768; ++y)
        for (int x = 0; x < 1024; ++x)
            image.pixels[static_cast<size_t>(y) * 1024 + x] =
                y < 384 ? (x < 512 ? kRed : kBlue) : (x < 512 ? kYellow : kGreen);
    return image;
}

// Members are built in declaration order, so the settings sandbox and the fake engine exist before
// m_thumbnail is created, and they are destroyed after it.
class ThumbnailService : public ::testing::Test {
protected:
    void SetUp() override
    {
        CreateGlobalPrefs();
        GetGlobalPrefs().saveAtEnd = false;
        // This limit is the 1500 at the end of every recorded load call that the tests expect.
        GetGlobalPrefs().pageTimeout = 1500;
        m_thumbnail.Create();
        ASSERT_TRUE(m_thumbnail.IsCreated());
        // Create may itself record calls; clearing them leaves only what each test's own snaps
        // record.
        Script().calls.clear();
    }
    void TearDown() override
    {
        m_thumbnail.Shutdown();
        DestroyGlobalPrefs();
    }
    browser_test::FakeRendererScript& Script() { return m_engine.Script(); }
    // The calls that loaded something.
    std::vector<std::string> Loads() const
    {
        std::vector<std::string> loads;
        // Script() is not const, so the const method casts to reach it and only reads the list;
        // rfind at position 0 is a prefix test for "load ".
        for (const std::string& call : const_cast<ThumbnailService*>(this)->Script().calls)
            if (call.rfind("load ", 0) == 0)
                loads.push_back(call);
        return loads;
    }
    static size_t Count(const std::string& text, const std::string& part)
    {
        size_t count = 0;
        // The search resumes one character past each match, so overlapping matches count: "aaa"
        // holds "aa" twice.
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++count;
        return count;
    }

    SettingsSandbox m_sandbox;
    ScopedFakeEngine m_engine;
    CThumbnail m_thumbnail;
};

} // namespace

TEST_F(ThumbnailService, OutcomesThatGiveAPicture)
{
    // grabs says whether the fake renderer has an image to give, snapped whether the last recorded
    // call is "snap", and picture whether SnapUrl returns one.
    struct Case {
        BrowserLoadOutcome outcome;
        bool grabs;
        bool snapped;
        bool picture;
    } const cases[] = {
        {BrowserLoadOutcome::Complete, true, true, true},
        {BrowserLoadOutcome::TimedOut, true, true, true},
        {BrowserLoadOutcome::Failed, true, false, false},
        {BrowserLoadOutcome::Stopped, true, false, false},
        // The renderer had no picture after all (a stop in the settle wait).
        {BrowserLoadOutcome::Complete, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.outcome));
        Script().calls.clear();
        Script().outcome = c.outcome;
        Script().image = c.grabs ? std::optional<BrowserImage>(Quadrants()) : std::nullopt;
        std::optional<Picture> picture = m_thumbnail.SnapUrl("http://h.test/");
        EXPECT_EQ(Script().calls.back() == "snap", c.snapped);
        ASSERT_EQ(picture.has_value(), c.picture);
        if (!picture)
            continue;
        EXPECT_EQ(picture->Format(), PictureFormat::Indexed217);
        EXPECT_EQ(picture->Width(), 60);
        EXPECT_EQ(picture->Height(), 44);
        // Blocks of 17 x 17 pixels of the 1032 x 776 capture.
        EXPECT_EQ(picture->PixelAt(10, 10), kRed);
        EXPECT_EQ(picture->PixelAt(50, 10), kBlue);
        EXPECT_EQ(picture->PixelAt(10, 33), kYellow);
        EXPECT_EQ(picture->PixelAt(50, 33), kGreen);
    }
}

TEST_F(ThumbnailService, AddressFormsTheRendererLoads)
{
    // The render size and the 1500 ms page limit from SetUp follow the address in each expected
    // load call.
    const std::string tail = " 1024x768 1500";
    struct Case {
        std::string address;
        std::string loaded; // "" when nothing is loaded
    } const cases[] = {
        // The model's decoded form goes out as the fetcher sends it; kept escapes stay.
        {"http://h.test/a b/caf\xC3\xA9%2Fx.html", "http://h.test/a%20b/caf%C3%A9%2Fx.html"},
        {"https://h.test:8443/q?x=\"y\"&z#part", "https://h.test:8443/q?x=%22y%22&z"},
        {"http://xn--caf-dma.test/", "http://xn--caf-dma.test/"},
        {"file:///tmp/a%20b/p%23.html", "file:///tmp/a%20b/p%23.html"},
        {"/tmp/a b/p#1 \xC3\xA9.html", "file:///tmp/a%20b/p%231%20%C3%A9.html"},
        {"", ""},
        {"javascript:alert(1)", ""},
        {"data:text/html,<p>x</p>", ""},
        {"about:blank", ""},
        {"view-source:http://h.test/", ""},
        {"qrc:/page.html", ""},
        {"chrome://gpu", ""},
        {"mailto:a@h.test", ""},
        {"relative/page.html", ""},
        {"http://h.test:99999/", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        Script().calls.clear();
        LogCapture log;
        std::optional<Picture> picture = m_thumbnail.SnapUrl(c.address);
        // A rejected address must reach no load call and leave exactly one log line naming it.
        if (c.loaded.empty()) {
            EXPECT_FALSE(picture.has_value());
            EXPECT_TRUE(Loads().empty());
            EXPECT_EQ(Count(log.Read(), "CHtmlImage::Load: no picture of"), 1u) << log.Read();
        } else {
            EXPECT_TRUE(picture.has_value());
            EXPECT_EQ(Loads(), std::vector<std::string>{"load " + c.loaded + tail});
        }
    }
}

TEST_F(ThumbnailService, SizesFromOneToTheRenderSize)
{
    Script().image = Quadrants();
    struct Case {
        int width;
        int height;
        bool picture;
    } const cases[] = {
        {0, 44, false}, {60, 0, false},   {1025, 10, false}, {10, 769, false},  {-60, -44, false},
        {1, 1, true},   {150, 150, true}, {60, 44, true},    {1024, 768, true}, {1024, 1, true},
    };
    // Any width outside 1 to 1024 or height outside 1 to 768 is refused before the renderer is
    // called, so no call is recorded.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        Script().calls.clear();
        m_thumbnail.SetSize(c.width, c.height);
        std::optional<Picture> picture = m_thumbnail.SnapUrl("http://h.test/");
        ASSERT_EQ(picture.has_value(), c.picture);
        if (!c.picture) {
            EXPECT_TRUE(Script().calls.empty());
            continue;
        }
        EXPECT_EQ(picture->Width(), c.width);
        EXPECT_EQ(picture->Height(), c.height);
        EXPECT_EQ(picture->Format(), PictureFormat::Indexed217);
        // Blocks that stay inside the top-left quadrant keep its colour.
        if (c.width >= 3 && c.height >= 3) {
            EXPECT_EQ(picture->PixelAt(0, 0), kRed);
        }
    }
    // The preview's square: blocks of 6 x 5 pixels, so the left 86 columns show the left half.
    m_thumbnail.SetSize(150, 150);
    std::optional<Picture> square = m_thumbnail.SnapUrl("http://h.test/");
    ASSERT_TRUE(square.has_value());
    EXPECT_EQ(square->PixelAt(39, 10), kRed);
    EXPECT_EQ(square->PixelAt(110, 10), kBlue);
    EXPECT_EQ(square->PixelAt(149, 149), kGreen);
}

TEST_F(ThumbnailService, TheAgentIsReadAtEveryLoad)
{
    // The agent is changed between snaps on the same thumbnail; the expected calls show it set
    // again before each load.
    GetGlobalPrefs().userAgent = 1;
    m_thumbnail.SnapUrl("http://h.test/one");
    GetGlobalPrefs().userAgent = 2;
    m_thumbnail.SnapUrl("http://h.test/two");
    GetGlobalPrefs().userAgent = 0;
    m_thumbnail.SnapUrl("http://h.test/three");
    const std::string tail = " 1024x768 1500";
    std::vector<std::string> expected = {
        "agent " + GetGlobalPrefs().GetUserAgent(1),
        "load http://h.test/one" + tail,
        "snap",
        "agent " + GetGlobalPrefs().GetUserAgent(2),
        "load http://h.test/two" + tail,
        "snap",
        "agent ",
        "load http://h.test/three" + tail,
        "snap",
    };
    EXPECT_EQ(Script().calls, expected);
}

TEST_F(ThumbnailService, OnlyTheRenderersThreadUsesIt)
{
    LogCapture log;
    std::optional<Picture> picture;
    // The snap from a second thread must return nothing without any renderer call and log the
    // thread message once.
    std::thread other([&] { picture = m_thumbnail.SnapUrl("http://h.test/"); });
    other.join();
    EXPECT_FALSE(picture.has_value());
    EXPECT_TRUE(Script().calls.empty());
    EXPECT_EQ(Count(log.Read(), "not on the renderer's thread"), 1u) << log.Read();
    // The refusal leaves the thumbnail usable from its own thread.
    EXPECT_TRUE(m_thumbnail.SnapUrl("http://h.test/").has_value());
}

TEST_F(ThumbnailService, WithoutARenderer)
{
    // An engine that cannot make a renderer: the static out-of-memory error.
    Script().makesRenderers = false;
    CThumbnail refused;
    // Create reports this failure by throwing a CError pointer; the handler checks that it is a
    // CMemFullError and frees it with DeleteError.
    try {
        refused.Create();
        ADD_FAILURE() << "no error";
    } catch (CError* e) {
        EXPECT_NE(dynamic_cast<CMemFullError*>(e), nullptr);
        DeleteError(e);
    }
    // After the failed Create, SnapUrl still returns no picture instead of failing.
    EXPECT_FALSE(refused.SnapUrl("http://h.test/").has_value());

    // The null engine: no renderer, no error, no picture.
    m_thumbnail.Shutdown();
    ShutdownBrowserEngine();
    CThumbnail none;
    // With the null engine Create throws nothing and leaves IsCreated false, so SnapUrl returns no
    // picture.
    none.Create();
    EXPECT_FALSE(none.IsCreated());
    EXPECT_FALSE(none.SnapUrl("http://h.test/").has_value());
}
