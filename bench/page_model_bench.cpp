// The page model of the generated 100-page site (tests/checking/support/GeneratedPages.h): each
// page replayed by the mirroring test checker through the DOM operations, then its properties,
// headers and links added (CValidator::ParsePage). Reports model elements built per second on
// one core, with the pages already parsed into memory (the model alone) and with each page's
// file parsed as well, and the growth of the peak resident size per model element while all
// 100 models are held; and the rule runner's name index of each model.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <memory>
#include <vector>

#include "GeneratedWeb.h"
#include "MirrorChecker.h"
#include "checking/CheckerRegistry.h"
#include "checking/ModelIndex.h"
#include "checking/Validator.h"
#include "crawl/Page.h"
#include "foundation/XmlXPath.h"

using namespace checking_test;

namespace {

int64_t PeakResidentKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The generated site entered into a web of its own, with the mirror checker for "html".
class Fixture : public GeneratedWeb {
public:
    Fixture()
    {
        m_pages = EnterGeneratedSite(GenerateSitePages(), m_browser, m_files / "");
        for (CPage* page : m_pages) {
            std::string path = m_browser.GetPageFileName(*page);
            auto doc = std::make_shared<CXmlDoc>();
            doc->SetPreserveWhiteSpace(true);
            doc->Load(path, XmlSourceKind::Outside);
            m_documents.emplace(path, std::move(doc));
        }
    }
    ~Fixture() { GetMirrorOptions() = {}; }

    void Preload(bool preload) { GetMirrorOptions().preloaded = preload ? m_documents : decltype(m_documents)(); }
    const std::vector<CPage*>& Pages() const { return m_pages; }

private:
    ScopedMirrorChecker m_mirror;
    std::vector<CPage*> m_pages;
    std::map<std::string, std::shared_ptr<const CXmlDoc>> m_documents;
};

int64_t CountElements(const CValidator& root)
{
    return EvalXPathInt("count(//*)", root.GetModel().Document());
}

void BuildModels(benchmark::State& state, bool preload)
{
    Fixture fixture;
    fixture.Preload(preload);
    int64_t elements = 0;
    for (CPage* page : fixture.Pages()) {
        CValidator root;
        root.ParsePage(*page);
        elements += CountElements(root);
    }
    for (auto _ : state) {
        for (CPage* page : fixture.Pages()) {
            CValidator root;
            root.ParsePage(*page);
            benchmark::DoNotOptimize(root.GetModel().get());
        }
    }
    state.counters["model_elements"] = static_cast<double>(elements);
    state.counters["elements_per_second"] = benchmark::Counter(
        static_cast<double>(elements) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// Registered first, so that the peak it measures is not an earlier benchmark's.
void BM_ModelMemory(benchmark::State& state)
{
    Fixture fixture;
    fixture.Preload(true);
    int64_t elements = 0;
    int64_t growthKb = 0;
    for (auto _ : state) {
        std::vector<std::unique_ptr<CValidator>> models;
        int64_t before = PeakResidentKb();
        for (CPage* page : fixture.Pages()) {
            models.push_back(std::make_unique<CValidator>());
            models.back()->ParsePage(*page);
        }
        growthKb = PeakResidentKb() - before;
        elements = 0;
        int64_t attributes = 0;
        int64_t texts = 0;
        for (const auto& model : models) {
            elements += CountElements(*model);
            attributes += EvalXPathInt("count(//@*)", model->GetModel().Document());
            texts += EvalXPathInt("count(//text())", model->GetModel().Document());
        }
        state.counters["attributes"] = static_cast<double>(attributes);
        state.counters["texts"] = static_cast<double>(texts);
    }
    state.counters["model_elements"] = static_cast<double>(elements);
    state.counters["peak_rss_bytes_per_element"] = elements > 0 ? static_cast<double>(growthKb) * 1024.0 / elements : 0.0;
}

void BM_ModelOnly(benchmark::State& state)
{
    BuildModels(state, true);
}

void BM_ModelWithFileParse(benchmark::State& state)
{
    BuildModels(state, false);
}

// The rule runner's name index of each built model (one walk of the model per page).
void BM_ModelIndex(benchmark::State& state)
{
    Fixture fixture;
    fixture.Preload(true);
    std::vector<std::unique_ptr<CValidator>> models;
    int64_t elements = 0;
    for (CPage* page : fixture.Pages()) {
        models.push_back(std::make_unique<CValidator>());
        models.back()->ParsePage(*page);
        elements += CountElements(*models.back());
    }
    for (auto _ : state) {
        for (const auto& model : models) {
            CModelNames names;
            names.Collect(model->GetModel().Document());
            benchmark::DoNotOptimize(names.Complete());
        }
    }
    state.counters["model_elements"] = static_cast<double>(elements);
    state.counters["elements_per_second"] = benchmark::Counter(
        static_cast<double>(elements) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(BM_ModelMemory)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ModelOnly)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ModelWithFileParse)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ModelIndex)->Unit(benchmark::kMillisecond)->UseRealTime();
