// The picture checker: a generated corpus of 1,000 GIF, PNG and JPEG files of 1-50 KB, each
// checked by the registered picture checker (CImgValidator) into a fresh page model (pictures per
// second), and the PNG alpha scan of a 4,096 x 4,096 opaque RGBA picture (time per picture and
// the peak heap the scan adds, counted by the allocation wrappers below).
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <random>

#include "checking/CheckerRegistry.h"
#include "checking/Validator.h"
#include "checking/images/PictureFactReaders.h"
#include "checking/images/PictureFixtures.h"
#include "foundation/XmlNode.h"
#include "platform/XmlLayer.h"
#include "support/TempDir.h"

// Heap accounting: every allocation of the process passes through these wrappers.
extern "C" {
void* __libc_malloc(size_t size);
void __libc_free(void* pointer);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* pointer, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
}

namespace {

std::atomic<int64_t> g_live{0};
std::atomic<int64_t> g_peak{0};

// Adds delta to the live byte count and raises g_peak if the new total exceeds it, so g_peak holds
// the highest live total since it was last stored.
void Track(int64_t delta)
{
    // fetch_add returns the value before the add, so adding delta again gives the new live total.
    const int64_t now = g_live.fetch_add(delta) + delta;
    int64_t peak = g_peak.load();
    // A failed compare_exchange_weak reloads peak, so the loop ends once another thread has stored
    // a peak at least as high, or once this total is stored.
    while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
    }
}

int64_t SizeOf(void* pointer)
{
    // Counts the usable size of the block rather than the size asked for, so an allocation and its
    // later free cancel exactly in g_live; a null pointer counts zero.
    return pointer ? static_cast<int64_t>(malloc_usable_size(pointer)) : 0;
}

} // namespace

extern "C" {
void* malloc(size_t size)
{
    void* pointer = __libc_malloc(size);
    Track(SizeOf(pointer));
    return pointer;
}
void free(void* pointer)
{
    Track(-SizeOf(pointer));
    __libc_free(pointer);
}
void* calloc(size_t count, size_t size)
{
    void* pointer = __libc_calloc(count, size);
    Track(SizeOf(pointer));
    return pointer;
}
void* realloc(void* pointer, size_t size)
{
    // The old block's size is read before the call, because afterwards the pointer may be freed.
    const int64_t before = SizeOf(pointer);
    void* moved = __libc_realloc(pointer, size);
    // A null result with a nonzero size means the old block is still live, so nothing changes;
    // with size 0, the old block's size is subtracted.
    if (moved != nullptr || size == 0)
        Track(SizeOf(moved) - before);
    return moved;
}
void* memalign(size_t alignment, size_t size)
{
    void* pointer = __libc_memalign(alignment, size);
    Track(SizeOf(pointer));
    return pointer;
}
void* aligned_alloc(size_t alignment, size_t size)
{
    // Both aligned entry points go through memalign, so each is counted once.
    return memalign(alignment, size);
}
int posix_memalign(void** out, size_t alignment, size_t size)
{
    *out = memalign(alignment, size);
    return *out != nullptr ? 0 : ENOMEM;
}
}

namespace {

using namespace picture_fixtures;

struct CorpusFile {
    std::string path;
    const char* mimeType;
};

// 1,000 files, a third of each type, sized from 1 to 50 KB.
const std::vector<CorpusFile>& Corpus()
{
    // Static, so the directory and the files written into it last for the whole run and the paths
    // stay valid for every benchmark iteration.
    static TempDir dir;
    static const std::vector<CorpusFile> files = [] {
        std::vector<CorpusFile> made;
        // The fixed seed makes the PNG colours the same on every run.
        std::mt19937 random(7);
        size_t smallest = SIZE_MAX;
        size_t largest = 0;
        for (int i = 0; i < 1000; ++i) {
            // Sizes grow evenly with i: i = 0 gives 1,024 bytes, i = 500 gives 1,024 + 25,088,000
            // / 999 = 26,137, and i = 999 gives 51,200.
            const size_t target = 1024 + (static_cast<size_t>(i) * 49 * 1024) / 999;
            Bytes bytes;
            const char* mimeType = "image/gif";
            if (i % 3 == 0) {
                // About 0.56 bytes a pixel, in up to four frames.
                GifSpec spec;
                const int frames = 1 + i % 4;
                // For i = 0: 1,024 / 0.6 / 100 / 1 frame gives a height of 17 rows; the max keeps
                // the height at least 1.
                const int height = std::max<int>(1, static_cast<int>(target / 0.6 / 100 / frames));
                spec.screenWidth = 100;
                spec.screenHeight = height;
                // Even i sets a loop count of 0; odd i leaves it unset.
                spec.loops = i % 2 == 0 ? std::optional<int>(0) : std::nullopt;
                spec.frames.assign(static_cast<size_t>(frames), GifFrame{100, height, true, 5, false});
                bytes = GifBytes(spec);
            } else if (i % 3 == 1) {
                mimeType = "image/png";
                PngSpec spec;
                spec.width = 64;
                // For i = 1 the target is 1,074 bytes, so the height is 1,074 / 3.6 / 64, which
                // truncates to 4 rows.
                spec.height = std::max<int>(1, static_cast<int>(target / 3.6 / 64));
                const uint32_t seed = random();
                spec.sample = [seed](int x, int y, int c) {
                    uint32_t h = static_cast<uint32_t>(x) * 73856093u ^ static_cast<uint32_t>(y) * 19349663u ^ seed;
                    h ^= h >> 13;
                    h *= 0x5BD1E995u;
                    h ^= h >> 15;
                    // Channel 3 is always 255, so every PNG is opaque; the colour channels take
                    // successive bytes of the hash.
                    return c == 3 ? 255u : (h >> (8 * c)) & 0xFF;
                };
                bytes = PngBytes(spec);
            } else {
                mimeType = "image/jpeg";
                // For i = 2 the target is 1,124 bytes, so the side is the square root of 562,
                // which truncates to 23; the smallest side allowed is 8.
                const int side = std::max<int>(8, static_cast<int>(std::sqrt(static_cast<double>(target) / 2.0)));
                bytes = JpegBytes(side, side, 3, 95);
            }
            smallest = std::min(smallest, bytes.size());
            largest = std::max(largest, bytes.size());
            const std::string path = dir.Write("picture" + std::to_string(i), std::string(bytes.begin(), bytes.end()));
            made.push_back({path, mimeType});
        }
        std::fprintf(stderr, "corpus: 1,000 files of %zu to %zu bytes\n", smallest, largest);
        return made;
    }();
    return files;
}

void BM_PictureCheckerCorpus(benchmark::State& state)
{
    // The XML layer and the checkers are set up once, on the first run, before any model is made.
    static const bool s_started = [] {
        InitXmlLayer();
        RegisterCheckers();
        return true;
    }();
    (void)s_started;
    const std::vector<CorpusFile>& files = Corpus();
    for (auto _ : state)
        for (const CorpusFile& file : files) {
            // What the page check does around the checker: a fresh model and its "doc".
            CValidator root;
            root.NewModel();
            root.OpenElement("doc", 1, 1, CTextAnalysis::kNotProse);
            root.ParseMimeType(file.path, file.mimeType);
            root.CloseElement();
            // A file counts as read only if the checker set the kind to "img" and wrote a
            // non-empty actual-type on the document element.
            if (root.GetKind() != "img" ||
                GetAttr(root.GetModel().DocumentElement(), "actual-type").value_or("").empty())
                state.SkipWithError("a corpus file was not read");
        }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(files.size()));
}
BENCHMARK(BM_PictureCheckerCorpus)->Unit(benchmark::kMillisecond);

void BM_PngFactsLargeOpaque(benchmark::State& state)
{
    static TempDir dir;
    static const std::string path = [] {
        PngSpec spec;
        spec.width = 4096;
        spec.height = 4096;
        // Alpha is 255 everywhere, so the scan should report no transparency.
        spec.sample = [](int x, int y, int c) { return c == 3 ? 255u : static_cast<unsigned>((x ^ y) * (c + 1)) & 0xFF; };
        const Bytes bytes = PngBytes(spec);
        return dir.Write("large.png", std::string(bytes.begin(), bytes.end()));
    }();
    int64_t added = 0;
    for (auto _ : state) {
        const int64_t before = g_live.load();
        // Resetting the peak to the current live total makes g_peak minus before the extra heap
        // this one read needs at its highest point.
        g_peak.store(before);
        ImageFacts facts;
        ReadImageFacts(path, "image/png", facts);
        // The largest extra heap over all iterations is kept.
        added = std::max(added, g_peak.load() - before);
        if (facts.width != 4096 || facts.transparent != 0)
            state.SkipWithError("unexpected facts");
    }
    state.counters["peak_heap_KiB"] = static_cast<double>(added) / 1024.0;
}
BENCHMARK(BM_PngFactsLargeOpaque)->Unit(benchmark::kMillisecond);

} // namespace
