// window.external on the issue dashboard over the web engine (offscreen): the generated check's
// dashboard (1,000 pages) saved below a "Wendlescope/" folder that the bench's own-page policy
// calls own, with a script added at its end that waits for external.ready, calls ShowHelp, then
// GetRuleHelp 1,000 times one after the other, then Print. Measured: from the main frame's load
// end to ShowHelp's arrival (ready_ms: ready plus one message; negative when the channel was
// ready before the load ended), and from ShowHelp to Print (the 1,000 round trips, the time
// column). Targets: ready within 100 ms; 1,000 calls within 2 s.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>

#include <stdlib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "EngineDashboardBench.h"
#include "platform/Url.h"
#include "platform/browser/ScriptInterface.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kPages = 1000;
constexpr int kCalls = 1000;

const char* const kBenchScript =
    "<script>external.ready.then(async function(){external.ShowHelp();"
    "for(var i=0;i<1000;++i)await external.GetRuleHelp('BenchRuleA');external.Print();});</script>";

// The interface: rule help from the rule set, the two marks from ShowHelp and Print.
class BenchScript : public IScriptInterface {
public:
    std::string Version() override { return "3.0"; }
    std::string SupportInfo() override { return "bench"; }
    void ShowHelp() override { readyAt = Clock::now(); }
    void Print() override
    {
        doneAt = Clock::now();
        done = true;
        if (loop != nullptr)
            loop->quit();
    }
    void PageSetup() override {}
    void NewMap(const std::string&) override {}
    void CheckSite(const std::string&) override {}
    void ViewSource(int32_t, int32_t, int32_t) override {}
    bool RuleOptions(const std::string&) override { return false; }
    bool PageOptions(const std::string&) override { return true; }
    bool GetRuleEnabled(const std::string&) override { return true; }
    std::string GetRuleHelp(const std::string& ruleId) override
    {
        ++helpCalls;
        const CRule* rule = GetRuleSet().FindRule(ruleId);
        return rule ? rule->help : std::string();
    }
    void SetAutoUpdate(int32_t) override {}
    bool NewTask() override { return true; }
    bool EditTask(const std::string&) override { return true; }
    bool TaskOptions(const BrowserRect&, const std::string&) override { return true; }

    Clock::time_point readyAt;
    Clock::time_point doneAt;
    bool done = false;
    int helpCalls = 0;
    QEventLoop* loop = nullptr;
};

// The load end of the main frame.
class BenchEvents : public IBrowserViewEvents {
public:
    bool BeforeNavigate(const std::string&, bool, BrowserNavigationKind) override { return true; }
    void NavigateComplete(const std::string&) override {}
    void DocumentComplete(const std::string&, bool ok) override
    {
        loadedAt = Clock::now();
        loaded = true;
        this->ok = ok;
        if (loop != nullptr)
            loop->quit();
    }
    void StatusText(const std::optional<std::string>&) override {}
    void Progress(int, int) override {}
    void CommandState(bool, bool) override {}
    void DownloadBegin() override {}
    void DownloadComplete() override {}
    void Title(const std::string&) override {}

    Clock::time_point loadedAt;
    bool loaded = false;
    bool ok = false;
    QEventLoop* loop = nullptr;
};

// Runs the event loop until done() or a minute passed.
template <class Done> bool Wait(QEventLoop*& slot, Done done)
{
    if (!done()) {
        QEventLoop loop;
        slot = &loop;
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        loop.exec();
        slot = nullptr;
    }
    return done();
}

class Shown {
public:
    static Shown& Get()
    {
        if (!s_shown)
            s_shown.reset(new Shown);
        return *s_shown;
    }
    // The view goes before the engine.
    static void Release() { s_shown.reset(); }

    std::string dashboard;
    BenchScript script;
    BenchEvents events;
    std::unique_ptr<IBrowserView> view;

    ~Shown()
    {
        if (view) {
            view->SetScriptInterface(nullptr);
            view->SetEvents(nullptr);
        }
        view.reset();
        SetOwnPagePolicy({});
    }

private:
    static inline std::unique_ptr<Shown> s_shown;

    Shown()
    {
        const std::string folder =
            fs::weakly_canonical(generated_check::Bench::Get().Folder()).string() + "/Wendlescope/";
        dashboard = SaveGeneratedDashboard(kPages, folder);
        std::stringstream text;
        text << std::ifstream(dashboard, std::ios::binary).rdbuf();
        std::string html = text.str();
        size_t end = html.rfind("</body>");
        html.insert(end == std::string::npos ? html.size() : end, kBenchScript);
        std::ofstream(dashboard, std::ios::binary | std::ios::trunc) << html;

        SetOwnPagePolicy([folder](std::string_view url) {
            std::optional<std::string> path = FileUrlToPath(url);
            return path && path->rfind(folder, 0) == 0 && path->find("/..") == std::string::npos;
        });
        view = GetBrowserEngine().CreateView();
        if (!view || view->Widget() == nullptr)
            std::abort();
        auto* widget = static_cast<QWidget*>(view->Widget());
        widget->resize(1024, 700);
        widget->show();
        view->SetEvents(&events);
        view->SetScriptInterface(&script);
    }
};

void BM_DashboardBridge(benchmark::State& state)
{
    Shown& shown = Shown::Get();
    double readySum = 0;
    int runs = 0;
    for (auto _ : state) {
        shown.events.loaded = false;
        shown.view->NavigateUrl("about:blank", 0);
        Wait(shown.events.loop, [&] { return shown.events.loaded; });
        shown.events.loaded = false;
        shown.script.done = false;
        shown.script.helpCalls = 0;
        shown.view->NavigateUrl(CreateFileUrl(shown.dashboard), 0);
        if (!Wait(shown.events.loop, [&] { return shown.events.loaded; }) || !shown.events.ok) {
            state.SkipWithError("the dashboard did not load");
            return;
        }
        if (!Wait(shown.script.loop, [&] { return shown.script.done; }) || shown.script.helpCalls != kCalls) {
            state.SkipWithError("the page's calls did not all arrive");
            return;
        }
        readySum += std::chrono::duration<double, std::milli>(shown.script.readyAt - shown.events.loadedAt).count();
        ++runs;
        state.SetIterationTime(std::chrono::duration<double>(shown.script.doneAt - shown.script.readyAt).count());
    }
    state.counters["ready_ms"] = runs > 0 ? readySum / runs : 0;
    state.counters["calls"] = kCalls;
    state.SetLabel("1,000 sequential GetRuleHelp round trips");
}
BENCHMARK(BM_DashboardBridge)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    return RunEngineBenchmarks(argc, argv, [] { Shown::Release(); });
}
