// The web engine's printing of a shown page: the vector route into a job's PDF keeps the text,
// the raster route at the capped resolution keeps the colours, a page range gives its pages, and
// a print never starts on top of another or without the engine's view.
#include <gtest/gtest.h>

#include <QImage>
#include <QPrinter>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/EngineTestSupport.h"
#include "engine/ShownView.h"
#include "engines/browser/BrowserPrint.h"
#include "engines/print/PrintJob.h"
#include "engines/print/PrinterSettings.h"
#include "foundation/Error.h"
#include "support/FakeBrowserView.h"
#include "support/FileBytes.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace {

// Red and blue blocks of 400 x 300 CSS pixels at the page's top left, then a line of text.
constexpr const char* kBlocksPage =
    "<!DOCTYPE html><html><head><style>body{margin:0}div{width:400px;height:300px}</style></head><body>"
    "<div style='background:#ff0000'></div><div style='background:#0000ff'></div>"
    "<p>Quorvale printed text</p></body></html>";

// Three pages, each forced onto its own sheet.
constexpr const char* kThreePages =
    "<!DOCTYPE html><html><body><p style='break-after:page'>First sheet</p>"
    "<p style='break-after:page'>Second sheet</p><p>Third sheet</p></body></html>";

// The printer defaults as the tests pin them: A4 portrait, 10 mm margins, the PDF output.
PrinterSettings PinnedSettings()
{
    // A4 through the PDF output; the sizes are the constants as the print layer defines them.
    PrinterSettings settings = PdfPrinterSettings(kA4Width, kA4Height);
    // Each margin is 1000, the 10 mm that ExpectBlocks reckons as about 28 device pixels at 72
    // dpi.
    settings.marginLeft = settings.marginTop = settings.marginRight = settings.marginBottom = 1000;
    return settings;
}

// Runs the command through the shell and returns its standard output, read in 4096-byte pieces
// until fread gives 0; when popen fails the result is empty, and the exit status is never looked
// at.
std::string Shell(const std::string& command)
{
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            output.append(buffer, n);
        ::pclose(pipe);
    }
    return output;
}

int PdfPages(const std::string& pdf)
{
    // Standard error is dropped, so a missing pdfinfo or an unreadable file just leaves no
    // "Pages:" line.
    const std::string info = Shell("pdfinfo '" + pdf + "' 2>/dev/null");
    const size_t at = info.find("Pages:");
    // atoi starts after the 6 characters of "Pages:" and skips the spaces before the count; -1
    // means no such line was found.
    return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 6);
}

// Page 1 at 72 dpi.
QImage FirstPageAt72Dpi(const std::string& pdf, const TempDir& folder)
{
    // With -singlefile and pages 1 to 1, pdftoppm writes exactly stem + ".png" with no page
    // suffix; if it fails, the QImage is null and ExpectBlocks stops at its first assertion.
    const std::string stem = folder / "page";
    Shell("pdftoppm -r 72 -f 1 -l 1 -singlefile -png '" + pdf + "' '" + stem + "' 2>/dev/null");
    return QImage(QString::fromStdString(stem + ".png"));
}

// Red inside the red block's place, blue inside the blue one's, white in the margin. At 72 dpi a
// CSS pixel is 0.75 device pixels and the 10 mm margin about 28.
void ExpectBlocks(const QImage& page)
{
    ASSERT_FALSE(page.isNull());
    const int margin = 28;
    // Maps CSS coordinates to device pixels past the margin: the red sample (200, 150) lands at
    // (178, 140), and the blue one (200, 450) at (178, 365), the middle of the second block, which
    // spans CSS 300 to 600 down.
    const auto at = [&](double cssX, double cssY) { return page.pixelColor(margin + int(cssX * 0.75), margin + int(cssY * 0.75)); };
    const QColor red = at(200, 150);
    const QColor blue = at(200, 450);
    EXPECT_GT(red.red(), 200);
    EXPECT_LT(red.green(), 60);
    EXPECT_LT(red.blue(), 60);
    EXPECT_LT(blue.red(), 60);
    EXPECT_LT(blue.green(), 60);
    EXPECT_GT(blue.blue(), 200);
    // Pixel (6, 6) lies well inside the 28-pixel margin, so it must be blank paper.
    const QColor corner = page.pixelColor(6, 6);
    EXPECT_GT(corner.red(), 240);
    EXPECT_GT(corner.green(), 240);
    EXPECT_GT(corner.blue(), 240);
}

class BrowserPrint : public testing::Test {
protected:
    void SetUp() override
    {
        // Every PrintJob of a test opens with these pinned defaults; TearDown resets them to
        // nullopt so later tests get the normal defaults.
        SetDefaultPrinterSettings(PinnedSettings());
        view = ShownView();
        ASSERT_NE(view, nullptr);
    }
    void TearDown() override { SetDefaultPrinterSettings(std::nullopt); }

    void Show(const char* html)
    {
        const std::string page = folder.Write("page.htm", html);
        ASSERT_TRUE(view->NavigateUrl("file://" + page, 0));
        ASSERT_TRUE(PumpUntil([this] { return view->GetDocumentComplete() == 1; }, 15000));
        ASSERT_FALSE(view->LoadFailed());
    }

    // Members are destroyed in reverse order, so the view goes before the folder holding the page
    // it shows.
    ScopedEnv tz{"TZ", "UTC"};
    TempDir folder;
    std::unique_ptr<IBrowserView> view;
};

} // namespace

TEST_F(BrowserPrint, TheVectorRouteKeepsTextAndColoursAndReplacesTheFile)
{
    Show(kBlocksPage);
    const std::string out = folder.Write("out.pdf", "the old file");
    PrintJob job;
    job.OpenForEngine(PinnedSettings(), out, "Blocks", {});
    const std::string temporary = job.GetTemporaryPdfPath();
    // The job's temporary PDF sits beside the target, in the same folder.
    EXPECT_EQ(std::filesystem::path(temporary).parent_path(), folder.Path());
    const QPrinter& printer = job.GetPrinter();
    ASSERT_TRUE(PrintBrowserPageToPdf(*view, QString::fromStdString(temporary), printer.pageLayout(),
                                      printer.pageRanges()));
    EXPECT_EQ(ReadFileBytes(out), "the old file") << "the target changes only at the end";
    job.Finish();
    // Finish moves the temporary file onto the target, so the temporary path is gone afterwards.
    EXPECT_FALSE(std::filesystem::exists(temporary));
    EXPECT_EQ(PdfPages(out), 1);
    EXPECT_NE(Shell("pdftotext '" + out + "' -").find("Quorvale printed text"), std::string::npos);
    ExpectBlocks(FirstPageAt72Dpi(out, folder));
}

TEST_F(BrowserPrint, TheRasterRouteAtTheCappedResolutionKeepsTheColours)
{
    Show(kBlocksPage);
    const std::string out = folder / "raster.pdf";
    PrintJob job;
    job.OpenForEngine(PinnedSettings(), out, "Blocks", {});
    // For the engine the job sets the printer's resolution to the raster cap, so the raster route
    // draws at that cap.
    EXPECT_EQ(job.GetPrinter().resolution(), kEngineRasterMaxDpi);
    ASSERT_TRUE(PrintBrowserPage(*view, job.GetPrinter()));
    job.Finish();
    EXPECT_EQ(PdfPages(out), 1);
    ExpectBlocks(FirstPageAt72Dpi(out, folder));
}

TEST_F(BrowserPrint, APageRangeGivesItsPagesOnly)
{
    Show(kThreePages);
    const std::string all = folder / "all.pdf";
    const std::string second = folder / "second.pdf";
    for (const auto& [path, range] : {std::pair{all, EnginePrintRange{}}, std::pair{second, EnginePrintRange{2, 2, 1}}}) {
        PrintJob job;
        job.OpenForEngine(PinnedSettings(), path, "Pages", range);
        const QPrinter& printer = job.GetPrinter();
        ASSERT_TRUE(PrintBrowserPageToPdf(*view, QString::fromStdString(job.GetTemporaryPdfPath()),
                                          printer.pageLayout(), printer.pageRanges()));
        job.Finish();
    }
    EXPECT_EQ(PdfPages(all), 3);
    EXPECT_EQ(PdfPages(second), 1);
    const std::string text = Shell("pdftotext '" + second + "' -");
    EXPECT_NE(text.find("Second sheet"), std::string::npos) << text;
    EXPECT_EQ(text.find("First sheet"), std::string::npos) << text;
}

TEST_F(BrowserPrint, OnePrintAtATimeAndOnlyOnTheEnginesView)
{
    Show(kBlocksPage);
    const std::string first = folder / "first.pdf";
    const std::string second = folder / "second.pdf";
    bool secondRefused = false;
    bool runningInside = false;
    // A zero-delay timer fires only when events are processed, which here is inside the first
    // print's call; so runningInside proves that print was still running, and the second request
    // must be refused.
    QTimer::singleShot(0, [&] {
        runningInside = IsBrowserPrintRunning();
        QPrinter printer;
        secondRefused = !PrintBrowserPageToPdf(*view, QString::fromStdString(second), printer.pageLayout(), {});
    });
    EXPECT_TRUE(PrintBrowserPageToPdf(*view, QString::fromStdString(first), QPrinter().pageLayout(), {}));
    EXPECT_TRUE(runningInside);
    EXPECT_TRUE(secondRefused);
    // Once the first print returns, the running flag is cleared again.
    EXPECT_FALSE(IsBrowserPrintRunning());
    EXPECT_TRUE(std::filesystem::exists(first));
    EXPECT_FALSE(std::filesystem::exists(second));

    // A view without the engine (a widget of another kind, or none) prints nothing.
    browser_test::FakeBrowserView fake;
    QWidget plain;
    // The fake view's widget is first a plain QWidget and then null; neither is the engine's view,
    // so both print routes must refuse and no file is made.
    for (void* widget : {static_cast<void*>(&plain), static_cast<void*>(nullptr)}) {
        fake.widget = widget;
        QPrinter printer;
        printer.setOutputFileName(QString::fromStdString(folder / "fake.pdf"));
        EXPECT_FALSE(PrintBrowserPage(fake, printer));
        EXPECT_FALSE(PrintBrowserPageToPdf(fake, QString::fromStdString(folder / "fake.pdf"), printer.pageLayout(), {}));
    }
    EXPECT_FALSE(std::filesystem::exists(folder / "fake.pdf"));
}

TEST_F(BrowserPrint, AJobForTheEngineDroppedUnfinishedKeepsTheTarget)
{
    const std::string out = folder.Write("kept.pdf", "kept");
    std::string temporary;
    {
        // The job is dropped at the end of this block without Finish, which must delete its
        // temporary file and leave the old target as it was.
        PrintJob job;
        job.OpenForEngine(PinnedSettings(), out, "Dropped", {1, 2, 2});
        temporary = job.GetTemporaryPdfPath();
        EXPECT_EQ(job.GetPrinter().copyCount(), 2);
        EXPECT_EQ(job.GetPrinter().fromPage(), 1);
        EXPECT_EQ(job.GetPrinter().toPage(), 2);
        EXPECT_TRUE(std::filesystem::exists(temporary));
    }
    EXPECT_FALSE(std::filesystem::exists(temporary));
    EXPECT_EQ(ReadFileBytes(out), "kept");
    // The engine wrote nothing whole: Finish fails naming the target, which stays.
    PrintJob job;
    job.OpenForEngine(PinnedSettings(), out, "Empty", {});
    try {
        job.Finish();
        ADD_FAILURE() << "an empty file was committed";
    } catch (CWriteError* error) {
        EXPECT_EQ(error->GetFileName(), out);
        DeleteError(error);
    }
    EXPECT_EQ(ReadFileBytes(out), "kept");
}
