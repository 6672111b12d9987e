// Throughput of the text statistics over 1 MB of English-like prose, fed as the checker
// framework feeds a page: one block per paragraph, character data in pieces of 100 to 300 bytes.
#include <benchmark/benchmark.h>

#include <array>
#include <random>
#include <string>
#include <vector>

#include "checking/TextAnalysis.h"

namespace {

// Paragraphs of 1 to 8 sentences of 5 to 25 words from a fixed seed.
std::vector<std::string> MakeParagraphs(size_t totalBytes)
{
    // Forty words, two of them with UTF-8 accented letters, so the analysis also meets multibyte
    // characters.
    static constexpr std::array<const char*, 40> kWords = {
        "the",       "site",     "page",       "visitors",   "read",     "quickly",   "and",      "search",
        "engines",   "index",    "beautiful",  "content",    "with",     "important", "links",    "between",
        "every",     "section",  "London",     "Maria",      "wanted",   "checked",   "a",        "of",
        "structure", "remarks",  "caf\xC3\xA9", "m\xC3\xBCller", "readable", "sentences", "often",    "contain",
        "several",   "clauses",  "however",    "nobody",     "expected", "results",   "to",       "improve",
    };
    // A fixed seed gives every run the same prose, so figures compare across runs.
    std::mt19937 random(20090102);
    // Both bounds are inclusive: pick(1, 8) yields 1 to 8.
    auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    std::vector<std::string> paragraphs;
    size_t size = 0;
    // The loop stops only once size reaches totalBytes, so the last paragraph may carry the total
    // past it.
    while (size < totalBytes) {
        std::string paragraph;
        for (int s = pick(1, 8); s > 0; --s) {
            int words = pick(5, 25);
            for (int w = 0; w < words; ++w) {
                std::string word = kWords[static_cast<size_t>(pick(0, kWords.size() - 1))];
                // Only a leading ASCII lowercase letter is raised; words such as London and Maria
                // already start in capitals.
                if (w == 0 && word[0] >= 'a' && word[0] <= 'z')
                    word[0] = static_cast<char>(word[0] - 'a' + 'A');
                paragraph += word;
                // A comma follows a word about one time in ten; the last word of each sentence
                // gets ". " instead.
                paragraph += w + 1 < words ? (pick(0, 9) == 0 ? ", " : " ") : ". ";
            }
        }
        size += paragraph.size();
        paragraphs.push_back(std::move(paragraph));
    }
    return paragraphs;
}

void BM_TextAnalysis(benchmark::State& state)
{
    const std::vector<std::string> paragraphs = MakeParagraphs(1 << 20);
    // The views point into paragraphs, which lives until the function ends and so outlives them.
    std::vector<std::vector<std::string_view>> pieces;
    size_t bytes = 0;
    std::mt19937 random(7);
    for (const std::string& paragraph : paragraphs) {
        std::vector<std::string_view>& cut = pieces.emplace_back();
        for (size_t pos = 0; pos < paragraph.size();) {
            // substr clamps at the paragraph end, so the last piece may be short: a 380-byte
            // paragraph cut at 250 leaves 130 bytes whatever length is drawn.
            size_t length = std::uniform_int_distribution<size_t>(100, 300)(random);
            cut.push_back(std::string_view(paragraph).substr(pos, length));
            pos += length;
        }
        bytes += paragraph.size();
    }
    for (auto _ : state) {
        // A fresh analysis each iteration keeps counts from building up across iterations.
        CTextAnalysis analysis;
        analysis.PushTextType(CTextAnalysis::kBlock); // the page element
        for (const std::vector<std::string_view>& paragraph : pieces) {
            analysis.PushTextType(CTextAnalysis::kBlock);
            for (std::string_view piece : paragraph)
                analysis.AddText(piece);
            benchmark::DoNotOptimize(analysis.PopTextType());
        }
        // Closes the page-level block before the top words are read.
        analysis.PopTextType();
        benchmark::DoNotOptimize(analysis.GetTopWords());
    }
    // Only paragraph text is counted, once per iteration.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}

} // namespace

BENCHMARK(BM_TextAnalysis)->Unit(benchmark::kMillisecond);
