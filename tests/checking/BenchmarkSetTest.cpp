// The check-result history: its series and UTC periods, its XML text byte for byte, reading
// the text back, and its places in the settings and in the site-check document.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <cstdio>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>

#include "checking/BenchmarkSet.h"
#include "foundation/Error.h"
#include "foundation/ObjIStream.h"
#include "foundation/ObjOStream.h"
#include "foundation/Prefs.h"
#include "support/ScopedEnv.h"
#include "support/SettingsSandbox.h"
#include "support/TempDir.h"

namespace {

FILETIME Utc(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    std::tm fields{};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    return *UnixTimeToFileTime(timegm(&fields));
}

CBenchmark Record(FILETIME timestamp, bool full = true, uint32_t pages = 1)
{
    CBenchmark record;
    record.timestamp = timestamp;
    record.pages = pages;
    record.fullCheck = full;
    return record;
}

// 2009-01-02 03:04:05 UTC, 12 pages: worst priority 1 on one (ACC), 3 on four (ACC on two,
// SEO on three), 5 on two (SEO), none on five.
CBenchmark ExampleRecord()
{
    CBenchmark record = Record(Utc(2009, 1, 2, 3, 4, 5), true, 12);
    record.priorityPages = {1, 0, 4, 0, 2, 5};
    record.classPages[0]["ACC"] = 1;
    record.classPages[2]["SEO"] = 3;
    record.classPages[2]["ACC"] = 2;
    record.classPages[4]["SEO"] = 2;
    return record;
}

// The example, a partial check later that month with a class name that needs escaping, and a
// full check of the next month.
CBenchmarkSet GoldenSet()
{
    CBenchmarkSet set;
    set.AddBenchmark(ExampleRecord());
    CBenchmark partial = Record(Utc(2009, 1, 20, 23, 59, 59), false, 3);
    partial.priorityPages = {0, 2, 0, 0, 0, 1};
    partial.classPages[1]["O'Neil & <Co>"] = 2;
    partial.classPages[5]["Quiet"] = 1;
    set.AddBenchmark(partial);
    set.AddBenchmark(Record(Utc(2009, 2, 3), true, 0));
    return set;
}

std::string GoldenPath(const std::string& name)
{
    return std::string(QV_TEST_DATA_DIR) + "/benchmarks/" + name;
}

std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// With QV_UPDATE_GOLDEN set, (re)writes the checked-in file; otherwise compares with it.
void ExpectGolden(const std::string& name, const std::string& bytes)
{
    if (std::getenv("QV_UPDATE_GOLDEN") != nullptr)
        std::ofstream(GoldenPath(name), std::ios::binary | std::ios::trunc) << bytes;
    EXPECT_EQ(ReadBytes(GoldenPath(name)), bytes) << name << " is stale: run with QV_UPDATE_GOLDEN=1";
}

std::vector<FILETIME> Times(const std::deque<CBenchmark>& series)
{
    std::vector<FILETIME> times;
    for (const CBenchmark& record : series)
        times.push_back(record.timestamp);
    return times;
}

} // namespace

TEST(BenchmarkSetTest, SeriesKeepTheirNewestRecords)
{
    CBenchmarkSet set;
    std::vector<FILETIME> added;
    for (int month = 1; month <= 13; ++month) {
        added.push_back(Utc(2008 + month / 13, (month - 1) % 12 + 1, 15));
        set.AddBenchmark(Record(added.back()));
    }
    auto last = [&](size_t n) { return std::vector<FILETIME>(added.end() - static_cast<ptrdiff_t>(n), added.end()); };
    EXPECT_EQ(Times(set.GetRecent()), last(8));
    EXPECT_EQ(Times(set.GetDays()), last(7));
    EXPECT_EQ(Times(set.GetWeeks()), last(4));
    EXPECT_EQ(Times(set.GetMonths()), last(12));

    // The recent series keeps every check, also of one moment.
    CBenchmarkSet same;
    for (int i = 0; i < 9; ++i)
        same.AddBenchmark(Record(Utc(2009, 1, 1), true, static_cast<uint32_t>(i)));
    ASSERT_EQ(same.GetRecent().size(), 8u);
    EXPECT_EQ(same.GetRecent().front().pages, 1u);
    EXPECT_EQ(same.GetDays().size(), 1u);
    EXPECT_EQ(same.GetDays().back().pages, 8u);
}

TEST(BenchmarkSetTest, PeriodsAreUtcCalendarPeriods)
{
    // Nine hours east of UTC, 23:30 and 00:30 UTC would be one local day.
    ScopedEnv zone("TZ", "JST-9");
    ::tzset();
    struct Case {
        const char* name;
        FILETIME first;
        FILETIME second;
        size_t days, weeks, months;
    };
    const Case cases[] = {
        {"one day", Utc(2009, 1, 2, 1), Utc(2009, 1, 2, 22), 1, 1, 1},
        {"midnight UTC", Utc(2009, 1, 2, 23, 30), Utc(2009, 1, 3, 0, 30), 2, 1, 1},
        {"6 and 7 January", Utc(2009, 1, 6), Utc(2009, 1, 7), 2, 2, 1},
        {"7 and 13 January", Utc(2009, 1, 7), Utc(2009, 1, 13), 2, 1, 1},
        {"a year apart", Utc(2009, 3, 10), Utc(2010, 3, 10), 2, 2, 2},
        {"new year", Utc(2009, 12, 31), Utc(2010, 1, 1), 2, 2, 2},
        {"31 January and 1 February", Utc(2009, 1, 31), Utc(2009, 2, 1), 2, 1, 2},
        {"leap day", Utc(2008, 2, 29), Utc(2008, 3, 1), 2, 1, 2},
        {"1601", 0, 1, 1, 1, 1},
        {"far future", UINT64_MAX - 1, UINT64_MAX, 1, 1, 1},
    };
    for (const Case& c : cases) {
        CBenchmarkSet set;
        set.AddBenchmark(Record(c.first, true, 1));
        set.AddBenchmark(Record(c.second, true, 2));
        EXPECT_EQ(set.GetRecent().size(), 2u) << c.name;
        EXPECT_EQ(set.GetDays().size(), c.days) << c.name;
        EXPECT_EQ(set.GetWeeks().size(), c.weeks) << c.name;
        EXPECT_EQ(set.GetMonths().size(), c.months) << c.name;
        // A replaced record gives way to the later one.
        EXPECT_EQ(set.GetDays().back().pages, 2u) << c.name;
        EXPECT_EQ(set.GetWeeks().back().pages, 2u) << c.name;
        EXPECT_EQ(set.GetMonths().back().pages, 2u) << c.name;
    }
    ::tzset();
}

TEST(BenchmarkSetTest, XmlText)
{
    EXPECT_EQ(CBenchmarkSet().GetXml(false),
              "<benchmarks><recent></recent><day></day><week></week><month></month></benchmarks>");

    CBenchmarkSet example;
    example.AddBenchmark(ExampleRecord());
    const std::string recent =
        "<benchmark timestamp='128753390450000000' label='2009-01-02T03:04:05+00:00' pages='12' ><issues "
        "maxpriority='1' pages='1' /><issues maxpriority='2' pages='0' /><issues maxpriority='3' pages='4' /><issues "
        "maxpriority='4' pages='0' /><issues maxpriority='5' pages='2' /><classes><issues maxpriority='1' class='ACC' "
        "pages='1' /><issues maxpriority='3' class='ACC' pages='2' /><issues maxpriority='3' class='SEO' pages='3' "
        "/><issues maxpriority='5' class='SEO' pages='2' /></classes></benchmark>";
    std::string xml = example.GetXml(true);
    EXPECT_EQ(xml.substr(0, 20 + recent.size() + 9), "<benchmarks><recent>" + recent + "</recent>");

    // Priority 6 is "no issue": neither the count nor the classes appear.
    CBenchmark quiet = Record(Utc(2009, 5, 5), true, 4);
    quiet.priorityPages[5] = 4;
    quiet.classPages[5]["ONLYSIX"] = 4;
    CBenchmarkSet six;
    six.AddBenchmark(quiet);
    EXPECT_EQ(six.GetXml(false).find("ONLYSIX"), std::string::npos);
    EXPECT_EQ(six.GetXml(false).find("maxpriority='6'"), std::string::npos);

    CBenchmarkSet golden = GoldenSet();
    ExpectGolden("history-all.xml", golden.GetXml(false));
    ExpectGolden("history-full.xml", golden.GetXml(true));
}

TEST(BenchmarkSetTest, ReadingTheXmlBack)
{
    // The golden text reads back to the same text, partial records still partial.
    const std::string all = ReadBytes(GoldenPath("history-all.xml"));
    CBenchmarkSet read;
    read.SetXml(all);
    EXPECT_EQ(read.GetXml(false), all);
    EXPECT_EQ(read.GetXml(true), ReadBytes(GoldenPath("history-full.xml")));
    EXPECT_EQ(read.GetRecent()[1].classPages[1].at("O'Neil & <Co>"), 2u);
    EXPECT_FALSE(read.GetRecent()[1].fullCheck);

    // Missing or odd attributes read as 0, priorities outside 1 to 6 are ignored, and reading
    // keeps every record whatever the series' limits.
    std::string text = "<benchmarks><recent>"
                       "<benchmark><issues maxpriority='0' pages='9'/><issues maxpriority='7' pages='9'/>"
                       "<issues maxpriority='x' pages='9'/><issues pages='9'/><issues maxpriority='6' pages='x'/>"
                       "<issues maxpriority=' +2' pages='-1'/><classes><issues maxpriority='7' class='C' "
                       "pages='1'/><issues maxpriority='1' pages='4'/><other maxpriority='1'/></classes>"
                       "<classes><issues maxpriority='4' class='D' pages='5'/></classes></benchmark>";
    for (int i = 1; i < 10; ++i)
        text += "<benchmark timestamp='" + std::to_string(i) + "' pages='" + std::to_string(i) + "' full='1'/>";
    text += "</recent><day><benchmark timestamp='-1' pages='4294967297' full='no'/></day>"
            "<month><benchmark timestamp='99999999999999999999999'/></month></benchmarks>";
    CBenchmarkSet odd;
    odd.SetXml(text);
    ASSERT_EQ(odd.GetRecent().size(), 10u);
    const CBenchmark& first = odd.GetRecent()[0];
    EXPECT_EQ(first.timestamp, 0u);
    EXPECT_EQ(first.pages, 0u);
    EXPECT_TRUE(first.fullCheck);
    EXPECT_EQ(first.priorityPages, (std::array<uint32_t, 6>{0, 0xFFFFFFFF, 0, 0, 0, 0}));
    EXPECT_EQ(first.classPages[0], (std::map<std::string, uint32_t>{{"", 4}}));
    EXPECT_EQ(first.classPages[3], (std::map<std::string, uint32_t>{{"D", 5}}));
    EXPECT_EQ(odd.GetRecent()[9].pages, 9u);
    ASSERT_EQ(odd.GetDays().size(), 1u);
    EXPECT_EQ(odd.GetDays()[0].timestamp, UINT64_MAX);
    EXPECT_EQ(odd.GetDays()[0].pages, 1u);
    EXPECT_FALSE(odd.GetDays()[0].fullCheck);
    EXPECT_EQ(odd.GetMonths().at(0).timestamp, 0u);
    // A stamp beyond the calendar gets the fallback label and still finds its periods.
    EXPECT_NE(odd.GetXml(false).find("timestamp='18446744073709551615' label='1970-01-01T00:00:00+00:00'"),
              std::string::npos);
    odd.AddBenchmark(Record(UINT64_MAX));
    EXPECT_EQ(odd.GetDays().size(), 1u);

    // Thousands of records.
    std::string many = "<benchmarks><week>";
    for (int i = 0; i < 5000; ++i)
        many += "<benchmark timestamp='" + std::to_string(i) + "'/>";
    CBenchmarkSet large;
    large.SetXml(many + "</week></benchmarks>");
    EXPECT_EQ(large.GetWeeks().size(), 5000u);
}

TEST(BenchmarkSetTest, TextThatDoesNotParseChangesNothing)
{
    TempDir dir;
    std::string secret = dir.Write("secret.xml", "<benchmark timestamp='99' pages='99'/>");
    const std::string texts[] = {
        "not xml",
        "<benchmarks><recent><benchmark timestamp='1'/></recent>",
        "<benchmarks><recent><benchmark timestamp='1' class='a'b'/></recent></benchmarks>",
        "\xFF\xFE<\0b\0",
    };
    CBenchmarkSet set = GoldenSet();
    const std::string before = set.GetXml(false);
    for (const std::string& text : texts) {
        uint32_t code = 0;
        try {
            set.SetXml(text);
        } catch (CError* e) {
            CErrorHolder held(e);
            code = e->GetCode();
        }
        EXPECT_NE(code, 0u) << text;
        EXPECT_EQ(set.GetXml(false), before) << text;
    }

    // Another root, and an external entity that must not be read, add nothing.
    const std::string harmless[] = {
        "<history><recent><benchmark timestamp='5'/></recent></history>",
        "<!DOCTYPE benchmarks [<!ENTITY e SYSTEM 'file://" + secret +
            "'>]><benchmarks><recent>&e;</recent></benchmarks>",
    };
    for (const std::string& text : harmless) {
        try {
            set.SetXml(text);
        } catch (CError* e) {
            CErrorHolder held(e);
        }
        EXPECT_EQ(set.GetXml(false), before) << text;
    }
}

TEST(BenchmarkSetTest, TheSettingsKeepFullChecksOnly)
{
    SettingsSandbox sandbox;
    {
        CPrefs prefs("http://h/");
        CBenchmarkSet* set = GetBenchmarkSet(prefs);
        ASSERT_NE(set, nullptr);
        EXPECT_TRUE(set->IsEmpty());
        CBenchmarkSet golden = GoldenSet();
        for (const CBenchmark& record : golden.GetRecent())
            set->AddBenchmark(record);
    }
    {
        CPrefs prefs("http://h/");
        const CBenchmarkSet& set = *GetBenchmarkSet(prefs);
        EXPECT_EQ(set.GetXml(false), ReadBytes(GoldenPath("history-full.xml")));
        EXPECT_EQ(set.GetRecent().size(), 2u);
    }
    // Another site has its own history.
    {
        CPrefs other("http://other/");
        EXPECT_TRUE(GetBenchmarkSet(other)->IsEmpty());
    }

    // A damaged stored history is left out and replaced at the next save.
    const std::string key = std::string(kSettingsKeyPath) + "\\Sites\\http___h_";
    sandbox.Other().SetString(*sandbox.Other().FindKey(key), "Benchmarks", "<benchmarks><recent>");
    sandbox.CloseOther();
    {
        CPrefs prefs("http://h/");
        EXPECT_TRUE(GetBenchmarkSet(prefs)->IsEmpty());
    }
    EXPECT_EQ(sandbox.Other().QueryValue(*sandbox.Other().FindKey(key), "Benchmarks")->bytes,
              CBenchmarkSet().GetXml(true));
}

namespace {

// The owner of a set in a document, as the web record holds its settings' set.
class TstHistoryOwner : public CPersistentObj {
public:
    static constexpr uint32_t kClassTag = MakeTag("TBHo");
    static constexpr uint16_t kClassVersion = 1;
    static constexpr bool kStandalone = true;
    uint32_t GetClassTag() const override { return kClassTag; }
    uint16_t GetVersion() const override { return kClassVersion; }
    void Read(CObjIStream& is) override { is.ReadObjectInto(s_readInto ? *s_readInto : set); }
    void Write(CObjOStream& os) const override { os.WriteObject(instead ? instead : &set); }
    uint32_t CountObjects() const override { return 1 + set.CountObjects(); }

    CBenchmarkSet set;
    const CPersistentObj* instead = nullptr; // written in the set's place
    // Read into this set instead of the own one, as the web record reads into its settings' set.
    static inline CBenchmarkSet* s_readInto = nullptr;
};

// A member of another class, for a reference to the wrong kind of entry.
class TstOtherMember : public CPersistentObj {
public:
    static constexpr uint32_t kClassTag = MakeTag("TBOt");
    static constexpr uint16_t kClassVersion = 1;
    static constexpr bool kStandalone = false;
    uint32_t GetClassTag() const override { return kClassTag; }
    uint16_t GetVersion() const override { return kClassVersion; }
    bool IsStandalone() const override { return false; }
    void Read(CObjIStream& is) override { is.ReadString(); }
    void Write(CObjOStream& os) const override { os.WriteString("other"); }
};

class BenchmarkSetStreamTest : public ::testing::Test {
protected:
    BenchmarkSetStreamTest()
    {
        static std::once_flag s_once;
        std::call_once(s_once, [] {
            RegisterPersistentClass<TstHistoryOwner>();
            RegisterPersistentClass<TstOtherMember>();
        });
    }
    std::string Save(const TstHistoryOwner& owner)
    {
        std::string path = m_dir / "doc.qchk";
        CObjOStream os;
        os.Open(kDocumentKindTag, kDocumentSecondTag, path, owner.CountObjects(), {}, 42, "3.0.0");
        os.WriteObject(&owner);
        os.Close();
        return ReadBytes(path);
    }
    // Reads the document into the owner; the code of the error, 0 when it read.
    static uint32_t Open(std::string bytes, std::unique_ptr<TstHistoryOwner>& owner)
    {
        FILE* file = ::fmemopen(bytes.data(), bytes.size(), "rb");
        uint32_t code = 0;
        try {
            CObjIStream is;
            is.Open(file, kDocumentKindTag, kDocumentSecondTag);
            owner = is.TakeObject<TstHistoryOwner>();
            is.ReleaseUntaken();
        } catch (CError* e) {
            CErrorHolder held(e);
            code = e->GetCode();
        }
        std::fclose(file);
        return code;
    }
    TempDir m_dir;
};

} // namespace

TEST_F(BenchmarkSetStreamTest, TheDocumentHoldsTheWholeHistory)
{
    TstHistoryOwner owner;
    owner.set = GoldenSet();
    std::string bytes = Save(owner);

    // The body is one string: a 32-bit little-endian length, then the text of every record.
    const std::string text = ReadBytes(GoldenPath("history-all.xml"));
    const uint32_t length = static_cast<uint32_t>(text.size());
    std::string body(reinterpret_cast<const char*>(&length), 4);
    body += text;
    size_t at = bytes.find(body);
    ASSERT_NE(at, std::string::npos);

    std::unique_ptr<TstHistoryOwner> read;
    ASSERT_EQ(Open(bytes, read), 0u);
    EXPECT_EQ(read->set.GetXml(false), text);

    // A text that does not parse is left out; the document still opens.
    std::string garbled = bytes;
    garbled.replace(at + 4, 12, "<<<<<<<<<<<<");
    ASSERT_EQ(Open(garbled, read), 0u);
    EXPECT_TRUE(read->set.IsEmpty());

    // A length beyond the file is damage.
    std::string damaged = bytes;
    damaged.replace(at, 4, "\xF0\xFF\xFF\x00", 4);
    EXPECT_EQ(Open(damaged, read), 0xE000Du);
    // So is a reference to an entry of another class.
    TstOtherMember other;
    TstHistoryOwner wrong;
    wrong.instead = &other;
    EXPECT_EQ(Open(Save(wrong), read), 0xE000Du);
}

TEST_F(BenchmarkSetStreamTest, AHistoryFromTheSettingsWins)
{
    TstHistoryOwner stored;
    stored.set = GoldenSet();
    const std::string document = Save(stored);

    struct Case {
        const char* name;
        std::string setting; // the set as the settings loaded it
        std::string expect;
    };
    const std::string settingsHistory =
        "<benchmarks><recent><benchmark timestamp='7' pages='1'/></recent><day></day><week></week><month></month>"
        "</benchmarks>";
    CBenchmarkSet fromSettings;
    fromSettings.SetXml(settingsHistory);
    const Case cases[] = {
        {"settings with records", settingsHistory, fromSettings.GetXml(false)},
        {"no settings history", "", GoldenSet().GetXml(false)},
        {"an empty settings history", CBenchmarkSet().GetXml(true), GoldenSet().GetXml(false)},
    };
    for (const Case& c : cases) {
        SettingsSandbox sandbox;
        if (!c.setting.empty())
            sandbox.Other().SetString(sandbox.Other().CreateKey(std::string(kSettingsKeyPath) + "\\Sites\\http___h_"),
                                      "Benchmarks", c.setting);
        sandbox.CloseOther();
        CPrefs prefs("http://h/");
        CBenchmarkSet& set = *GetBenchmarkSet(prefs);
        TstHistoryOwner::s_readInto = &set;
        std::unique_ptr<TstHistoryOwner> read;
        EXPECT_EQ(Open(document, read), 0u) << c.name;
        TstHistoryOwner::s_readInto = nullptr;
        EXPECT_EQ(set.GetXml(false), c.expect) << c.name;
    }
}
