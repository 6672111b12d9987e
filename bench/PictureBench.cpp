// Pictures of 1024 x 768, map-like (flat areas, boxes, lines) and seeded noise: GIF encoding and
// PNG writing in megabytes of pixel bytes per second (with the output size), the conversion of a
// 32-bit picture to the fixed colours in megapixels per second, and once the check of the
// constant-time nearest colour against the full search for all 2^24 colours.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <vector>

#include "engines/pictures/ByteSink.h"
#include "engines/pictures/FixedColours.h"
#include "engines/pictures/GifFile.h"
#include "engines/pictures/Picture.h"
#include "engines/pictures/PictureConvert.h"
#include "engines/pictures/PngFile.h"

namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 768;

// A picture like a drawn map: a pale background, rows of shaded boxes and connecting lines.
Picture MapLike()
{
    Picture picture = Picture::Create(kWidth, kHeight, PictureFormat::Rgb32);
    auto fill = [&](int left, int top, int right, int bottom, uint32_t pixel) {
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x)
                picture.RgbRow(y)[x] = pixel;
    };
    fill(0, 0, kWidth, kHeight, 0xFFF5F5F5);
    const uint32_t faces[] = {0xFF3366CC, 0xFF009933, 0xFFFF9933, 0xFFCC3333};
    for (int row = 0; row < 8; ++row) {
        for (int column = 0; column < 12; ++column) {
            const int left = 20 + column * 84;
            const int top = 20 + row * 92;
            fill(left, top, left + 60, top + 50, faces[(row + column) % 4]);
            fill(left + 60, top + 10, left + 70, top + 60, 0xFF333333);
            fill(left + 30, top + 50, left + 31, top + 92, 0xFF000000);
        }
        fill(0, 20 + row * 92 + 25, kWidth, 20 + row * 92 + 26, 0xFF999999);
    }
    return picture;
}

Picture Noise()
{
    std::mt19937 random(42);
    Picture picture = Picture::Create(kWidth, kHeight, PictureFormat::Rgb32);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            picture.RgbRow(y)[x] = 0xFF000000u | (random() & 0xFFFFFF);
    return picture;
}

const Picture& Source(int which)
{
    static const Picture mapLike = MapLike();
    static const Picture noise = Noise();
    return which == 0 ? mapLike : noise;
}

// Writing the picture in the fixed colours into memory with CGIFFile or CPngFile.
template <class File> void BM_Write(benchmark::State& state)
{
    const Picture indexed = ConvertToFixedColours(Source(static_cast<int>(state.range(0))));
    std::vector<uint8_t> bytes;
    for (auto _ : state) {
        bytes.clear();
        VectorSink sink(bytes);
        File(indexed).Write(sink);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kWidth * kHeight);
    state.counters["output_bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK_TEMPLATE(BM_Write, CGIFFile)->Arg(0)->Arg(1)->ArgName("noise")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Write, CPngFile)->Arg(0)->Arg(1)->ArgName("noise")->Unit(benchmark::kMillisecond);

void BM_ConvertToFixedColours(benchmark::State& state)
{
    const Picture& source = Source(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        Picture converted = ConvertToFixedColours(source);
        benchmark::DoNotOptimize(converted.Row(0));
    }
    state.counters["Mpx/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kWidth * kHeight / 1e6,
                                                 benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ConvertToFixedColours)->Arg(0)->Arg(1)->ArgName("noise")->Unit(benchmark::kMillisecond);

// Not a speed: every colour once, the fast nearest index against the full search.
void BM_NearestFixedIndexAllColours(benchmark::State& state)
{
    uint64_t mismatches = 0;
    for (auto _ : state) {
        mismatches = 0;
        for (uint32_t colour = 0; colour < (1u << 24); ++colour)
            mismatches += NearestFixedIndex(colour) != NearestFixedIndexBySearch(colour);
    }
    state.counters["mismatches"] = static_cast<double>(mismatches);
    std::printf("NearestFixedIndex mismatches over all 2^24 colours: %llu\n",
                static_cast<unsigned long long>(mismatches));
}
BENCHMARK(BM_NearestFixedIndexAllColours)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
