// The tree pane's fill: the 10,000-page generated check (its tree built by Refresh, a dashboard
// current) put into a CMapTreeView as a map change does, under an offscreen QApplication.
// BM_TreeFill: the first fill of an empty pane; BM_TreeRefill: a fill over the items of the last.
// Counters: pages in the check, items made. Target: under 200 ms a fill.
#include <benchmark/benchmark.h>

#include <QApplication>

#include <memory>

#include "GeneratedCheck.h"
#include "OffscreenMain.h"
#include "app/CommandRegistry.h"
#include "app/window/MapTreeView.h"
#include "crawl/Web.h"
#include "maps/MapTree.h"

namespace {

using generated_check::Bench;

CTreePageStruct* PreparedCheck(int pages)
{
    Bench::Get().Use(pages);
    if (GetRootPageNode(GetWeb()) == nullptr || GetRootPageNode(GetWeb())->GetFirstChild() == nullptr)
        GetWeb().GetTreeRoot()->Refresh(0);
    return GetRootPageNode(GetWeb());
}

int CountItems(const CMapTreeView& tree)
{
    int items = 0;
    for (QTreeWidgetItemIterator it(const_cast<CMapTreeView*>(&tree)); *it != nullptr; ++it)
        ++items;
    return items;
}

void BM_TreeFill(benchmark::State& state)
{
    if (PreparedCheck(static_cast<int>(state.range(0))) == nullptr) {
        state.SkipWithError("no map tree");
        return;
    }
    CCommandRegistry registry;
    for (auto _ : state) {
        state.PauseTiming();
        auto tree = std::make_unique<CMapTreeView>(nullptr, registry, nullptr);
        state.ResumeTiming();
        tree->Refill();
        state.PauseTiming();
        state.counters["items"] = CountItems(*tree);
        tree.reset();
        state.ResumeTiming();
    }
    state.counters["pages"] = static_cast<double>(GetWeb().CountPages());
}
BENCHMARK(BM_TreeFill)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_TreeRefill(benchmark::State& state)
{
    if (PreparedCheck(static_cast<int>(state.range(0))) == nullptr) {
        state.SkipWithError("no map tree");
        return;
    }
    CCommandRegistry registry;
    CMapTreeView tree(nullptr, registry, nullptr);
    tree.Refill();
    for (auto _ : state)
        tree.Refill();
    state.counters["items"] = CountItems(tree);
    state.counters["pages"] = static_cast<double>(GetWeb().CountPages());
}
BENCHMARK(BM_TreeRefill)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char** argv)
{
    return RunOffscreenBenchmarks(argc, argv);
}
