// Print jobs into PDF files: pages and paper as the file shows them, the device facts, and a
// target that stays as it was whenever the job does not end whole.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "engines/pictures/Picture.h"
#include "engines/print/PrintJob.h"
#include "foundation/Error.h"
#include "maps/PageSetup.h"
#include "platform/gfx/Canvas.h"
#include "support/FileBytes.h"
#include "support/FileSizeLimit.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;

// A4 paper with 1000 on each margin. The tests read this as 10 mm, because 210 mm less two margins
// gives the 190 mm of printable width they expect, so sizes here are hundredths of a millimetre.
PrinterSettings A4WithMargins()
{
    PrinterSettings settings = PdfPrinterSettings(kA4Width, kA4Height);
    settings.marginLeft = settings.marginTop = settings.marginRight = settings.marginBottom = 1000;
    // This 300 becomes both logical DPIs of the job.
    settings.resolution = 300;
    return settings;
}

// The file named by a CWriteError the action throws; "" when it throws none or another error.
std::string WriteErrorFile(const std::function<void()>& action)
{
    // Errors are thrown as heap pointers and freed with DeleteError once read. An exception of any
    // other type passes through to the test.
    try {
        action();
    } catch (CWriteError* error) {
        std::string name = error->GetFileName();
        DeleteError(error);
        return name;
    } catch (CError* error) {
        DeleteError(error);
        return "(another error)";
    }
    return "";
}

// A picture of a black frame on white with a grey band: something a printer cannot skip.
Picture TestPicture(int width, int height)
{
    // For 120 x 80, the grey band is rows 27 to 52, strictly between 80 / 3 = 26 and 2 * 80 / 3 =
    // 53. The first and last rows and columns form the black frame.
    Picture picture = Picture::Create(width, height, PictureFormat::Rgb32);
    for (int y = 0; y < height; ++y) {
        uint32_t* row = picture.RgbRow(y);
        for (int x = 0; x < width; ++x) {
            const bool frame = x == 0 || y == 0 || x == width - 1 || y == height - 1;
            row[x] = frame ? 0xFF000000u : (y > height / 3 && y < 2 * height / 3 ? 0xFF808080u : kWhitePixel);
        }
    }
    return picture;
}

// The picture on the job's page as a map's page is printed: scaled and placed by the page setup.
void PrintPicture(PrintJob& job, const Picture& picture, int32_t scale, int32_t horizontal, int32_t vertical)
{
    Canvas& canvas = job.GetCanvas();
    CPageSetup setup;
    setup.SetExtent(Rect32{0, 0, picture.Width(), picture.Height()});
    // The job's printable area in device pixels is the rectangle that the page setup scales and
    // aligns the picture into.
    const CanvasRect printable{0, 0, job.HorizontalResolution(), job.VerticalResolution()};
    // Save and Restore bracket the scaling and alignment applied to the canvas, so they do not
    // carry over to what is drawn next.
    canvas.Save();
    setup.ScalePrintPicture(scale, job.LogicalDpiX(), printable, canvas);
    CPageSetup::AlignPrintPicture(*setup.GetExtent(), printable, canvas, horizontal, vertical);
    canvas.DrawPicture({0, 0, picture.Width(), picture.Height()}, picture.View());
    canvas.Restore();
}

// The pages of a PDF as Qt writes it: one "/Type /Page" object each, with its MediaBox.
struct PdfPage {
    long width = 0;
    long height = 0;
};

std::vector<PdfPage> PdfPages(const std::string& pdf)
{
    std::vector<PdfPage> pages;
    // The negative lookahead keeps "/Type /Pages" and longer names from counting as a page. Only a
    // MediaBox that starts at 0 0 is read.
    static const std::regex page(R"(/Type\s*/Page(?![s\w]))");
    static const std::regex box(R"(/MediaBox\s*\[\s*0\s+0\s+([0-9.]+)\s+([0-9.]+)\s*\])");
    for (auto it = std::sregex_iterator(pdf.begin(), pdf.end(), page); it != std::sregex_iterator(); ++it) {
        // The page object's dictionary reaches to its "endobj".
        const size_t start = pdf.rfind(" obj", static_cast<size_t>(it->position()));
        const size_t end = pdf.find("endobj", static_cast<size_t>(it->position()));
        std::smatch size;
        const std::string object = pdf.substr(start, end - start);
        PdfPage found;
        if (std::regex_search(object, size, box)) {
            // Sizes are in points and rounded, so 595.276 for A4 becomes 595.
            found.width = std::lround(std::stod(size[1]));
            found.height = std::lround(std::stod(size[2]));
        }
        pages.push_back(found);
    }
    return pages;
}

} // namespace

TEST(PrintJobTest, TwoPagesOfAPictureOnA4)
{
    TempDir dir;
    const std::string target = dir / "map.pdf";
    const Picture picture = TestPicture(120, 80);
    {
        PrintJob job;
        job.Open(A4WithMargins(), target, "Site\tmap");
        EXPECT_EQ(job.LogicalDpiX(), 300);
        EXPECT_EQ(job.LogicalDpiY(), 300);
        // At 300 dpi, pixels * 25.4 / 300 gives millimetres: 210 - 2 * 10 = 190 wide and 297 - 2 *
        // 10 = 277 high.
        EXPECT_NEAR(job.HorizontalResolution() * 25.4 / 300, 190.0, 0.5);
        EXPECT_NEAR(job.VerticalResolution() * 25.4 / 300, 277.0, 0.5);
        // Page one fits the picture to the page and centres it. Page two prints it at 100%,
        // aligned to the start on both axes.
        PrintPicture(job, picture, CPageSetup::kScaleToFit, CPageSetup::kAlignCentre, CPageSetup::kAlignCentre);
        job.NewPage();
        PrintPicture(job, picture, 100, CPageSetup::kAlignStart, CPageSetup::kAlignStart);
        EXPECT_FALSE(fs::exists(target)) << "the target appears only when the job ends";
        job.Finish();
    }
    const std::string pdf = ReadFileBytes(target);
    ASSERT_TRUE(pdf.starts_with("%PDF-"));
    // "%%EOF" must begin within the last 8 bytes, which leaves room for a line end after it.
    EXPECT_NE(pdf.find("%%EOF", pdf.size() - 8), std::string::npos);
    const std::vector<PdfPage> pages = PdfPages(pdf);
    ASSERT_EQ(pages.size(), 2u);
    for (const PdfPage& page : pages) {
        // 595 x 842 points is A4's 210 x 297 mm at 72 points to the inch.
        EXPECT_EQ(page.width, 595);
        EXPECT_EQ(page.height, 842);
    }
    EXPECT_NE(pdf.find("/Subtype /Image"), std::string::npos) << "the picture reached the file";
    // Only the target is left: the job's own file beside it is gone once Finish returns.
    EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"map.pdf"});
    const int fd = ::open(target.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_TRUE(IsCompletePdfFile(fd));
    ::close(fd);
}

TEST(PrintJobTest, LetterLandscape)
{
    TempDir dir;
    const std::string target = dir / "letter.pdf";
    // 21590 x 27940 is US Letter, 215.9 x 279.4 mm, in the same hundredths of a millimetre.
    PrinterSettings settings = PdfPrinterSettings(21590, 27940);
    settings.orientation = PrinterSettings::Orientation::Landscape;
    PrintJob job;
    job.Open(settings, target, "letter");
    EXPECT_GT(job.HorizontalResolution(), job.VerticalResolution());
    job.Finish();
    const std::vector<PdfPage> pages = PdfPages(ReadFileBytes(target));
    ASSERT_EQ(pages.size(), 1u);
    // Landscape swaps the sides: 279.4 mm is 792 points wide and 215.9 mm is 612 points high.
    EXPECT_EQ(pages[0].width, 792);
    EXPECT_EQ(pages[0].height, 612);
}

TEST(PrintJobTest, AJobDroppedUnfinishedKeepsThePreviousFile)
{
    TempDir dir;
    const std::string target = dir.Write("old", "old contents");
    // A mode other than the default, so the later check can see that the replacement keeps it.
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    {
        PrintJob job;
        job.Open(A4WithMargins(), target, "dropped");
        PrintPicture(job, TestPicture(40, 30), 100, 0, 0);
        job.NewPage();
        EXPECT_EQ(FolderEntries(dir.Path()).size(), 2u) << "the job writes beside the target";
    }
    // Destroying the job without Finish removes its own file and leaves the old contents in place.
    EXPECT_EQ(ReadFileBytes(target), "old contents");
    EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"old"});

    PrintJob job;
    job.Open(A4WithMargins(), target, "whole");
    job.Finish();
    EXPECT_TRUE(ReadFileBytes(target).starts_with("%PDF-"));
    // Still one entry: the finished file took the old file's name instead of sitting beside it.
    EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"old"});
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u) << "the new file keeps the mode of the one it replaces";
    // A finished job is done with.
    EXPECT_EQ(WriteErrorFile([&] { job.NewPage(); }), "(another error)");
}

TEST(PrintJobTest, TargetsThatCannotBeWritten)
{
    TempDir dir;
    fs::create_directory(dir.Path() / "folder");
    fs::create_directory(dir.Path() / "readonly");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    // A path under a missing folder, a folder, and a FIFO must each make Open fail.
    std::vector<std::string> targets = {dir / "missing/map.pdf", dir / "folder", dir / "fifo"};
    // Root writes into any folder.
    if (::geteuid() != 0) {
        ASSERT_EQ(::chmod((dir / "readonly").c_str(), 0555), 0);
        targets.push_back(dir / "readonly/map.pdf");
    }
    for (const std::string& target : targets) {
        PrintJob job;
        // Open must throw a CWriteError that names the target itself.
        EXPECT_EQ(WriteErrorFile([&] { job.Open(A4WithMargins(), target, "job"); }), target);
    }
    // The listing matches what was made before the loop, so no failed job left a file of its own.
    EXPECT_EQ(FolderEntries(dir.Path()), (std::vector<std::string>{"fifo", "folder", "readonly"}));
    EXPECT_TRUE(fs::is_empty(dir.Path() / "folder"));
    EXPECT_TRUE(fs::is_empty(dir.Path() / "readonly"));
}

TEST(PrintJobTest, AFileSizeLimitFailsTheJobAndKeepsThePreviousFile)
{
    TempDir dir;
    const std::string target = dir.Write("old", "old contents");
    // The lambda's result is the status: 0 only for a CWriteError naming the target, 1 if the job
    // finished, 2 for a write error naming another file, 3 for any other error.
    const int status = RunWithFileSizeLimit(4096, [&] {
        try {
            PrintJob job;
            job.Open(A4WithMargins(), target, "too large");
            const Picture picture = TestPicture(300, 200);
            // Twenty pages of a 300 x 200 picture at scales 100 to 119.
            for (int page = 0; page < 20; ++page) {
                if (page > 0)
                    job.NewPage();
                PrintPicture(job, picture, 100 + page, 1, 1);
            }
            job.Finish();
        } catch (CWriteError* error) {
            const int named = error->GetFileName() == target ? 0 : 2;
            DeleteError(error);
            return named;
        } catch (CError* error) {
            DeleteError(error);
            return 3;
        }
        return 1;
    });
    EXPECT_EQ(status, 0);
    // The failed job leaves the old contents and no file of its own.
    EXPECT_EQ(ReadFileBytes(target), "old contents");
    EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"old"});
}

TEST(PrintJobTest, APrinterThatIsNotListed)
{
    PrinterSettings settings = A4WithMargins();
    settings.printerName = "Quorvale test printer that is not there";
    PrintJob job;
    // With no path, the job goes to the named printer, and the write error names the printer
    // instead of a file.
    EXPECT_EQ(WriteErrorFile([&] { job.Open(settings, "", "job"); }), settings.printerName);
    // Without a printer and without a file the job has nowhere to go.
    PrintJob nowhere;
    EXPECT_EQ(WriteErrorFile([&] { nowhere.Open(A4WithMargins(), "", "job"); }), "(another error)");
}

TEST(PrintJobTest, OnlyAWholePdfIsComplete)
{
    TempDir dir;
    const std::string whole = dir / "whole.pdf";
    {
        PrintJob job;
        job.Open(A4WithMargins(), whole, "whole");
        job.Finish();
    }
    const std::string pdf = ReadFileBytes(whole);
    // startxref is searched for from the end, because the last one in a PDF is the one a reader
    // follows.
    const size_t startxref = pdf.rfind("startxref");
    ASSERT_NE(startxref, std::string::npos);
    // Starting at startxref - 1 skips the "xref" inside "startxref" itself and finds the keyword
    // of the cross-reference table.
    const size_t xref = pdf.rfind("xref", startxref - 1);
    std::string moved = pdf;
    // Renaming the keyword leaves the offset after startxref pointing at no table.
    moved.replace(xref, 4, "xrfe");
    std::string blank = pdf;
    // "startxref" is 9 characters followed by its line end, so the search from startxref + 10
    // finds the end of the offset's line, and the space goes right after the number.
    blank.insert(pdf.find('\n', startxref + 10), " ");
    // Besides the two whole variants, every case is a cut file, an empty one, a "%PS-" head in
    // place of "%PDF", or bytes after the end, and each must be judged incomplete.
    const struct {
        const char* name;
        std::string bytes;
        bool complete;
    } cases[] = {
        {"whole", pdf, true},
        {"a blank after the number", blank, true},
        {"cut before %%EOF", pdf.substr(0, pdf.size() - 7), false},
        {"cut in half", pdf.substr(0, pdf.size() / 2), false},
        {"cut to its head", pdf.substr(0, 5), false},
        {"empty", "", false},
        {"no table where startxref points", moved, false},
        {"not a PDF", "%PS-" + pdf.substr(4), false},
        {"trailing garbage", pdf + "garbage", false},
    };
    // Each case overwrites the same case.pdf and is checked through a fresh descriptor.
    for (const auto& c : cases) {
        const std::string path = dir.Write("case.pdf", c.bytes);
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(IsCompletePdfFile(fd), c.complete) << c.name;
        ::close(fd);
    }
}
