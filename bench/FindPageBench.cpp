// Find Page over the tree pane: the 10,000-page generated check put into a CMapTreeView, then
// Find Page's Next through the dialog for a text only the pane's last item holds, so that every
// item is looked at. Under an offscreen QApplication, without a web view (the found page is
// selected and scrolled to, not loaded).
// BM_FindPageNext: one Next from the top. Counters: items in the pane, found (1 when the last
// item was selected). Target: under 50 ms a find.
#include <benchmark/benchmark.h>

#include <QLabel>
#include <QLineEdit>

#include <string>

#include "GeneratedCheck.h"
#include "OffscreenBenchMain.h"
#include "app/CommandRegistry.h"
#include "app/window/FindPageDialog.h"
#include "app/window/MapTreeView.h"
#include "crawl/Page.h"
#include "crawl/Web.h"
#include "maps/MapTree.h"

namespace {

using generated_check::Bench;

void BM_FindPageNext(benchmark::State& state)
{
    Bench::Get().Use(static_cast<int>(state.range(0)));
    if (GetRootPageNode(GetWeb()) == nullptr || GetRootPageNode(GetWeb())->GetFirstChild() == nullptr)
        GetWeb().GetTreeRoot()->Refresh(0);
    CCommandRegistry registry;
    CMapTreeView tree(nullptr, registry, nullptr);
    tree.Refill();
    int items = 0;
    QTreeWidgetItem* last = nullptr;
    for (QTreeWidgetItemIterator it(&tree); *it != nullptr; ++it, ++items)
        last = *it;
    if (last == nullptr || tree.RootItem() == nullptr) {
        state.SkipWithError("an empty pane");
        return;
    }
    CPage* lastPage = CMapTreeView::PageOf(last);
    if (lastPage == nullptr) {
        state.SkipWithError("the last item is not a page");
        return;
    }
    // The last page's address: no other address or title holds it.
    const std::string text = lastPage->GetUrl().str();

    CFindPageDialog dialog(TreePaneFinder(tree));
    dialog.findChild<QLineEdit*>(QStringLiteral("ctl10000"))->setText(QString::fromStdString(text));
    const auto* address = dialog.findChild<QLabel*>(QStringLiteral("ctl10229"));
    bool found = true;
    for (auto _ : state) {
        state.PauseTiming();
        tree.clearSelection();
        tree.setCurrentItem(tree.RootItem());
        state.ResumeTiming();
        dialog.Find(false);
        state.PauseTiming();
        found = found && tree.currentItem() == last && address->text().toStdString() == text;
        state.ResumeTiming();
    }
    state.counters["items"] = items;
    state.counters["found"] = found ? 1 : 0;
}
BENCHMARK(BM_FindPageNext)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char** argv)
{
    return RunOffscreenBenchmarks(argc, argv);
}
