// Writing and reading 200,000 objects through the object stream: objects and megabytes per
// second each way, the file size and the peak resident memory.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include "foundation/Error.h"
#include "foundation/ObjIStream.h"
#include "foundation/ObjOStream.h"
#include "foundation/PersistentClass.h"

namespace {

constexpr int kObjects = 200000;

// An int32, a 40-byte text, a pooled text drawn from 1,000, two references and, one in ten,
// a 60 x 44 thumbnail.
class BenchItem : public CPersistentObj {
public:
    static constexpr uint32_t kClassTag = MakeTag("BnIt");
    static constexpr uint16_t kClassVersion = 1;
    static constexpr bool kStandalone = true;
    uint32_t GetClassTag() const override { return kClassTag; }
    uint16_t GetVersion() const override { return kClassVersion; }

    // Reads the fields in exactly the order Write writes them; changing one order without the
    // other misreads every object that follows.
    void Read(CObjIStream& is) override
    {
        number = is.ReadInt32();
        text = is.ReadString();
        kind = is.ReadPooledString();
        first = is.ReadObject<BenchItem>();
        second = is.ReadObject<BenchItem>();
        thumbnail = is.ReadBitmap();
    }
    void Write(CObjOStream& os) const override
    {
        os.WriteInt32(number);
        os.WriteString(text);
        os.WritePooledString(kind);
        os.WriteObject(first);
        os.WriteObject(second);
        os.WriteBitmap(thumbnail);
    }

    int32_t number = 0;
    std::string text;
    PooledString kind;
    // first and second do not own their targets; in a graph from MakeGraph the items belong to
    // BenchRoot::items.
    BenchItem* first = nullptr;
    BenchItem* second = nullptr;
    std::optional<Dib8> thumbnail;
};

class BenchRoot : public CPersistentObj {
public:
    static constexpr uint32_t kClassTag = MakeTag("BnRt");
    static constexpr uint16_t kClassVersion = 1;
    static constexpr bool kStandalone = true;
    uint32_t GetClassTag() const override { return kClassTag; }
    uint16_t GetVersion() const override { return kClassVersion; }
    // Counts the root and its items; WriteGraph passes this total to Open.
    uint32_t CountObjects() const override { return 1 + CountVectorObjects(items); }

    void Read(CObjIStream& is) override { is.ReadObjectVector(items); }
    void Write(CObjOStream& os) const override { os.WriteObjectVector(items); }

    std::vector<std::unique_ptr<BenchItem>> items;
};

std::unique_ptr<BenchRoot> MakeGraph()
{
    auto root = std::make_unique<BenchRoot>();
    root->items.reserve(kObjects);
    for (int i = 0; i < kObjects; ++i) {
        auto item = std::make_unique<BenchItem>();
        item->number = i;
        // Forty copies of one letter, cycling through the alphabet: item 27 gets 40 'b's.
        item->text = std::string(40, static_cast<char>('a' + i % 26));
        // There are only 1,000 distinct kinds, so item 1234 shares "text/kind-234" with item 234.
        item->kind = "text/kind-" + std::to_string(i % 1000);
        // Every tenth item, 20,000 in all, carries a thumbnail.
        if (i % 10 == 0) {
            Dib8 picture(60, 44);
            for (int32_t row = 0; row < 44; ++row)
                for (int32_t x = 0; x < 60; ++x)
                    picture.At(x, row) = static_cast<uint8_t>((x / 4 + row / 3 + i) % 217);
            item->thumbnail = std::move(picture);
        }
        root->items.push_back(std::move(item));
    }
    // Links are set in a second pass, after every item exists, so they can point forward. first is
    // the next item, wrapping from the last to item 0. second is item i * 7919 modulo kObjects;
    // the product is at most about 1.58e9, so it fits in int. Item 3 points to 23757.
    for (int i = 0; i < kObjects; ++i) {
        root->items[i]->first = root->items[(i + 1) % kObjects].get();
        root->items[i]->second = root->items[(i * 7919) % kObjects].get();
    }
    return root;
}

std::string BenchPath()
{
    // The process id keeps concurrent runs from sharing a file.
    return (std::filesystem::temp_directory_path() / ("qv_objstream_bench_" + std::to_string(::getpid()))).string();
}

void Register()
{
    // The static initialiser runs once per process, though each benchmark calls Register.
    static const bool s_done = [] {
        RegisterPersistentClass<BenchItem>();
        RegisterPersistentClass<BenchRoot>();
        return true;
    }();
    (void)s_done;
}

void SetCommonCounters(benchmark::State& state, uintmax_t fileSize)
{
    // Each iteration moves 200,001 objects: the root and its items.
    state.SetItemsProcessed(state.iterations() * (kObjects + 1));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * fileSize));
    state.counters["file_bytes"] = static_cast<double>(fileSize);
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    // ru_maxrss is the peak of the whole process, in kilobytes on Linux, so it includes the graph
    // built in memory.
    state.counters["peak_rss_kb"] = static_cast<double>(usage.ru_maxrss);
}

void WriteGraph(const BenchRoot& root, const std::string& path)
{
    CObjOStream os;
    os.Open(kDocumentKindTag, kDocumentSecondTag, path, root.CountObjects());
    os.WriteObject(&root);
    os.Close();
}

void BM_WriteObjects(benchmark::State& state)
{
    Register();
    auto root = MakeGraph();
    std::string path = BenchPath();
    try {
        // Every iteration writes the whole graph again over the same file.
        for (auto _ : state)
            WriteGraph(*root, path);
    } catch (CError* e) {
        CErrorHolder held(e);
        state.SkipWithError("write failed");
        return;
    }
    // The size of the last write stands for all iterations.
    SetCommonCounters(state, std::filesystem::file_size(path));
    std::filesystem::remove(path);
}

void BM_ReadObjects(benchmark::State& state)
{
    Register();
    std::string path = BenchPath();
    // The file is written once, outside timing; the temporary graph is destroyed at the end of
    // this statement, before the reads.
    WriteGraph(*MakeGraph(), path);
    try {
        for (auto _ : state) {
            // The file is reopened each iteration so every read starts at its beginning; fclose
            // runs when file leaves scope.
            std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
            CObjIStream is;
            is.Open(file.get(), kDocumentKindTag, kDocumentSecondTag);
            // root is destroyed at the end of each iteration, so freeing the read graph is part of
            // the timed work.
            std::unique_ptr<BenchRoot> root = is.TakeObject<BenchRoot>();
            benchmark::DoNotOptimize(root.get());
        }
    } catch (CError* e) {
        CErrorHolder held(e);
        state.SkipWithError("read failed");
        return;
    }
    SetCommonCounters(state, std::filesystem::file_size(path));
    std::filesystem::remove(path);
}

} // namespace

BENCHMARK(BM_WriteObjects)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadObjects)->Unit(benchmark::kMillisecond);
