// The rule options dialog over the web engine, offscreen, with the shipped rule base of the build
// tree: the time from making the dialog and calling DoModal (its form view, the settings
// document, the template's transform, the page's load) to its page loaded and our binding on its
// buttons. The engine is warm: one dialog was shown and closed before the first measured one.
// Target: under 1.5 s.
//
//   build/bench/bench_RulesDialogBench
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <stdlib.h>

#include <cstdio>
#include <optional>
#include <string>

#include "app/window/RulesDialog.h"
#include "checking/RuleSet.h"
#include "engines/browser/WebEngineBrowser.h"
#include "foundation/Prefs.h"
#include "foundation/RunState.h"
#include "platform/XmlLayer.h"
#include "platform/browser/BrowserEngine.h"
#include "platform/browser/BrowserEnvironment.h"
#include "support/ThrowAwaySettings.h"

namespace {

constexpr int kLimitMs = 60000;
constexpr int kScriptMs = 10000;

// Milliseconds from the dialog's making to its page loaded and bound; none when it did not load.
std::optional<double> ShowOnce()
{
    QElapsedTimer clock;
    clock.start();
    CRulesDialog dialog;
    std::optional<double> elapsed;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        IHtmlFormView* view = dialog.FormView();
        if (view != nullptr && view->IsLoaded() &&
            view->RunScriptSync("document.documentElement.getAttribute('data-bound') === 'true'", kScriptMs) ==
                "true") {
            elapsed = static_cast<double>(clock.nsecsElapsed()) / 1e6;
            dialog.reject();
        } else if (clock.elapsed() > kLimitMs || (view != nullptr && view->LoadFailed())) {
            dialog.reject();
        }
    });
    poll.start(1);
    dialog.DoModal();
    return elapsed;
}

void BM_RulesDialogPageLoaded(benchmark::State& state)
{
    static const bool warm = ShowOnce().has_value();
    if (!warm) {
        state.SkipWithError("the dialog's page did not load");
        return;
    }
    for (auto _ : state) {
        std::optional<double> ms = ShowOnce();
        if (!ms) {
            state.SkipWithError("the dialog's page did not load");
            return;
        }
        state.SetIterationTime(*ms / 1000.0);
    }
    state.counters["rules"] = static_cast<double>(GetRuleSet().GetRuleCount());
}
BENCHMARK(BM_RulesDialogPageLoaded)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

} // namespace

int main(int argc, char** argv)
{
    ThrowAwaySettings settings("bench-rules-dialog");
    ::setenv("QUORVALE_HOME", QV_BUILD_INSTALL_FOLDER, 0);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    InitXmlLayer();
    PrepareBrowserEnvironment();
    {
        QApplication application(argc, argv);
        ::benchmark::Initialize(&argc, argv);
        InstallWebEngineBrowser();
        SetRunState(kRunIdle);
        CreateGlobalPrefs();
        GetGlobalPrefs().saveAtEnd = false;
        GetRuleSet().Init();
        ::benchmark::RunSpecifiedBenchmarks();
        ::benchmark::Shutdown();
        GetRuleSet().Clear();
        DestroyGlobalPrefs();
        ShutdownBrowserEngine();
    }
    TermXmlLayer();
    return 0;
}
