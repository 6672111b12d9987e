// The print view's map path: the header and footer layout, the printable rectangle, the pages and
// the progress of a job, the order of the root map's printing slots with the run state and status
// texts around them, errors and stops, a document that must be saved first, and a two-page PDF
// looked at through poppler's tools.
#include <gtest/gtest.h>

#include <QPrinter>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "app/MapPrintJob.h"
#include "app/MapPrintView.h"
#include "foundation/Error.h"
#include "foundation/HeadlessPump.h"
#include "foundation/MessagePumps.h"
#include "foundation/RunState.h"
#include "foundation/StatusBridge.h"
#include "foundation/StatusSink.h"
#include "maps/ErrMapStyle.h"
#include "maps/PageSetup.h"
#include "maps/SiteMap.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/PixelView.h"
#include "support/CommandOutput.h"
#include "support/FileBytes.h"
#include "support/TempDir.h"

namespace {

// The colour RecordingMap fills each printable rectangle with; the PDF test looks for it with
// Ppm::IsBlue.
constexpr uint32_t kBlue = 0xFF0000; // COLORREF
// These are the values the message box hook returns. m_answer selects one for each test; Yes makes
// the save-first question lead to a save.
constexpr int kAnswerYes = 6;
constexpr int kAnswerNo = 7;

// Everything the print view asks of the map, in order.
struct SlotLog {
    // Every printing slot the view calls, in call order. PrintPage entries carry the page number
    // and printable rectangle as text.
    std::vector<std::string> calls;
    // Each PrintPage adds one entry here and one to rangesInPages, so both sizes equal the number
    // of pages printed.
    std::vector<int> statesInPages;
    std::vector<ProgressRange> rangesInPages;
};

// A map kind that records its printing slots and fills the printable rectangle blue.
class RecordingMap final : public CSiteMap {
public:
    // pages becomes maxPage in both PreparePrinting and PreparePrintPages, so the view sees the
    // same count before and after the printable rectangle is known.
    RecordingMap(SlotLog& log, int pages) : CSiteMap(std::make_unique<CErrMapStyle>()), m_log(log), m_pages(pages) {}
    void Create() override {}

    void PreparePrinting(PrintInfo& info) override
    {
        m_log.calls.push_back("PreparePrinting");
        info.maxPage = m_pages;
    }
    void BeginPrinting(PrintInfo&, Canvas&) override { m_log.calls.push_back("BeginPrinting"); }
    // The rectangle is kept as text, for example "PreparePrintPages (0,96,2480,3294)", so tests
    // can require every PrintPage to carry the same rectangle.
    void PreparePrintPages(PrintInfo& info, Canvas&, const CanvasRect& printable) override
    {
        m_log.calls.push_back("PreparePrintPages" + Text(printable));
        info.maxPage = m_pages;
    }
    // The page is filled and progress is reported as 100, the top of this page's range, before the
    // optional throw or state change. An error or stop therefore comes after the page has been
    // drawn.
    void PrintPage(int32_t page, Canvas& canvas, const CanvasRect& printable) override
    {
        m_log.calls.push_back("PrintPage(" + std::to_string(page) + ")" + Text(printable));
        m_log.statesInPages.push_back(GetRunState());
        m_log.rangesInPages.push_back(GetProgressRange());
        canvas.FillRect(printable, kBlue);
        ReportProgress(100);
        if (page == throwOnPage)
            throw new CInternalError(QV_SOURCE_FILE, __LINE__);
        if (page == stateOnPage)
            SetRunState(stateToSet);
    }
    void EndPrinting(PrintInfo&, Canvas&) override { m_log.calls.push_back("EndPrinting"); }

    // The text has a leading space and the order left, top, right, bottom, for example "
    // (0,96,2480,3294)".
    static std::string Text(const CanvasRect& r)
    {
        return " (" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
               std::to_string(r.bottom) + ")";
    }

    // Pages are numbered from 1, so 0 in throwOnPage or stateOnPage never matches and turns that
    // behaviour off.
    int throwOnPage = 0;
    int stateOnPage = 0;
    int stateToSet = 0;

private:
    SlotLog& m_log;
    int m_pages;
};

// A target over a picture in memory that records what the view asks of it.
class PictureTarget final : public IMapPrintTarget {
public:
    // Each pixel is one uint32_t, so a row is width * 4 bytes. Every pixel starts white. The
    // resolutions below return the picture's size in pixels, so the view lays the page out over
    // exactly this picture.
    PictureTarget(int width, int height) : m_pixels(static_cast<size_t>(width) * height, kWhitePixel)
    {
        m_buffer = RgbBuffer{reinterpret_cast<uint8_t*>(m_pixels.data()), width, height, width * 4};
    }
    // The canvas exists only after Open. The calls vector records Open, NewPage, Finish and Cancel
    // in order, so tests can check how a job ended.
    void Open() override
    {
        calls.push_back("Open");
        m_canvas = std::make_unique<Canvas>(m_buffer);
    }
    int HorizontalResolution() const override { return m_buffer.width; }
    int VerticalResolution() const override { return m_buffer.height; }
    Canvas& GetCanvas() override { return *m_canvas; }
    void NewPage() override { calls.push_back("NewPage"); }
    void Finish() override { calls.push_back("Finish"); }
    void Cancel() override { calls.push_back("Cancel"); }

    std::vector<std::string> calls;

private:
    std::vector<uint32_t> m_pixels;
    RgbBuffer m_buffer;
    std::unique_ptr<Canvas> m_canvas;
};

PrinterSettings A4TenMillimetres()
{
    PrinterSettings settings = PdfPrinterSettings(kA4Width, kA4Height);
    // 1000 on each side, which the PDF test reads as a 10 mm margin. Its point conversion also
    // depends on the 300 dpi resolution set here.
    settings.marginLeft = settings.marginTop = settings.marginRight = settings.marginBottom = 1000;
    settings.resolution = 300;
    return settings;
}

class MapPrintViewTest : public ::testing::Test {
protected:
    // SetUp installs the default printer settings, an idle run state, a reset progress range and a
    // hook that records each question and answers with m_answer. TearDown removes the map, the
    // hook, the progress range and the settings again, so nothing carries over into the next test.
    void SetUp() override
    {
        SetDefaultPrinterSettings(A4TenMillimetres());
        m_runState.Set(kRunIdle);
        ResetProgressRange();
        SetMessageBoxHook([this](const std::string& text, unsigned) {
            m_questions.push_back(text);
            return m_answer;
        });
    }
    void TearDown() override
    {
        CSiteMap::SetCurrentMap(nullptr);
        SetMessageBoxHook({});
        ResetProgressRange();
        SetDefaultPrinterSettings(std::nullopt);
    }

    // A current map of pages; with an extent unless it is an older document's.
    RecordingMap& MakeMap(int pages, bool withExtent = true)
    {
        // MakeMap hands ownership to the current-map slot and returns a reference to the same
        // object, so tests can set its options after it is installed. Without an extent, the page
        // setup looks like an older document's.
        auto map = std::make_unique<RecordingMap>(m_log, pages);
        RecordingMap& made = *map;
        if (withExtent)
            made.GetPageSetup().ResetExtent();
        CSiteMap::SetCurrentMap(std::move(map));
        return made;
    }

    // The status texts of pane 0.
    std::vector<std::string> StatusTexts() const
    {
        // Only the message pane's text entries count; progress entries are skipped.
        std::vector<std::string> texts;
        for (const auto& entry : m_sink.Entries())
            if (!entry.isProgress && entry.paneId == kStatusPaneMessage)
                texts.push_back(entry.text);
        return texts;
    }

    // Members are built in declaration order. Each scope object is declared after the object it
    // installs, so the pump, run state and sink exist before being installed and are removed
    // before being destroyed.
    std::shared_ptr<CHeadlessPump> m_pump = std::make_shared<CHeadlessPump>();
    CScopedMessagePump m_installed{m_pump};
    CRunState m_runState;
    CScopedRunState m_stateScope{m_runState};
    CRecordingStatusSink m_sink;
    CScopedStatusSink m_sinkScope{&m_sink};
    SlotLog m_log;
    std::vector<std::string> m_questions;
    int m_answer = kAnswerNo;
};

TEST(MapPrintLayout, HeaderFooterPrintableRangeAndProgress)
{
    // The header (1, 0, 5) and footer (2, 0, 4) on 2,480 x 3,390 pixels, line height 48.
    const PrintBandLayout header = LayoutPrintBand(PrintBand::Header, true, 48, 2480, 3390, {300, 0, 200});
    // The expectations fit a 12-pixel inset. 2268 is 2480 − 12 − 200, so the right field ends 12
    // pixels from the edge. The rule at 84 is 12 + 48 + 24, half a line under the text. The band
    // is 96, two lines of 48.
    EXPECT_EQ(header.x[0], 12);
    EXPECT_EQ(header.x[2], 2268);
    EXPECT_EQ(header.textY, 12);
    EXPECT_EQ(header.ruleY, 84);
    EXPECT_EQ(header.height, 96);
    const PrintBandLayout footer = LayoutPrintBand(PrintBand::Footer, true, 48, 2480, 3390, {300, 0, 200});
    // The footer mirrors the header: its text is at 3390 − 12 − 48 = 3330 and its rule is 24 above
    // that, at 3306.
    EXPECT_EQ(footer.textY, 3330);
    EXPECT_EQ(footer.ruleY, 3306);
    EXPECT_EQ(footer.height, 96);
    EXPECT_EQ(LayoutPrintBand(PrintBand::Header, false, 48, 2480, 3390, {}).height, 0);

    // The bottom, 3294, is 3390 − 96: the footer's height comes off the bottom and the header's
    // off the top.
    const CanvasRect printable = PrintableRect(96, 96, 2480, 3390);
    EXPECT_EQ(RecordingMap::Text(printable), " (0,96,2480,3294)") << "the header is taken off once";
    EXPECT_EQ(RecordingMap::Text(PrintableRect(0, 0, 2480, 3390)), " (0,0,2480,3390)");

    struct RangeCase {
        int from, to, last, first, end;
    };
    // The cases cover: a range inside the pages; a too-high end clipped to the last page (2..9 of
    // 5 gives 2..5); a reversed range kept as it is and so empty (4..2); a start of 0 raised to 1;
    // and no pages at all, giving 1..0, which is empty.
    for (const RangeCase& c : {RangeCase{2, 3, 5, 2, 3}, RangeCase{2, 9, 5, 2, 5}, RangeCase{4, 2, 5, 4, 2},
                               RangeCase{0, INT32_MAX, 3, 1, 3}, RangeCase{1, INT32_MAX, 0, 1, 0}}) {
        const PrintPageRange range = ChoosePrintPages(c.from, c.to, c.last);
        EXPECT_EQ(range.first, c.first) << c.from << "-" << c.to;
        EXPECT_EQ(range.last, c.end) << c.from << "-" << c.to;
        EXPECT_EQ(range.IsEmpty(), c.first > c.end);
    }

    struct ProgressCase {
        int page, last;
        bool preview;
        int from, to;
    };
    // Each page gets an equal share of 0–100 with integer division, so page 2 of 3 gets 33..66 and
    // the last page always ends at 100 rather than 99. A preview gives every page the full 0..100.
    for (const ProgressCase& c : {ProgressCase{1, 4, false, 0, 25}, ProgressCase{4, 4, false, 75, 100},
                                  ProgressCase{2, 3, false, 33, 66}, ProgressCase{3, 3, false, 66, 100},
                                  ProgressCase{2, 4, true, 0, 100}}) {
        const PrintProgressRange range = PrintPageProgress(c.page, c.last, c.preview);
        EXPECT_EQ(range.from, c.from) << c.page << " of " << c.last;
        EXPECT_EQ(range.to, c.to) << c.page << " of " << c.last;
    }
}

TEST_F(MapPrintViewTest, PagesTwoToThreeOfFiveRunTheSlotsInOrder)
{
    // Both modes run in one test with the log and sink reset each time, so any difference between
    // printing and previewing shows up on the same five-page map.
    for (const bool preview : {false, true}) {
        SCOPED_TRACE(preview ? "previewing" : "printing");
        m_log = {};
        m_sink.Clear();
        MakeMap(5);
        PictureTarget target(620, 877);
        CMapPrintView view;
        ASSERT_EQ(view.PrintMapPages(target, {preview, 2, 3, false}), MapPrintResult::Printed);

        ASSERT_EQ(m_log.calls.size(), 6u);
        EXPECT_EQ(m_log.calls[0], "PreparePrinting");
        EXPECT_EQ(m_log.calls[1], "BeginPrinting");
        // calls[2] holds the printable rectangle that both PrintPage entries must repeat
        // unchanged.
        const std::string printable = m_log.calls[2].substr(std::string("PreparePrintPages").size());
        EXPECT_EQ(m_log.calls[3], "PrintPage(2)" + printable);
        EXPECT_EQ(m_log.calls[4], "PrintPage(3)" + printable);
        EXPECT_EQ(m_log.calls[5], "EndPrinting");
        // Header and footer of two lines each.
        const std::regex rect(R"( \(0,(\d+),620,(\d+)\))");
        std::smatch parts;
        ASSERT_TRUE(std::regex_match(printable, parts, rect)) << printable;
        const int top = std::stoi(parts[1]);
        EXPECT_GT(top, 0);
        EXPECT_EQ(std::stoi(parts[2]), 877 - top) << "header and footer are equally high";
        // One NewPage for two pages: it comes between pages, not before the first.
        EXPECT_EQ(target.calls, (std::vector<std::string>{"Open", "NewPage", "Finish"}));

        EXPECT_EQ(m_log.statesInPages, (std::vector<int>{kRunModal, kRunModal}));
        EXPECT_EQ(m_runState.Get(), kRunIdle);
        const std::vector<std::string> texts = StatusTexts();
        if (preview) {
            EXPECT_TRUE(texts.empty()) << texts.front();
            ASSERT_EQ(m_log.rangesInPages.size(), 2u);
            EXPECT_EQ(m_log.rangesInPages[1].low, 0);
            EXPECT_EQ(m_log.rangesInPages[1].high, 100);
        } else {
            ASSERT_GE(texts.size(), 2u);
            EXPECT_EQ(texts.front(), "Printing....");
            EXPECT_EQ(texts.back(), "Done");
        }
        EXPECT_EQ(m_sink.Percents().back(), 0) << "the bar is gone at the end";
    }
}

TEST_F(MapPrintViewTest, ThePrintDialogChoosesThePagesOrCancels)
{
    MakeMap(5);
    CMapPrintView view;
    int shownUpTo = 0;
    bool accept = true;
    // The dialog sees pages 1 to maxPage and can change the range; a false return stops the job
    // after PreparePrinting, before the target is opened.
    view.SetPrintDialog([&](PrintInfo& info) {
        shownUpTo = info.maxPage;
        EXPECT_EQ(info.minPage, 1);
        info.fromPage = 2;
        info.toPage = 3;
        return accept;
    });
    PictureTarget chosen(300, 400);
    // With the last option true, the dialog's 2..3 replaces the requested 1..INT32_MAX range, so
    // two pages print.
    ASSERT_EQ(view.PrintMapPages(chosen, {false, 1, INT32_MAX, true}), MapPrintResult::Printed);
    EXPECT_EQ(shownUpTo, 5);
    EXPECT_EQ(view.GetPagesPrinted(), 2);
    EXPECT_EQ(m_log.calls[3].substr(0, 12), "PrintPage(2)");

    m_log = {};
    accept = false;
    PictureTarget cancelled(300, 400);
    EXPECT_EQ(view.PrintMapPages(cancelled, {false, 1, INT32_MAX, true}), MapPrintResult::NotStarted);
    EXPECT_EQ(m_log.calls, std::vector<std::string>{"PreparePrinting"});
    EXPECT_TRUE(cancelled.calls.empty());
    EXPECT_EQ(m_runState.Get(), kRunIdle);
}

TEST_F(MapPrintViewTest, ProgressOfFourPagesNeverMovesBack)
{
    MakeMap(4);
    PictureTarget target(300, 400);
    CMapPrintView view;
    ASSERT_EQ(view.PrintMapPages(target, {}), MapPrintResult::Printed);
    ASSERT_EQ(m_log.rangesInPages.size(), 4u);
    // Four pages split 0–100 into quarters: the first page gets 0..25 and the last 75..100.
    EXPECT_EQ(m_log.rangesInPages[0].low, 0);
    EXPECT_EQ(m_log.rangesInPages[0].high, 25);
    EXPECT_EQ(m_log.rangesInPages[3].low, 75);
    EXPECT_EQ(m_log.rangesInPages[3].high, 100);
    std::vector<int> percents = m_sink.Percents();
    ASSERT_FALSE(percents.empty());
    // Without the final 0 the percents must be non-decreasing and end at 100, which the last
    // page's ReportProgress(100) gives.
    percents.pop_back(); // the bar hidden at the end
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
    EXPECT_EQ(percents.back(), 100);
}

TEST_F(MapPrintViewTest, ErrorsAndStopsEndTheJobWithoutAFile)
{
    struct Case {
        const char* name;
        int throwOnPage;
        int stateToSet;
        MapPrintResult result;
        size_t reports;
    };
    // A throw fails the job with one message box. A run state set during page 1 cancels it
    // silently. Either way EndPrinting still runs and the target is cancelled rather than
    // finished.
    for (const Case& c : {Case{"PrintPage(2) throws", 2, 0, MapPrintResult::Failed, 1},
                          Case{"exiting during page 1", 0, kRunExiting, MapPrintResult::Cancelled, 0},
                          Case{"stopping during page 1", 0, kRunStopping, MapPrintResult::Cancelled, 0}}) {
        SCOPED_TRACE(c.name);
        m_log = {};
        m_questions.clear();
        m_runState.Set(kRunIdle);
        RecordingMap& map = MakeMap(3);
        map.throwOnPage = c.throwOnPage;
        // stateOnPage is 1 only when a state is to be set; otherwise 0 turns it off.
        map.stateOnPage = c.stateToSet != 0 ? 1 : 0;
        map.stateToSet = c.stateToSet;
        PictureTarget target(300, 400);
        CMapPrintView view;
        EXPECT_EQ(view.PrintMapPages(target, {}), c.result);
        EXPECT_EQ(m_log.calls.back(), "EndPrinting");
        EXPECT_EQ(target.calls.back(), "Cancel");
        EXPECT_EQ(std::count(target.calls.begin(), target.calls.end(), "Finish"), 0);
        EXPECT_EQ(m_questions.size(), c.reports) << "an error is reported once";
        // A stop ends with the job; exiting goes on.
        EXPECT_EQ(m_runState.Get(), c.stateToSet == kRunExiting ? kRunExiting : kRunIdle);
        EXPECT_EQ(view.GetLineHeight(), 0) << "the font is dropped";
    }
}

TEST_F(MapPrintViewTest, NoPageLeftCancelsTheJob)
{
    MakeMap(5);
    PictureTarget target(300, 400);
    CMapPrintView view;
    // From 4 to 2 is an empty range. BeginPrinting and PreparePrintPages still run, but no page
    // does, and the opened target is cancelled.
    EXPECT_EQ(view.PrintMapPages(target, {false, 4, 2, false}), MapPrintResult::Cancelled);
    EXPECT_EQ(m_log.calls, (std::vector<std::string>{"PreparePrinting", "BeginPrinting", m_log.calls[2], "EndPrinting"}));
    EXPECT_EQ(target.calls, (std::vector<std::string>{"Open", "Cancel"}));
    EXPECT_EQ(m_runState.Get(), kRunIdle);
}

TEST_F(MapPrintViewTest, AnOlderDocumentPrintsOnlyAfterASaveAs)
{
    // A map without a page setup of its own, as an older document's map record is read: the
    // page setup made for it has no extent.
    int saves = 0;
    auto saveAs = [&] {
        ++saves;
        CSiteMap::GetCurrentMap()->GetPageSetup().ResetExtent(); // the save measures the extent
        return true;
    };

    MakeMap(1, false);
    ASSERT_EQ(CSiteMap::GetCurrentMap()->FindOwnPageSetup(), nullptr);
    PictureTarget refused(300, 400);
    CMapPrintView view(saveAs);
    m_answer = kAnswerNo;
    // Answering No to the save question ends the job before any slot runs or the target opens.
    EXPECT_EQ(view.PrintMapPages(refused, {}), MapPrintResult::NotStarted);
    ASSERT_EQ(m_questions.size(), 1u);
    EXPECT_NE(m_questions[0].find("You must save the site file before printing."), std::string::npos);
    EXPECT_TRUE(m_log.calls.empty()) << "nothing prepared";
    EXPECT_TRUE(refused.calls.empty()) << "nothing opened";
    EXPECT_EQ(saves, 0);

    m_answer = kAnswerYes;
    PictureTarget printed(300, 400);
    // Answering Yes runs the save once and then prints the page.
    EXPECT_EQ(view.PrintMapPages(printed, {}), MapPrintResult::Printed);
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(printed.calls.back(), "Finish");

    // Without a message box the answer is OK, which is not Yes.
    CSiteMap::GetCurrentMap()->GetPageSetup().SetExtent(std::nullopt);
    SetMessageBoxHook({});
    PictureTarget unanswered(300, 400);
    EXPECT_EQ(view.PrintMapPages(unanswered, {}), MapPrintResult::NotStarted);
    EXPECT_EQ(saves, 1);
}

// A P6 picture from pdftoppm.
struct Ppm {
    // Pixels are RGB byte triples stored row by row, width triples per row.
    int width = 0;
    int height = 0;
    std::string bytes;
    const unsigned char* At(int x, int y) const
    {
        return reinterpret_cast<const unsigned char*>(bytes.data()) + (static_cast<size_t>(y) * width + x) * 3;
    }
    bool IsBlue(int x, int y) const { return At(x, y)[0] < 80 && At(x, y)[1] < 80 && At(x, y)[2] > 180; }
    bool IsWhite(int x, int y) const { return At(x, y)[0] > 240 && At(x, y)[1] > 240 && At(x, y)[2] > 240; }
    bool IsDark(int x, int y) const { return At(x, y)[0] < 160 && At(x, y)[1] < 160 && At(x, y)[2] < 160; }
};

// The header is read with >>. get() then skips the single whitespace byte before the pixel data.
// Any mismatch of magic, maximum value or data size makes width and height 0, so the size
// assertions fail; a missing file fails the same way.
Ppm ReadPpm(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maxValue = 0;
    Ppm ppm;
    in >> magic >> ppm.width >> ppm.height >> maxValue;
    in.get();
    ppm.bytes.assign(std::istreambuf_iterator<char>(in), {});
    if (magic != "P6" || maxValue != 255 || ppm.bytes.size() != static_cast<size_t>(ppm.width) * ppm.height * 3)
        ppm.width = ppm.height = 0;
    return ppm;
}

TEST_F(MapPrintViewTest, TwoPagesIntoAPdfWithHeaderAndFooter)
{
    TempDir dir;
    const std::string pdf = dir / "map.pdf";
    RecordingMap& map = MakeMap(2);
    ASSERT_EQ(map.GetPageSetup().headerFields, (std::array<int32_t, 3>{1, 0, 5}));
    ASSERT_EQ(map.GetPageSetup().footerFields, (std::array<int32_t, 3>{2, 0, 4}));
    CMapPrintJob job(map.GetPageSetup().GetPrinterSettings(), pdf, "map");
    CMapPrintView view;
    ASSERT_EQ(view.PrintMapPages(job, {}), MapPrintResult::Printed);
    ASSERT_TRUE(job.IsFinished());

    const std::string bytes = ReadFileBytes(pdf);
    // The ([^s]|$) part keeps "/Type /Pages" out of the count, so only page objects are counted.
    const std::regex page("/Type /Page([^s]|$)");
    EXPECT_EQ(std::distance(std::sregex_iterator(bytes.begin(), bytes.end(), page), std::sregex_iterator()), 2);

    int status = -1;
    const std::string text = CommandOutput("pdftotext -layout '" + pdf + "' - 2>/dev/null", &status);
    ASSERT_EQ(status, 0);
    EXPECT_NE(text.find("Untitled"), std::string::npos) << text;
    EXPECT_NE(text.find("Page 1 of 2"), std::string::npos) << text;
    EXPECT_NE(text.find("Page 2 of 2"), std::string::npos) << text;

    // At 72 dpi one rendered pixel is one PDF point, so an A4 page comes out as 595 x 842 and
    // positions can be given in points.
    CommandOutput("pdftoppm -r 72 -f 1 -l 1 '" + pdf + "' '" + (dir / "page") + "' 2>/dev/null", &status);
    ASSERT_EQ(status, 0);
    std::string ppmPath;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        if (entry.path().extension() == ".ppm")
            ppmPath = entry.path().string();
    const Ppm picture = ReadPpm(ppmPath);
    ASSERT_EQ(picture.width, 595);
    ASSERT_EQ(picture.height, 842);

    // Device pixels at 300 dpi from the 10 mm margin's corner, to points.
    const double margin = 10 / 25.4 * 72;
    // A device pixel at 300 dpi is 72/300 of a point. For example, 96 pixels give 23.04 points,
    // about 51.4 points from the page edge once the margin is added.
    auto toPoints = [&](int device) { return margin + device * 72.0 / 300.0; };
    std::smatch parts;
    const std::regex rect(R"(PreparePrintPages \(0,(\d+),(\d+),(\d+)\))");
    ASSERT_TRUE(std::regex_match(m_log.calls[2], parts, rect)) << m_log.calls[2];
    const int top = std::stoi(parts[1]);
    const int bottom = std::stoi(parts[3]);
    const int middle = picture.width / 2;
    EXPECT_TRUE(picture.IsBlue(middle, static_cast<int>(toPoints(top)) + 2)) << "below the printable top";
    EXPECT_TRUE(picture.IsBlue(middle, static_cast<int>(toPoints(bottom)) - 2))
        << "above the printable bottom: the band below the header's height is the map's";

    // The rules: half a line under the header's text and over the footer's, across the page.
    const int headerLine = top / 2;
    // Three rows around y are checked, so rounding to whole points cannot miss a one-row rule.
    auto darkRow = [&](double y) {
        for (int row = static_cast<int>(y) - 1; row <= static_cast<int>(y) + 1; ++row)
            if (picture.IsDark(middle, row))
                return true;
        return false;
    };
    // With two lines in the header, headerLine is one line. The rule sits at the 12-pixel inset
    // plus one and a half lines, for example 84 when top is 96.
    EXPECT_TRUE(darkRow(toPoints(headerLine * 3 / 2 + 12))) << "the rule under the header";
    // Header and footer are equally high, so the bottom plus the header's height is the full page
    // height.
    const int pageHeight = bottom + top;
    EXPECT_TRUE(darkRow(toPoints(pageHeight - headerLine - 12 - headerLine / 2))) << "the rule over the footer";
    // Both corners lie in the 10 mm margin, where nothing is drawn.
    EXPECT_TRUE(picture.IsWhite(5, 5)) << "the margin";
    EXPECT_TRUE(picture.IsWhite(picture.width - 5, picture.height - 5)) << "the margin";
    // The text lines have no centre field.
    EXPECT_TRUE(picture.IsWhite(middle, static_cast<int>(toPoints(12 + headerLine / 2)))) << "the header's text line";
    EXPECT_TRUE(picture.IsWhite(middle, static_cast<int>(toPoints(pageHeight - headerLine / 2 - 12))))
        << "the footer's text line";
}

// A print preview hands over a printer that is set up already; the pages go onto it as they come.
TEST_F(MapPrintViewTest, APreviewsPrinterTakesThePages)
{
    // A QPrinter at 300 dpi writing a PDF stands in for the printer a preview supplies. Three page
    // objects in the file show that each page reached it.
    TempDir dir;
    const std::string pdf = dir / "preview.pdf";
    MakeMap(3);
    QPrinter printer(QPrinter::HighResolution);
    printer.setResolution(300);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(pdf));
    CMapPrinterTarget target(printer);
    CMapPrintView view;
    ASSERT_EQ(view.PrintMapPages(target, {true, 1, INT32_MAX, false}), MapPrintResult::Printed);
    EXPECT_EQ(view.GetPagesPrinted(), 3);
    const std::string bytes = ReadFileBytes(pdf);
    const std::regex page("/Type /Page([^s]|$)");
    EXPECT_EQ(std::distance(std::sregex_iterator(bytes.begin(), bytes.end(), page), std::sregex_iterator()), 3);
    EXPECT_TRUE(StatusTexts().empty()) << "a preview shows no status text";
}

// The file is opened before BeginPrinting, so a missing folder fails the job after PreparePrinting
// with one message naming the path. The folder is not created, and the run state returns to idle.
TEST_F(MapPrintViewTest, AMissingFolderIsOneWriteErrorAndNothingWritten)
{
    TempDir dir;
    const std::string pdf = dir / "missing/map.pdf";
    RecordingMap& map = MakeMap(1);
    CMapPrintJob job(map.GetPageSetup().GetPrinterSettings(), pdf, "map");
    CMapPrintView view;
    EXPECT_EQ(view.PrintMapPages(job, {}), MapPrintResult::Failed);
    ASSERT_EQ(m_questions.size(), 1u);
    EXPECT_NE(m_questions[0].find(pdf), std::string::npos) << m_questions[0];
    EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
    EXPECT_TRUE(m_log.calls.size() == 1 && m_log.calls[0] == "PreparePrinting") << "nothing begun";
    EXPECT_EQ(m_runState.Get(), kRunIdle);
}

} // namespace
