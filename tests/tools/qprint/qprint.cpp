// qprint: a developer command that prints a picture into a PDF file through a map's page setup,
// as the print view prints a picture map, prints a saved check's current map through the print
// view, or shows the printer settings a new page setup gets.
//
//   qprint --defaults
//   qprint [--paper A4|Letter|WxHmm] [--landscape] [--margins MM] [--resolution DPI] [--scale N]
//          [--align H,V] [--pages N] PICTURE OUT.pdf
//   qprint --map DOC.qchk OUT.pdf [--from N] [--to M] [--preview]
//
// With --map the application starts as the program does, headless and asking nothing (the
// install tree is $QUORVALE_HOME, else the build tree's), opens the check and prints its current
// map's pages with the page setup's printer settings, header and footer into OUT.pdf, from page
// N to page M (all pages unless given; --preview prints as a print preview draws). Exit status:
// 0 when printed, 3 when the document does not open or must be saved again before printing
// (nothing written), 1 when the file cannot be written or no page is left to print, 2 for a
// wrong command line. When printed it writes the number of pages ("pages: N").
//
// The picture goes on each of N pages (1 unless given) with the page setup's scale (-1 fits it
// to the page, the default) and alignments (0 start, 1 centre, 2 end; centred unless given).
// It prints the device facts and the effective scale. Exit status: 0 when printed, 1 when the
// picture cannot be read or the file cannot be written, 2 for a wrong command line.
#include <QApplication>
#include <QGuiApplication>

#include <stdlib.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/KelvorApp.h"
#include "app/MapDoc.h"
#include "app/MapPrintJob.h"
#include "app/MapPrintView.h"
#include "foundation/Error.h"
#include "maps/SiteMap.h"
#include "platform/XmlLayer.h"
#include "platform/browser/BrowserEngine.h"
#include "engines/browser/WebEngineBrowser.h"
#include "maps/PageSetup.h"
#include "engines/pictures/PictureLoad.h"
#include "platform/browser/BrowserEnvironment.h"
#include "platform/gfx/Canvas.h"
#include "engines/print/PrintJob.h"
#include "engines/print/QtPrinter.h"

namespace {

constexpr int kExitPrinted = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
constexpr int kExitNotOpened = 3;

int Usage()
{
    std::fprintf(stderr, "usage: qprint --defaults\n"
                         "       qprint [--paper A4|Letter|WxHmm] [--landscape] [--margins MM] [--resolution DPI]\n"
                         "              [--scale N] [--align H,V] [--pages N] PICTURE OUT.pdf\n"
                         "       qprint --map DOC.qchk OUT.pdf [--from N] [--to M] [--preview]\n");
    return kExitUsage;
}

bool ParseInt(const char* text, long low, long high, int& value)
{
    char* end = nullptr;
    errno = 0;
    const long parsed = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || errno != 0 || parsed < low || parsed > high)
        return false;
    value = static_cast<int>(parsed);
    return true;
}

// Millimetres with up to two decimals, as hundredths.
bool ParseMillimetres(const char* text, int32_t& hundredths)
{
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    if (end == text || *end != '\0' || !(value >= 0) || value > 2000)
        return false;
    hundredths = static_cast<int32_t>(value * 100 + 0.5);
    return true;
}

bool ParsePaper(const std::string& text, PrinterSettings& settings)
{
    if (text == "A4") {
        settings.paperWidth = kA4Width;
        settings.paperHeight = kA4Height;
        return true;
    }
    if (text == "Letter") {
        settings.paperWidth = 21590;
        settings.paperHeight = 27940;
        return true;
    }
    int width = 0;
    int height = 0;
    char x = 0;
    char m1 = 0;
    char m2 = 0;
    char rest = 0;
    if (std::sscanf(text.c_str(), "%d%c%d%c%c%c", &width, &x, &height, &m1, &m2, &rest) != 5 || x != 'x' ||
        m1 != 'm' || m2 != 'm' || width <= 0 || height <= 0 || width > 2000 || height > 2000)
        return false;
    settings.paperWidth = width * 100;
    settings.paperHeight = height * 100;
    return true;
}

const char* DuplexName(PrinterSettings::Duplex duplex)
{
    switch (duplex) {
    case PrinterSettings::Duplex::LongEdge:
        return "long edge";
    case PrinterSettings::Duplex::ShortEdge:
        return "short edge";
    default:
        return "none";
    }
}

void ShowSettings(const PrinterSettings& settings)
{
    std::printf("printer: %s\n", settings.printerName.empty() ? "(PDF output)" : settings.printerName.c_str());
    std::printf("driver: %s\nport: %s\n", settings.driver.c_str(), settings.port.c_str());
    std::printf("paper: %.2f x %.2f mm, %s\n", settings.paperWidth / 100.0, settings.paperHeight / 100.0,
                settings.orientation == PrinterSettings::Orientation::Landscape ? "landscape" : "portrait");
    std::printf("margins: %.2f %.2f %.2f %.2f mm\n", settings.marginLeft / 100.0, settings.marginTop / 100.0,
                settings.marginRight / 100.0, settings.marginBottom / 100.0);
    std::printf("resolution: %d\ncolour: %s\ncopies: %u\nduplex: %s\n", settings.resolution,
                settings.colour == PrinterSettings::ColourMode::Monochrome ? "monochrome" : "colour",
                static_cast<unsigned>(settings.copies), DuplexName(settings.duplex));
}

// Opens the check and prints its current map, after a successful start-up.
int PrintCheck(CKelvorApp& app, const std::string& document, const std::string& output, const MapPrintRequest& request)
{
    try {
        if (app.OpenDocumentFile(document) == nullptr) {
            std::fprintf(stderr, "qprint: %s is not a site-check document\n", document.c_str());
            return kExitNotOpened;
        }
    } catch (CError* e) {
        CErrorHolder held(e);
        held->ReportError(0x10, {document});
        return kExitNotOpened;
    }
    CSiteMap* map = CMapPrintView::GetPrintMap();
    if (map == nullptr) {
        std::fprintf(stderr, "qprint: %s has no map\n", document.c_str());
        return kExitNotOpened;
    }
    CMapPrintJob job(map->GetPageSetup().GetPrinterSettings(), output, CMapPrintView::GetPrintDocument().title);
    CMapPrintView view;
    switch (view.PrintMapPages(job, request)) {
    case MapPrintResult::Printed:
        std::printf("pages: %d\n", view.GetPagesPrinted());
        return kExitPrinted;
    case MapPrintResult::NotStarted:
        return kExitNotOpened;
    case MapPrintResult::Cancelled:
        std::fprintf(stderr, "qprint: no page to print\n");
        return kExitFailure;
    case MapPrintResult::Failed:
        break;
    }
    return kExitFailure;
}

// qprint --map ...
int PrintMap(int argc, char** argv)
{
    std::string document;
    std::string output;
    MapPrintRequest request;
    for (int i = 2; i < argc; ++i) {
        const std::string option = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (option == "--from" && value != nullptr) {
            if (!ParseInt(value, 1, INT32_MAX, request.fromPage))
                return Usage();
            ++i;
        } else if (option == "--to" && value != nullptr) {
            if (!ParseInt(value, 1, INT32_MAX, request.toPage))
                return Usage();
            ++i;
        } else if (option == "--preview") {
            request.preview = true;
        } else if (option.size() > 1 && option[0] == '-') {
            return Usage();
        } else if (document.empty()) {
            document = option;
        } else if (output.empty()) {
            output = option;
        } else {
            return Usage();
        }
    }
    if (document.empty() || output.empty() || request.fromPage > request.toPage)
        return Usage();

    ::setenv("QUORVALE_HOME", QV_BUILD_INSTALL_FOLDER, 0);
    InitXmlLayer();
    PrepareBrowserEnvironment();
    int status = kExitFailure;
    {
        int qtArgc = 1;
        char* qtArgv[] = {argv[0], nullptr};
        QApplication application(qtArgc, qtArgv);
        // Every message goes to stderr, and a question gets no Yes.
        SetAutomaticRun(true);
        SetDefaultPrinterSettings(QueryDefaultPrinterSettings());
        CKelvorApp app(qtArgc, qtArgv, AppEngineServices{InstallWebEngineBrowser, ShutdownBrowserEngine, GetWebEngineVersion});
        if (app.InitInstance())
            status = PrintCheck(app, document, output, request);
        app.ExitInstance();
    }
    TermXmlLayer();
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--map") == 0)
        return PrintMap(argc, argv);

    bool defaults = false;
    PrinterSettings settings = PdfPrinterSettings(kA4Width, kA4Height);
    CPageSetup setup;
    int pages = 1;
    std::string picturePath;
    std::string output;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (option == "--defaults") {
            defaults = true;
        } else if (option == "--landscape") {
            settings.orientation = PrinterSettings::Orientation::Landscape;
        } else if (option == "--paper" && value != nullptr) {
            if (!ParsePaper(value, settings))
                return Usage();
            ++i;
        } else if (option == "--margins" && value != nullptr) {
            int32_t margin = 0;
            if (!ParseMillimetres(value, margin))
                return Usage();
            settings.marginLeft = settings.marginTop = settings.marginRight = settings.marginBottom = margin;
            ++i;
        } else if (option == "--resolution" && value != nullptr) {
            if (!ParseInt(value, 0, 4800, settings.resolution))
                return Usage();
            ++i;
        } else if (option == "--scale" && value != nullptr) {
            if (!ParseInt(value, INT32_MIN, INT32_MAX, setup.scale))
                return Usage();
            ++i;
        } else if (option == "--align" && value != nullptr) {
            int horizontal = 0;
            int vertical = 0;
            char comma = 0;
            char rest = 0;
            if (std::sscanf(value, "%d%c%d%c", &horizontal, &comma, &vertical, &rest) != 3 || comma != ',')
                return Usage();
            setup.horizontalAlignment = horizontal;
            setup.verticalAlignment = vertical;
            ++i;
        } else if (option == "--pages" && value != nullptr) {
            if (!ParseInt(value, 1, 1000, pages))
                return Usage();
            ++i;
        } else if (option.size() > 1 && option[0] == '-') {
            return Usage();
        } else if (picturePath.empty()) {
            picturePath = option;
        } else if (output.empty()) {
            output = option;
        } else {
            return Usage();
        }
    }
    if (defaults != (picturePath.empty() && output.empty()) || (!defaults && output.empty()))
        return Usage();
    if (!IsPrintableSettings(settings)) {
        std::fprintf(stderr, "qprint: the margins leave no printable page\n");
        return kExitUsage;
    }

    PrepareBrowserEnvironment();
    QGuiApplication application(argc, argv);
    if (defaults) {
        ShowSettings(QueryDefaultPrinterSettings());
        return kExitPrinted;
    }
    try {
        const Picture picture = LoadPictureRgb(picturePath);
        setup.SetPrinterSettings(settings);
        setup.SetExtent(Rect32{0, 0, picture.Width(), picture.Height()});
        PrintJob job;
        job.Open(setup.GetPrinterSettings(), output, picturePath);
        std::printf("device: %d x %d pixels, %d x %d dpi\n", job.HorizontalResolution(), job.VerticalResolution(),
                    job.LogicalDpiX(), job.LogicalDpiY());
        const CanvasRect printable{0, 0, job.HorizontalResolution(), job.VerticalResolution()};
        int32_t scale = 0;
        for (int page = 1; page <= pages; ++page) {
            if (page > 1)
                job.NewPage();
            Canvas& canvas = job.GetCanvas();
            canvas.Save();
            scale = setup.ScalePrintPicture(setup.scale, job.LogicalDpiX(), printable, canvas);
            CPageSetup::AlignPrintPicture(*setup.GetExtent(), printable, canvas, setup.horizontalAlignment,
                                          setup.verticalAlignment);
            canvas.DrawPicture({0, 0, picture.Width(), picture.Height()}, picture.View());
            canvas.Restore();
        }
        job.Finish();
        std::printf("scale: %d%%\npages: %d\n", scale, pages);
    } catch (CError* e) {
        CErrorHolder held(e);
        std::fprintf(stderr, "qprint: %s\n", held->FormatReportText().c_str());
        return kExitFailure;
    }
    return kExitPrinted;
}
