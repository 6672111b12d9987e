// The web view's decisions as tables over plain values.
#include <gtest/gtest.h>

#include <QUrl>
#include <QUrlQuery>

#include <cstdint>
#include <optional>
#include <string>

#include "app/WebViewDecisions.h"
#include "foundation/RunState.h"

namespace {

// During a check, "done" in any letter case becomes "Checking page..." and an empty text becomes
// "Opening page...". Any other text passes through unchanged, and a missing text stays missing.
TEST(WebViewStatus, BrowserTextsDuringACheckAndOutside)
{
    struct Case {
        std::optional<std::string> text;
        int runState;
        std::optional<std::string> shown;
    } cases[] = {
        {"DONE", kRunChecking, "Checking page..."},
        {"done", kRunChecking, "Checking page..."},
        {"", kRunChecking, "Opening page..."},
        {"Loading", kRunChecking, "Loading"},
        {"Done", kRunIdle, "Done"},
        {"", kRunIdle, ""},
        {std::nullopt, kRunChecking, std::nullopt},
        {std::nullopt, kRunIdle, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MapBrowserStatusText(c.text, c.runState), c.shown) << c.text.value_or("(none)") << " " << c.runState;

    // A long text is cut at 255 bytes, never inside a character.
    std::string longText(254, 'a');
    // The two-byte character takes bytes 254 and 255, for 256 bytes in all. A cut at 255 would
    // split it, so the whole character goes and 254 bytes remain.
    longText += "\xC3\xA9";
    EXPECT_EQ(*MapBrowserStatusText(longText, kRunIdle), std::string(254, 'a'));
}

TEST(WebViewStatus, ProgressTexts)
{
    std::string idle(300, 'i');
    // The idle text also has a two-byte character across the 255-byte limit, so it comes back as
    // 254 'i's.
    idle.replace(254, 2, "\xC3\xA9");
    struct Case {
        int64_t progress;
        int64_t maximum;
        int runState;
        std::string shown;
    } cases[] = {
        {50, 200, kRunIdle, "25% complete"},
        {500, 0, kRunIdle, "500 bytes loaded"},
        {300, 200, kRunIdle, "300 bytes loaded"},
        {-1, 100, kRunChecking, std::string(254, 'i')},
        {-1, 100, kRunIdle, "Done"},
        {INT32_MAX, INT32_MAX, kRunIdle, "100% complete"},
        {0, 100, kRunChecking, "0% complete"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatBrowserProgress(c.progress, c.maximum, c.runState, idle), c.shown)
            << c.progress << " of " << c.maximum;
}

// Each step is 10, clamped to the range: 495 + 10 = 505 gives 500, and 35 - 10 = 25 stays 25.
TEST(WebViewZoom, StepsStayInTheRange)
{
    const ZoomRange range{25, 500};
    EXPECT_EQ(ZoomInStep(495, range), 500);
    EXPECT_EQ(ZoomInStep(500, range), 500);
    EXPECT_EQ(ZoomOutStep(35, range), 25);
    EXPECT_EQ(ZoomOutStep(25, range), 25);
    EXPECT_EQ(ZoomInStep(100, range), 110);
    EXPECT_EQ(ZoomOutStep(100, range), 90);
}

// An HTML body counts as a feed only when a closing rss, feed or rdf tag follows other text:
// "</rss>" alone gives false. The listed XML types count whatever the body, but the type is
// matched with its case.
TEST(WebViewFeeds, FeedDocuments)
{
    struct Case {
        const char* mime;
        const char* html;
        bool feed;
    } cases[] = {
        {"text/html", "</rss>", false},
        {"text/html", "<x></rss>", true},
        {"text/html", "<x></feed>", true},
        {"text/html", "<x></rdf:rdf>", true},
        {"text/html", "<x></rdf>", true},
        {"application/atom+xml", "<html><body></body></html>", true},
        {"text/xml", "", true},
        {"XML Document", "", true},
        {"application/xhtml+xml", "", true},
        {"application/rss+xml", "", true},
        {"Application/RSS+XML", "<html></html>", false},
        {"text/html", "<html><body>feed</body></html>", false},
        {"", "", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsFeedDocument(c.mime, c.html), c.feed) << c.mime << " " << c.html;
}

// Spaces become %20 rather than '+', and CRLF becomes %0D%0A. The '&', '#', '%' and '+' inside the
// values must come back unchanged under strict parsing, and exactly two query items shows that no
// '&' split a value.
TEST(WebViewMail, SubjectAndBodyParseBackUnchanged)
{
    const std::string subject = "Quorvale 3.0 Support Request & more #1 50% +x";
    const std::string body = "Essential Support Information: é\r\nStart: http://a/?x=1&y=2 #frag %41 +";
    const std::string url = MakeMailtoUrl("support@quorvale.example.org", subject, body);
    EXPECT_EQ(url.find(' '), std::string::npos);
    EXPECT_NE(url.find("%0D%0A"), std::string::npos);
    EXPECT_NE(url.find("%20"), std::string::npos);

    const QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
    ASSERT_TRUE(parsed.isValid()) << url;
    EXPECT_EQ(parsed.scheme(), "mailto");
    EXPECT_EQ(parsed.path(), "support@quorvale.example.org");
    const QUrlQuery query(parsed);
    EXPECT_EQ(query.queryItemValue("subject", QUrl::FullyDecoded).toStdString(), subject);
    EXPECT_EQ(query.queryItemValue("body", QUrl::FullyDecoded).toStdString(), body);
    EXPECT_EQ(query.queryItems().size(), 2);
}

} // namespace

namespace {

TEST(WebViewCommands, RulesOverRunStatesAndFacts)
{
    struct Facts {
        bool back, forward, currentMap, mapShown, zoom;
    };
    // The all-on facts have mapShown false, because Back to Map needs a current map that is not
    // yet shown.
    const Facts all{true, true, true, false, true};
    const Facts none{false, false, false, true, false};
    // Run states 0 to 6 are each tried with all facts on and all off.
    for (int state = 0; state <= 6; ++state) {
        UiSnapshot s;
        s.runState = state;
        const bool idle = state == kRunIdle;
        for (const bool on : {true, false}) {
            const Facts& f = on ? all : none;
            s.browserBack = f.back;
            s.browserForward = f.forward;
            s.currentMap = f.currentMap;
            s.mapShown = f.mapShown;
            s.zoomRange = f.zoom;
            EXPECT_EQ(RuleGoBack(s)->enabled, idle && on) << state;
            EXPECT_EQ(RuleGoForward(s)->enabled, idle && on) << state;
            EXPECT_EQ(RuleBackToMap(s)->enabled, idle && on) << state;
            EXPECT_EQ(RuleZoom(s)->enabled, idle && on) << state;
            // Go/Stop ignores the facts: it is on only in the idle and checking states.
            EXPECT_EQ(RuleGoStop(s)->enabled, state == kRunIdle || state == kRunChecking) << state;
        }
        // A current map that is already shown: Back to Map stays off.
        s.currentMap = true;
        s.mapShown = true;
        EXPECT_FALSE(RuleBackToMap(s)->enabled);
    }
}

} // namespace

namespace {

TEST(WebViewCommands, PrintRules)
{
    struct Case {
        int runState;
        bool currentMap, mapShown, deviceBlocks;
        // Page Setup and Print need the idle state, a current map and that map shown. Print
        // Preview also needs deviceBlocks.
        bool print, preview; // Page Setup and Print; Print Preview
    } cases[] = {
        {kRunIdle, true, true, true, true, true},
        {kRunChecking, true, true, true, false, false},
        {kRunModal, true, true, true, false, false},
        {kRunIdle, false, true, true, false, false},
        {kRunIdle, true, false, true, false, false}, // a crawled page shown
        {kRunIdle, true, true, false, true, false},
    };
    for (const Case& c : cases) {
        UiSnapshot s;
        s.runState = c.runState;
        s.currentMap = c.currentMap;
        s.mapShown = c.mapShown;
        s.deviceBlocks = c.deviceBlocks;
        // The fields are written without separators, for example "1110" for one row.
        SCOPED_TRACE(testing::Message() << c.runState << c.currentMap << c.mapShown << c.deviceBlocks);
        EXPECT_EQ(RulePrint(s), (CommandState{c.print}));
        EXPECT_EQ(RulePrintPreview(s), (CommandState{c.preview}));
    }
}

} // namespace
