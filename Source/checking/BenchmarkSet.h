// CBenchmarkSet: the history of a site's check results (pages per worst issue priority, in
// total and per rule class) in four series: the latest checks, one per day, per week and per
// month. It lives in the site's settings, stored as XML in "Benchmarks" (checks of the whole
// site only), and in the site-check document (all checks).
//
// Days, weeks and months are calendar periods in UTC.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <string_view>

#include "foundation/PersistentClassTable.h"
#include "foundation/PrefsHooks.h"
#include "foundation/PrefsValue.h"
#include "platform/FileTime.h"

class CPrefs;

// The result of one check. Priorities run from 1 (worst) to 6 (none); index 0 is priority 1.
struct CBenchmark {
    static constexpr size_t kPriorities = 6;

    FILETIME timestamp = 0;
    // Per rule class name: the pages whose worst issue of that class has the priority.
    std::array<std::map<std::string, uint32_t>, kPriorities> classPages;
    // The pages whose worst issue has the priority.
    std::array<uint32_t, kPriorities> priorityPages{};
    uint32_t pages = 0;
    // Set for checks of the whole site; only these reach the settings.
    bool fullCheck = false;

    bool operator==(const CBenchmark&) const = default;
};

class CBenchmarkSet : public CPersistentObj, public CPrefsExtension {
public:
    static constexpr uint32_t kClassTag = PersistentClassInfoOf("CBenchmarkSet").tag;
    static constexpr uint16_t kClassVersion = PersistentClassInfoOf("CBenchmarkSet").version;
    static constexpr bool kStandalone = PersistentClassInfoOf("CBenchmarkSet").standalone;

    static constexpr size_t kRecentLimit = 8;
    static constexpr size_t kDayLimit = 7;
    static constexpr size_t kWeekLimit = 4;
    static constexpr size_t kMonthLimit = 12;

    CBenchmarkSet() = default;

    // Adds a check to every series: a record of the same UTC day, week (day of the year / 7)
    // or month as the newest one replaces it; then the oldest go beyond each series' limit.
    void AddBenchmark(const CBenchmark& record);

    // The history as one line of XML, series recent, day, week and month, oldest first; with
    // onlyFull, partial checks are left out. Partial checks carry full='0'.
    std::string GetXml(bool onlyFull) const;
    // Appends the records of an XML history as they stand (no limits applied). Nothing changes
    // when the text does not parse; the CError* of the parser is thrown to the caller.
    void SetXml(std::string_view text);

    // From and to "Benchmarks" of the settings key open at the moment; a stored text that does
    // not parse is logged and left out.
    void Load() override;
    void Save() override;

    void Read(CObjIStream& is) override;
    void Write(CObjOStream& os) const override;
    uint32_t GetClassTag() const override { return kClassTag; }
    uint16_t GetVersion() const override { return kClassVersion; }
    bool IsStandalone() const override { return kStandalone; }

    const std::deque<CBenchmark>& GetRecent() const { return m_recent; }
    const std::deque<CBenchmark>& GetDays() const { return m_days; }
    const std::deque<CBenchmark>& GetWeeks() const { return m_weeks; }
    const std::deque<CBenchmark>& GetMonths() const { return m_months; }
    bool IsEmpty() const { return m_recent.empty() && m_days.empty() && m_weeks.empty() && m_months.empty(); }

private:
    CPrefsUtfStr m_setting{"Benchmarks"};
    std::deque<CBenchmark> m_recent;
    std::deque<CBenchmark> m_days;
    std::deque<CBenchmark> m_weeks;
    std::deque<CBenchmark> m_months;
};

// The set a settings object carries, or null while the benchmark factory is not installed.
CBenchmarkSet* GetBenchmarkSet(CPrefs& prefs);
// Makes every settings object built from now on carry a CBenchmarkSet; called at start-up
// (and by test mains) before the first one is built.
void InstallBenchmarkSetFactory();
// Adds 'BSet' to the class registry.
void RegisterBenchmarkSetClass();
