// The snapshot service's callers in the crawl over a fake engine and a fake visible view:
// SnapPage goes on with the visible view when the off-screen renderer gives no picture, and a
// page whose snapshot fails keeps the picture and status it had.
#include <gtest/gtest.h>

#include "../ModelTestSupport.h"
#include "support/FakeBrowserView.h"
#include "crawl/browser/HeldThumbnails.h"
#include "engines/pictures/PictureConvert.h"
#include "foundation/DebugLog.h"
#include "support/FakeBrowserEngine.h"

using namespace model_test;
using browser_test::FakeBrowserView;
using browser_test::OcxOverFake;

namespace {

// Each source of picture gets its own colour: the engine's scripted off-screen image is kBlue and
// the visible view's picture is kRed, so one sampled pixel shows which source a snapshot came
// from.
constexpr uint32_t kBlue = 0xFF3366CCu;
constexpr uint32_t kRed = 0xFFCC3333u;

// The width is cast to size_t before multiplying, so the pixel count is computed in size_t; for
// example, 1024 by 768 gives 786432 pixels, all set to colour.
BrowserImage Filled(int width, int height, uint32_t colour)
{
    return BrowserImage{width, height, std::vector<uint32_t>(static_cast<size_t>(width) * height, colour)};
}

class SnapshotCallers : public ModelTest {
protected:
    void SetUp() override
    {
        ModelTest::SetUp();
        SetBrowser(&m_ocx);
        // The thumbnail must exist before any snapshot is taken, so SetUp stops here if it could
        // not be created.
        m_ocx.GetThumbnail().Create();
        ASSERT_TRUE(m_ocx.GetThumbnail().IsCreated());
        m_engine.Script().image = Filled(1024, 768, kBlue);
        m_view.picture = Filled(120, 88, kRed);
        m_home = Start(kHome);
        ASSERT_NE(m_home, nullptr);
        // The download double answers kHome with this body, which gives DownloadPage and Collect a
        // page to record.
        m_browser.answers[kHome].body = "<html><body>x</body></html>";
    }
    void TearDown() override
    {
        // The fixture's members are destroyed after TearDown, so clearing the registration first
        // keeps it from outliving m_view.
        RegisterVisibleView(nullptr);
        m_ocx.ShutdownRenderer();
        ModelTest::TearDown();
    }
    // The colour of the picture's middle; 0 for none.
    static uint32_t Middle(const std::unique_ptr<Dib8>& picture)
    {
        // Each source is filled with a single colour, so any pixel inside the scaled picture gives
        // that colour; 0 cannot clash with kBlue or kRed.
        return picture ? FromDib8(*picture).PixelAt(30, 22) : 0;
    }

    static constexpr const char* kHome = "http://h.test/";
    browser_test::ScopedFakeEngine m_engine;
    FakeBrowserView m_view;
    // m_engine is declared before m_ocx, so the engine is built before the browser object and
    // destroyed after it.
    OcxOverFake m_ocx{m_browser};
    CPage* m_home = nullptr;
};

} // namespace

TEST_F(SnapshotCallers, SnapPageGoesOnWithTheVisibleView)
{
    // Each row gives the off-screen setting, the engine's scripted outcome, whether a visible view
    // is registered, the expected middle colour and whether the view was navigated. A Complete or
    // TimedOut load keeps the engine's picture; Failed falls back to the view, or gives nothing
    // when there is none; with the setting 0 the engine is never asked.
    struct Case {
        int offscreen;
        BrowserLoadOutcome outcome;
        bool view;
        uint32_t colour; // 0: no picture
        bool navigated;
    } const cases[] = {
        {1, BrowserLoadOutcome::Complete, true, kBlue, false}, {1, BrowserLoadOutcome::TimedOut, true, kBlue, false},
        {1, BrowserLoadOutcome::Failed, true, kRed, true},     {1, BrowserLoadOutcome::Failed, false, 0, false},
        {0, BrowserLoadOutcome::Complete, true, kRed, true},
    };
    CPageHeaders record;
    // One download before the loop provides the record that every SnapPage call below reuses.
    m_ocx.DownloadPage(record, *m_home, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.offscreen) + " " + std::to_string(static_cast<int>(c.outcome)) +
                     (c.view ? " view" : " no view"));
        Prefs().offscreenThumbs = c.offscreen;
        m_engine.Script().outcome = c.outcome;
        // The call and navigation logs are cleared each time, so each case's expectations see only
        // that case's activity.
        m_engine.Script().calls.clear();
        m_view.navigations.clear();
        m_view.currentUrl.clear();
        RegisterVisibleView(c.view ? &m_view : nullptr);
        std::unique_ptr<Dib8> picture = m_ocx.SnapPage(*m_home, record, 0);
        EXPECT_EQ(Middle(picture), c.colour);
        EXPECT_EQ(!m_view.navigations.empty(), c.navigated);
        EXPECT_EQ(!m_engine.Script().calls.empty(), c.offscreen != 0);
    }
}

TEST_F(SnapshotCallers, AFailedSnapshotKeepsThePagesPicture)
{
    EnableLogging(LOG_ALL);
    m_runState.Set(kRunChecking);
    m_home->Collect();
    ASSERT_EQ(m_home->GetStatus(), HttpOk);
    ASSERT_NE(m_home->GetThumbnail(), nullptr);
    EXPECT_EQ(FromDib8(*m_home->GetThumbnail()).PixelAt(30, 22), kBlue);
    // The held count is taken now so the failed second Collect can be shown neither to add nor to
    // drop a held thumbnail.
    size_t held = GetHeldThumbnailCount();

    // Update-thumbnails check: the off-screen load fails and there is no visible view.
    m_engine.Script().outcome = BrowserLoadOutcome::Failed;
    // With the refetch flag the page is collected again; a Failed load with no registered view
    // gives SnapPage no picture, as in the fourth row of the previous test.
    m_home->SetFlag(kPageRefetch, true);
    m_home->Collect();
    EXPECT_EQ(m_home->GetStatus(), HttpOk);
    ASSERT_NE(m_home->GetThumbnail(), nullptr);
    EXPECT_EQ(FromDib8(*m_home->GetThumbnail()).PixelAt(30, 22), kBlue);
    EXPECT_EQ(GetHeldThumbnailCount(), held);
    EXPECT_NE(ReadLog().find("CPage::Collect failed"), std::string::npos);
}
