// The document filter: the text of a 20 MB Word document made by the test-side writer (UTF-16
// pieces, a paragraph every 400 characters), read from a file, in megabytes per second.
#include <benchmark/benchmark.h>

#include "engines/documents/DocumentFilter.h"
#include "engines/documents/DocumentFixtures.h"
#include "support/TempDir.h"

namespace {

using namespace document_fixtures;

void BM_WordText20MB(benchmark::State& state)
{
    static TempDir dir;
    static size_t fileBytes = 0;
    static const std::string path = [] {
        std::u16string text;
        const std::u16string words = u"Lorem ipsum dolor sit amet, caf\u00e9 \u20ac 42, ";
        while (text.size() < 10 * 1000 * 1000) {
            for (int i = 0; i < 10; ++i)
                text += words;
            text += u"\r";
        }
        WordSpec spec;
        spec.text = text;
        spec.pieceLength = 4096;
        const Bytes bytes = WriteCompoundFile(WordStreams(spec));
        fileBytes = bytes.size();
        return dir.Write("large.doc", std::string(bytes.begin(), bytes.end()));
    }();
    size_t chunks = 0;
    for (auto _ : state) {
        std::unique_ptr<DocumentFilter> filter = DocumentFilter::Open(path, "application/msword", "");
        chunks = 0;
        while (std::optional<DocumentChunk> chunk = filter->NextChunk())
            ++chunks;
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(fileBytes));
    state.counters["file_MB"] = static_cast<double>(fileBytes) / 1e6;
    state.counters["chunks"] = static_cast<double>(chunks);
}
BENCHMARK(BM_WordText20MB)->Unit(benchmark::kMillisecond);

} // namespace
