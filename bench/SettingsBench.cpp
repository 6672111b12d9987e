// The settings: milliseconds per load and per save of the global settings with lists of 1,000
// items, in a store that also holds 100 and one that holds 10,000 per-site keys. Look-ups go
// through indexes, so both sizes must give about the same figures.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "foundation/Prefs.h"
#include "foundation/SettingsConnection.h"
#include "foundation/TempFiles.h"

namespace {

// Every folder the settings touch lies in one temporary folder, removed at the end.
class BenchFolders {
public:
    BenchFolders()
    {
        char pattern[] = "/tmp/qvbenchXXXXXX";
        if (::mkdtemp(pattern) != nullptr)
            m_root = pattern;
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "HOME", "TMPDIR", "QUORVALE_HOME"}) {
            std::filesystem::create_directories(m_root + "/" + name);
            ::setenv(name, (m_root + "/" + name).c_str(), 1);
        }
    }
    ~BenchFolders()
    {
        CloseSettingsStore();
        RemoveProcessTempFolder();
        std::error_code ec;
        std::filesystem::remove_all(m_root, ec);
    }

    // A store with siteCount per-site keys and the global settings with long lists; made once.
    void UseStore(int siteCount)
    {
        std::string path = m_root + "/settings-" + std::to_string(siteCount) + ".sqlite";
        CloseSettingsStore();
        ::setenv("QUORVALE_SETTINGS", path.c_str(), 1);
        if (std::filesystem::exists(path))
            return;
        {
            SettingsStore store(path);
            SettingsTransaction transaction(store, SettingsAccess::Write);
            for (int site = 0; site < siteCount; ++site) {
                SettingsKeyId key = store.CreateKey(std::string(kSettingsKeyPath) + "\\Sites\\http___site" +
                                                    std::to_string(site) + ".qtest.localhost_");
                for (int n = 0; n < 50; ++n)
                    store.SetDword(key, "Setting" + std::to_string(n), static_cast<uint32_t>(n));
                SettingsKeyId list = store.CreateKey("Blocked URL List", nullptr, key);
                for (int n = 1; n <= 5; ++n)
                    store.SetString(list, "Url" + std::to_string(n), "http://blocked/" + std::to_string(n));
            }
            transaction.Commit();
        }
        CPrefs prefs("");
        for (CPrefsStrList* list : std::initializer_list<CPrefsStrList*>{
                 &prefs.blockedUrlList, &prefs.seoKeywordList, &prefs.errorKeywordList, &prefs.ignoredRuleList,
                 &prefs.subsiteUrlList}) {
            std::vector<std::string> items;
            for (int n = 0; n < 1000; ++n)
                items.push_back(list->GetName() + " item " + std::to_string(n));
            list->SetItems(std::move(items));
        }
    }

private:
    std::string m_root;
};

BenchFolders& Folders()
{
    static BenchFolders s_folders;
    return s_folders;
}

void BM_LoadGlobalSettings(benchmark::State& state)
{
    Folders().UseStore(static_cast<int>(state.range(0)));
    CPrefs prefs("");
    prefs.saveAtEnd = false;
    for (auto _ : state)
        benchmark::DoNotOptimize(prefs.Load());
}

// Each save writes "LastWrite" and one changed list of 1,000 items.
void BM_SaveGlobalSettings(benchmark::State& state)
{
    Folders().UseStore(static_cast<int>(state.range(0)));
    CPrefs prefs("");
    prefs.saveAtEnd = false;
    int round = 0;
    for (auto _ : state) {
        prefs.ignoredRuleList.SetAt(0, "changed " + std::to_string(++round));
        benchmark::DoNotOptimize(prefs.Save());
    }
}

} // namespace

BENCHMARK(BM_LoadGlobalSettings)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveGlobalSettings)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond);
