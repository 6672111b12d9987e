// The start of the program with its main window, offscreen, as main does it: the window layer, the
// application object's start-up (settings in a throw-away folder, the build tree's install
// folder, the rule base), the frame.
//
// BM_FirstPaintNullEngine: from the start of InitInstance to the main window's first paint, with
// the null engine (QUORVALE_BROWSER=none). Target: 300 ms.
// BM_WelcomePageWebEngine: from the start of InitInstance to the completion of the welcome page in
// the web pane, with the web engine. Target: 2 s. The first start of the process (the engine's
// processes starting cold) is reported as the counter first_ms; later iterations reuse them.
//
// Every iteration starts and ends a whole application object; the times are taken by hand
// (manual time), the end is not measured.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QMainWindow>
#include <QTimer>

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "app/KelvorApp.h"
#include "app/window/WindowLayer.h"
#include "engines/browser/WebEngineBrowser.h"
#include "foundation/SettingsConnection.h"
#include "platform/XmlLayer.h"
#include "platform/browser/BrowserEngine.h"
#include "platform/browser/BrowserEnvironment.h"
#include "support/ThrowAwaySettings.h"
#include "support/engine/EngineTestSupport.h"

namespace {

constexpr int kWaitLimitMs = 20000;

// Notes the first paint of any widget of a main window.
class FirstPaint final : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !painted) {
            auto* widget = qobject_cast<QWidget*>(watched);
            if (widget != nullptr && qobject_cast<QMainWindow*>(widget->window()) != nullptr)
                painted = true;
        }
        return false;
    }
    bool painted = false;
};



// One start: milliseconds from InitInstance to the moment done() held; negative on failure.
double StartOnce(const std::function<bool()>& done)
{
    // A fresh settings file for each start: the first run, which shows the welcome page.
    ThrowAwaySettings settings("windowbench");
    char name[] = "quorvale";
    char* argv[] = {name, nullptr};
    FirstPaint paint;
    qApp->installEventFilter(&paint);
    double ms = -1;
    {
        CKelvorApp app(1, argv, AppEngineServices{InstallWebEngineBrowser, ShutdownBrowserEngine, GetWebEngineVersion});
        QElapsedTimer clock;
        clock.start();
        if (app.InitInstance() && app.GetMainWindow() != nullptr &&
            PumpUntil([&] { return paint.painted && done(); }, kWaitLimitMs))
            ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        app.DestroyMainWindow();
        app.ExitInstance();
    }
    qApp->removeEventFilter(&paint);
    return ms;
}

void BM_FirstPaintNullEngine(benchmark::State& state)
{
    ::setenv("QUORVALE_BROWSER", "none", 1);
    for (auto _ : state) {
        double ms = StartOnce([] { return true; });
        if (ms < 0) {
            state.SkipWithError("the window did not paint");
            break;
        }
        state.SetIterationTime(ms / 1000);
    }
    ::unsetenv("QUORVALE_BROWSER");
}
BENCHMARK(BM_FirstPaintNullEngine)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_WelcomePageWebEngine(benchmark::State& state)
{
    ::unsetenv("QUORVALE_BROWSER");
    bool first = true;
    for (auto _ : state) {
        double ms = StartOnce([] {
            IBrowserView* view = GetVisibleView();
            return view != nullptr && !view->CurrentUrl().empty() && view->GetDocumentComplete() == 1 &&
                   !view->IsBusy();
        });
        if (ms < 0) {
            state.SkipWithError("the welcome page did not load");
            break;
        }
        if (first)
            state.counters["first_ms"] = ms;
        first = false;
        state.SetIterationTime(ms / 1000);
    }
}
BENCHMARK(BM_WelcomePageWebEngine)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char** argv)
{
    ::setenv("QUORVALE_HOME", QV_BUILD_INSTALL_FOLDER, 0);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    InitXmlLayer();
    PrepareBrowserEnvironment();
    {
        QApplication application(argc, argv);
        QApplication::setQuitOnLastWindowClosed(false);
        InstallMainWindowLayer();
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        RemoveMainWindowLayer();
    }
    TermXmlLayer();
    return 0;
}
