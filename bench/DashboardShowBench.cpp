// Showing a saved dashboard in the web view: the 10,000-page generated check, its dashboard map
// saved with its report pages (Save(page, 0x3)) into a folder of its own, then the time from
// NavigateUtf8 of its "map.htm" to DocumentComplete in a CWebBrowserAdaptor over the web engine
// (offscreen), and the same for its largest category page. Each run starts from a blank page. The
// CPU column is this process's (the engine's browser side); the page is laid out and painted in the
// engine's renderer process, whose time `/usr/bin/time` adds at the end.
// Target: the summary page under 1 s.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "EngineDashboardBench.h"
#include "app/window/WebBrowserAdaptor.h"
#include "platform/Url.h"

namespace fs = std::filesystem;

namespace {

constexpr int kPages = 10000;

// The window around the web view: nothing to show here.
class BenchHost : public IWebViewHost {
public:
    void SetAddressText(const std::string&) override {}
    void SetWindowTitleText(const std::string&) override {}
    void ShowStatusText(const std::string&) override {}
    bool HasMainFrame() const override { return false; }
    void SetWatchedView(bool) override {}
    bool IsRefreshPending() const override { return false; }
    void RegenerateMap() override {}
};

// The adaptor, telling when a document completed.
class TimedBrowser : public CWebBrowserAdaptor {
public:
    using CWebBrowserAdaptor::CWebBrowserAdaptor;
    void DocumentComplete(const std::string& url, bool ok) override
    {
        CWebBrowserAdaptor::DocumentComplete(url, ok);
        completed = true;
        this->ok = ok;
        if (loop != nullptr)
            loop->quit();
    }
    bool completed = false;
    bool ok = false;
    QEventLoop* loop = nullptr;
};

// Dispatches events, sleeping between them, until the browser's document completed (at most
// five minutes: a large page loads slowly on a busy machine).
bool WaitComplete(TimedBrowser& browser)
{
    if (!browser.completed) {
        QEventLoop loop;
        browser.loop = &loop;
        QTimer::singleShot(300000, &loop, &QEventLoop::quit);
        loop.exec();
        browser.loop = nullptr;
    }
    return browser.completed && browser.ok;
}

// The saved dashboard and the browser that shows it, made once.
class Shown {
public:
    static Shown& Get()
    {
        if (!s_shown)
            s_shown.reset(new Shown);
        return *s_shown;
    }
    // The browser's view goes before the engine.
    static void Release() { s_shown.reset(); }
    std::string summary;
    std::string largestCategory;
    uintmax_t largestBytes = 0;
    uintmax_t summaryBytes = 0;
    BenchHost host;
    TimedBrowser browser{host};

private:
    static inline std::unique_ptr<Shown> s_shown;

    Shown()
    {
        const std::string folder = generated_check::Bench::Get().Folder() + "/shown/";
        summary = SaveGeneratedDashboard(kPages, folder);
        summaryBytes = fs::file_size(summary);
        for (const auto& entry : fs::directory_iterator(folder)) {
            if (entry.is_regular_file() && entry.path().extension() == ".htm" && entry.path() != summary &&
                entry.file_size() > largestBytes) {
                largestBytes = entry.file_size();
                largestCategory = entry.path().string();
            }
        }
        if (!browser.Create(nullptr) || browser.Widget() == nullptr)
            std::abort();
        browser.Widget()->resize(1024, 700);
        browser.Widget()->show();
    }
};

void ShowPage(benchmark::State& state, bool summaryPage)
{
    Shown& shown = Shown::Get();
    const std::string& page = summaryPage ? shown.summary : shown.largestCategory;
    if (page.empty()) {
        state.SkipWithError("no such page was saved");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        shown.browser.completed = false;
        shown.browser.NavigateUtf8("about:blank");
        WaitComplete(shown.browser);
        shown.browser.completed = false;
        state.ResumeTiming();
        shown.browser.NavigateUtf8(CreateFileUrl(page));
        if (!WaitComplete(shown.browser)) {
            state.SkipWithError(shown.browser.completed ? "the page's load failed" : "the page did not load in time");
            return;
        }
    }
    state.counters["page_KB"] = static_cast<double>(summaryPage ? shown.summaryBytes : shown.largestBytes) / 1024.0;
    state.SetLabel(fs::path(page).filename().string());
}

void BM_ShowDashboardSummary(benchmark::State& state)
{
    ShowPage(state, true);
}
BENCHMARK(BM_ShowDashboardSummary)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime()->Iterations(5);

void BM_ShowLargestCategoryPage(benchmark::State& state)
{
    ShowPage(state, false);
}
BENCHMARK(BM_ShowLargestCategoryPage)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime()->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    return RunEngineBenchmarks(argc, argv, [] { Shown::Release(); });
}
