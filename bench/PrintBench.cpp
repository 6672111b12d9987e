// Printing a shown page through the web engine, offscreen: a five-page fixture page (blocks of
// colour and paragraphs of text on each page) printed into a PDF file
//   BM_RasterRoute300: onto a PDF printer at the engine cap of 300 dpi (each page one picture),
//   BM_VectorPdf: through the engine's own PDF writer (text kept as text).
// Reported: the time per print and the growth of the program's peak resident size over its size
// before the first print (peak_growth_MB). Target: under 300 MB for the raster route.
//   bench_PrintBench [benchmark options]
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPrinter>
#include <QString>

#include <memory>
#include <string>

#include "PeakRss.h"
#include "TempDir.h"
#include "engine/EngineTestSupport.h"
#include "engine/ShownView.h"
#include "engines/browser/BrowserPrint.h"
#include "engines/browser/WebEngineBrowser.h"
#include "engines/print/PrintJob.h"
#include "engines/print/PrinterSettings.h"
#include "platform/browser/BrowserEngine.h"
#include "platform/browser/BrowserEnvironment.h"

namespace {

constexpr int kPages = 5;

std::string FivePages()
{
    std::string html = "<!DOCTYPE html><html><body style='margin:0'>";
    const char* colours[] = {"#c03030", "#3060c0", "#30a050", "#c0a030", "#8040a0"};
    for (int page = 0; page < kPages; ++page) {
        html += "<div style='break-after:page'><div style='width:600px;height:400px;background:";
        html += colours[page];
        html += "'></div>";
        for (int line = 0; line < 12; ++line)
            html += "<p>Page " + std::to_string(page + 1) + ", line " + std::to_string(line + 1) +
                    ": the quick brown fox jumps over the lazy dog.</p>";
        html += "</div>";
    }
    return html + "</body></html>";
}

PrinterSettings A4()
{
    PrinterSettings settings = PdfPrinterSettings(kA4Width, kA4Height);
    settings.marginLeft = settings.marginTop = settings.marginRight = settings.marginBottom = 1000;
    return settings;
}

struct Shown {
    TempDir folder;
    std::unique_ptr<IBrowserView> view;
    bool ready = false;

    Shown()
    {
        if (GetBrowserEngine().IsNull())
            return;
        view = ShownView();
        const std::string page = folder.Write("pages.htm", FivePages());
        ready = view->NavigateUrl("file://" + page, 0) &&
                PumpUntil([this] { return view->GetDocumentComplete() == 1; }, 20000) && !view->LoadFailed();
    }
};

void RunRoute(benchmark::State& state, bool raster)
{
    Shown shown;
    if (!shown.ready) {
        state.SkipWithError("the page did not load");
        return;
    }
    const std::string out = shown.folder / "out.pdf";
    ResetPeakRss();
    const double before = StatusMegabytes("VmRSS:");
    for (auto _ : state) {
        PrintJob job;
        job.OpenForEngine(A4(), out, "Bench", {});
        bool printed = false;
        if (raster) {
            printed = PrintBrowserPage(*shown.view, job.GetPrinter());
        } else {
            const QPrinter& printer = job.GetPrinter();
            printed = PrintBrowserPageToPdf(*shown.view, QString::fromStdString(job.GetTemporaryPdfPath()),
                                            printer.pageLayout(), printer.pageRanges());
        }
        if (!printed) {
            state.SkipWithError("the engine did not print");
            return;
        }
        job.Finish();
    }
    state.counters["peak_growth_MB"] = StatusMegabytes("VmHWM:") - before;
    state.counters["pages"] = kPages;
}

void BM_RasterRoute300(benchmark::State& state)
{
    RunRoute(state, true);
}

void BM_VectorPdf(benchmark::State& state)
{
    RunRoute(state, false);
}

BENCHMARK(BM_RasterRoute300)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_VectorPdf)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    PrepareBrowserEnvironment();
    QApplication application(argc, argv);
    ::benchmark::Initialize(&argc, argv);
    InstallWebEngineBrowser();
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    ShutdownBrowserEngine();
    return 0;
}
