// The issue list of the whole check: BuildIssueTree over 10,000 listed pages with 5 issues each
// (two line numbers an issue), and the same tree put into a CErrList under an offscreen
// QApplication. Counters: pages, nodes. Targets: under 100 ms to build, under 2 s to fill.
#include <benchmark/benchmark.h>

#include <QApplication>

#include <string>
#include <vector>

#include "OffscreenBenchMain.h"
#include "app/IssueTree.h"
#include "app/window/ErrList.h"

namespace {

// Builds count pages numbered from 1: every third index (0, 3, 6, …) is a 404 "Not Found", the
// rest status 1002 with a two-line status text. Addresses spread over 50 section folders, and each
// page is linked from its folder. Index 0 gives page 1 at section0/page0.htm. Each page gets five
// issues whose two line numbers are issue+3 and issue+40.
std::vector<IssueTreePage> GeneratedPages(int count)
{
    std::vector<IssueTreePage> pages(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        IssueTreePage& page = pages[static_cast<size_t>(i)];
        page.pageId = i + 1;
        page.status = i % 3 == 0 ? 404 : 1002;
        page.statusText = page.status == 404 ? "Not Found" : "HTML Error\nThe page has markup errors";
        page.address = "http://www.example.com/section" + std::to_string(i % 50) + "/page" + std::to_string(i) + ".htm";
        page.linkedFrom = "http://www.example.com/section" + std::to_string(i % 50) + "/";
        for (int issue = 0; issue < 5; ++issue)
            page.issues.push_back({"Image has no alternative text (rule " + std::to_string(issue) + ")", {issue + 3, issue + 40}});
    }
    return pages;
}

// Counts a level's nodes plus, recursively, every descendant, so the recursion goes as deep as the
// tree.
size_t CountNodes(const std::vector<IssueTreeNode>& nodes)
{
    size_t count = nodes.size();
    for (const IssueTreeNode& node : nodes)
        count += CountNodes(node.children);
    return count;
}

// The pages are generated once, before the loop, so only BuildIssueTree and the node count are
// timed; the counters report the last iteration's tree.
void BM_BuildIssueTree(benchmark::State& state)
{
    const std::vector<IssueTreePage> pages = GeneratedPages(static_cast<int>(state.range(0)));
    size_t nodes = 0;
    for (auto _ : state) {
        std::vector<IssueTreeNode> tree = BuildIssueTree(pages, IssueTreeScope::WholeCheck);
        nodes = CountNodes(tree);
        benchmark::DoNotOptimize(tree);
    }
    state.counters["pages"] = static_cast<double>(pages.size());
    state.counters["nodes"] = static_cast<double>(nodes);
}
BENCHMARK(BM_BuildIssueTree)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(10);

// The tree is built once outside the timing. Each iteration refills the same shown list and then
// handles pending events, so work posted during the fill falls inside the timed iteration.
void BM_IssueListFill(benchmark::State& state)
{
    const std::vector<IssueTreeNode> tree =
        BuildIssueTree(GeneratedPages(static_cast<int>(state.range(0))), IssueTreeScope::WholeCheck);
    CErrList list;
    list.resize(500, 400);
    list.show();
    for (auto _ : state) {
        list.Fill(tree);
        QApplication::processEvents();
    }
    state.counters["nodes"] = static_cast<double>(CountNodes(tree));
}
BENCHMARK(BM_IssueListFill)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    return RunOffscreenBenchmarks(argc, argv);
}
