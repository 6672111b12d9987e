// The check-result history of a site: its series, its XML text, and its places in the settings
// and in the site-check document.
#include "checking/BenchmarkSet.h"

#include <charconv>
#include <ctime>
#include <memory>
#include <optional>
#include <vector>

#include "foundation/DebugLog.h"
#include "foundation/Error.h"
#include "foundation/Escape.h"
#include "foundation/ObjIStream.h"
#include "foundation/ObjOStream.h"
#include "foundation/Prefs.h"
#include "foundation/XmlDoc.h"
#include "platform/AsciiCase.h"

namespace {

// The calendar fields of a time stamp in UTC; none when the year does not fit.
std::optional<std::tm> UtcFields(FILETIME timestamp)
{
    // gmtime_r splits the seconds in UTC, so the period tests below give the same answer in any
    // local time zone.
    std::time_t seconds = static_cast<std::time_t>(FileTimeToUnixTime(timestamp));
    std::tm fields{};
    if (gmtime_r(&seconds, &fields) == nullptr)
        return std::nullopt;
    return fields;
}

// Whether two time stamps fall into one period; stamps without calendar fields never do.
template <typename SamePeriod> bool InOnePeriod(FILETIME a, FILETIME b, SamePeriod same)
{
    std::optional<std::tm> x = UtcFields(a);
    std::optional<std::tm> y = UtcFields(b);
    // The year is compared here, so each predicate only looks at month and day fields; 5 March of
    // two different years is not one day.
    return x && y && x->tm_year == y->tm_year && same(*x, *y);
}

bool SameDay(FILETIME a, FILETIME b)
{
    return InOnePeriod(a, b, [](const std::tm& x, const std::tm& y) {
        return x.tm_mon == y.tm_mon && x.tm_mday == y.tm_mday;
    });
}

// Weeks are counted from 1 January: day of the year (1 for 1 January) divided by 7.
bool SameWeek(FILETIME a, FILETIME b)
{
    return InOnePeriod(a, b, [](const std::tm& x, const std::tm& y) {
        // Worked: 1 January (tm_yday 0) gives 1/7 = 0 and 6 January (yday 5) gives 6/7 = 0, but 7
        // January (yday 6) gives 7/7 = 1. So the first week of a year has six days, and later
        // weeks run 7–13, 14–20 January and so on.
        return (x.tm_yday + 1) / 7 == (y.tm_yday + 1) / 7;
    });
}

bool SameMonth(FILETIME a, FILETIME b)
{
    return InOnePeriod(a, b, [](const std::tm& x, const std::tm& y) { return x.tm_mon == y.tm_mon; });
}

template <typename SamePeriod>
void AddToSeries(std::deque<CBenchmark>& series, const CBenchmark& record, size_t limit, SamePeriod same)
{
    // Only the newest record is compared. A later check of the same period therefore takes the
    // place of the earlier one, and the period ends up holding its latest check.
    if (!series.empty() && same(series.back().timestamp, record.timestamp))
        series.pop_back();
    series.push_back(record);
    // Trimming from the front drops the oldest records: the eighth day added to a seven-day series
    // pushes out the first.
    while (series.size() > limit)
        series.pop_front();
}

// An attribute's number: leading white space, a sign and decimal digits; 0 when missing or not
// a number. Negative values wrap, as the 64-bit and 32-bit fields they go into are unsigned.
uint64_t AttributeNumber(XmlNode element, std::string_view name)
{
    std::optional<std::string> text = GetAttr(element, name);
    if (!text)
        return 0;
    std::string_view rest = *text;
    while (!rest.empty() && IsAsciiWhiteSpace(rest.front()))
        rest.remove_prefix(1);
    // Worked: " -3" loses its space and sign, parses 3 and returns 2^64 − 3, which a uint32_t
    // field then sees as 4294967293. "+12" gives 12, and "12abc" gives 12 because from_chars stops
    // at the first non-digit. A lone "-", "abc" or a number beyond 64 bits makes from_chars report
    // an error, and the result is 0.
    bool negative = !rest.empty() && rest.front() == '-';
    if (!rest.empty() && (rest.front() == '-' || rest.front() == '+'))
        rest.remove_prefix(1);
    uint64_t value = 0;
    if (std::from_chars(rest.data(), rest.data() + rest.size(), value).ec != std::errc())
        return 0;
    return negative ? 0 - value : value;
}

// The priority of an "issues" element as an index, or none outside 1 to 6.
std::optional<size_t> PriorityIndex(XmlNode issues)
{
    uint64_t priority = AttributeNumber(issues, "maxpriority");
    // 0, a missing attribute and anything above 6 are rejected. 6 is accepted as index 5, although
    // AppendRecord never writes that priority.
    if (priority < 1 || priority > CBenchmark::kPriorities)
        return std::nullopt;
    return static_cast<size_t>(priority - 1);
}

bool IsElementNamed(XmlNode node, std::string_view name)
{
    return Type(node) == XmlNodeType::Element && Name(node) == name;
}

CBenchmark ReadRecord(XmlNode element)
{
    CBenchmark record;
    record.timestamp = AttributeNumber(element, "timestamp");
    record.pages = static_cast<uint32_t>(AttributeNumber(element, "pages"));
    // A record with no "full" attribute counts as a full check. A value that reads as 0, including
    // text that is not a number, marks it partial; that matches AppendRecord, which writes
    // full='0' only for partial checks.
    record.fullCheck = !GetAttr(element, "full") || AttributeNumber(element, "full") != 0;
    for (XmlNode child = FirstChild(element); child; child = NextSibling(child)) {
        if (IsElementNamed(child, "issues")) {
            if (std::optional<size_t> index = PriorityIndex(child))
                record.priorityPages[*index] = static_cast<uint32_t>(AttributeNumber(child, "pages"));
        } else if (IsElementNamed(child, "classes")) {
            for (XmlNode entry = FirstChild(child); entry; entry = NextSibling(entry)) {
                // Entries with an out-of-range priority, or child nodes other than "issues", are
                // skipped. An entry without a class attribute is stored under the empty class
                // name.
                std::optional<size_t> index = IsElementNamed(entry, "issues") ? PriorityIndex(entry) : std::nullopt;
                if (index)
                    record.classPages[*index][GetAttr(entry, "class").value_or("")] =
                        static_cast<uint32_t>(AttributeNumber(entry, "pages"));
            }
        }
    }
    return record;
}

void AppendNumber(std::string& out, uint64_t value)
{
    // 24 characters hold the 20 digits of the largest uint64_t, so to_chars has room for any
    // value.
    char digits[24];
    std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, end.ptr);
}

void AppendRecord(std::string& xml, const CBenchmark& record, bool withClasses)
{
    xml += "<benchmark timestamp='";
    AppendNumber(xml, record.timestamp);
    xml += "' label='";
    xml += FormatW3cDateTime(record.timestamp);
    xml += "' pages='";
    AppendNumber(xml, record.pages);
    // The space before '>' is written in either case; ReadRecord reads the attributes by name, so
    // the layout does not matter to it.
    xml += record.fullCheck ? "' >" : "' full='0' >";
    // Priority 6 means "no issue" and is never written.
    for (size_t p = 1; p < CBenchmark::kPriorities; ++p) {
        xml += "<issues maxpriority='";
        AppendNumber(xml, p);
        xml += "' pages='";
        AppendNumber(xml, record.priorityPages[p - 1]);
        xml += "' />";
    }
    // GetXml asks for classes only in the recent series; day, week and month records are written
    // without their per-class counts.
    if (withClasses) {
        xml += "<classes>";
        for (size_t p = 1; p < CBenchmark::kPriorities; ++p) {
            for (const auto& [className, pages] : record.classPages[p - 1]) {
                xml += "<issues maxpriority='";
                AppendNumber(xml, p);
                xml += "' class='";
                // Class names are escaped because they go inside a quoted attribute; the numbers
                // around them need no escaping.
                xml += XmlEscape(className);
                xml += "' pages='";
                AppendNumber(xml, pages);
                xml += "' />";
            }
        }
        xml += "</classes>";
    }
    xml += "</benchmark>";
}

} // namespace

void CBenchmarkSet::AddBenchmark(const CBenchmark& record)
{
    // The recent series never merges, so every call adds a record to it, and it keeps the last
    // eight checks whatever their dates.
    AddToSeries(m_recent, record, kRecentLimit, [](FILETIME, FILETIME) { return false; });
    AddToSeries(m_days, record, kDayLimit, SameDay);
    AddToSeries(m_weeks, record, kWeekLimit, SameWeek);
    AddToSeries(m_months, record, kMonthLimit, SameMonth);
}

std::string CBenchmarkSet::GetXml(bool onlyFull) const
{
    struct Section {
        const char* name;
        const std::deque<CBenchmark>& series;
        bool withClasses;
    };
    // This order fixes the order of the elements in the text; SetXml finds the series by element
    // path, so it does not depend on the order.
    const Section sections[] = {
        {"recent", m_recent, true},
        {"day", m_days, false},
        {"week", m_weeks, false},
        {"month", m_months, false},
    };
    std::string xml = "<benchmarks>";
    for (const Section& section : sections) {
        // Each series element is written even when it is empty, e.g. "<day></day>", and onlyFull
        // filters single records, not whole series.
        xml += '<';
        xml += section.name;
        xml += '>';
        for (const CBenchmark& record : section.series) {
            if (!onlyFull || record.fullCheck)
                AppendRecord(xml, record, section.withClasses);
        }
        xml += "</";
        xml += section.name;
        xml += '>';
    }
    xml += "</benchmarks>";
    return xml;
}

void CBenchmarkSet::SetXml(std::string_view text)
{
    // Settings and documents come from other people: parsed with the limits on and nothing
    // external read.
    CXmlDoc doc;
    // Per the header, a text that does not parse throws out of here before any series is touched.
    doc.LoadXML(text, XmlSourceKind::Outside);
    struct Section {
        const char* path;
        std::deque<CBenchmark>& series;
    };
    Section sections[] = {
        {"/benchmarks/recent/benchmark", m_recent},
        {"/benchmarks/day/benchmark", m_days},
        {"/benchmarks/week/benchmark", m_weeks},
        {"/benchmarks/month/benchmark", m_months},
    };
    // All four series are read into read first and appended only afterwards, so nothing is added
    // unless every path was selected and read.
    std::array<std::vector<CBenchmark>, std::size(sections)> read;
    for (size_t i = 0; i < std::size(sections); ++i) {
        for (XmlNode element : doc.SelectNodes(sections[i].path))
            read[i].push_back(ReadRecord(element));
    }
    for (size_t i = 0; i < std::size(sections); ++i)
        sections[i].series.insert(sections[i].series.end(), read[i].begin(), read[i].end());
}

void CBenchmarkSet::Load()
{
    m_setting.Load();
    // An empty setting leaves the series as they are; Load never clears them.
    if (m_setting.Get().empty())
        return;
    try {
        SetXml(m_setting.Get());
    } catch (CError* e) {
        CErrorHolder held(e);
        LogPrintf(LOG_ERRORS, "CBenchmarkSet::Load: the stored history does not parse (error %u), left out\n",
                  held->GetCode());
    }
}

void CBenchmarkSet::Save()
{
    // Only full checks reach the settings, while Write below stores every check in the document.
    m_setting = GetXml(true);
    m_setting.Save();
}

void CBenchmarkSet::Write(CObjOStream& os) const
{
    LogPrintf(LOG_TRACE, "CBenchmarkSet::Write\n");
    os.WriteString(GetXml(false));
}

void CBenchmarkSet::Read(CObjIStream& is)
{
    LogPrintf(LOG_TRACE, "CBenchmarkSet::Read\n");
    std::string text = is.ReadString();
    // A history the settings already hold wins over the document's.
    if (text.empty() || !IsEmpty())
        return;
    try {
        SetXml(text);
    } catch (CError* e) {
        CErrorHolder held(e);
        LogPrintf(LOG_ERRORS, "CBenchmarkSet::Read: the document's history does not parse (error %u), left out\n",
                  held->GetCode());
    }
}

CBenchmarkSet* GetBenchmarkSet(CPrefs& prefs)
{
    // dynamic_cast gives null when the settings' extension object is not a CBenchmarkSet.
    return dynamic_cast<CBenchmarkSet*>(&prefs.GetExtension());
}

void InstallBenchmarkSetFactory()
{
    // The lambda runs once per settings object, so each one gets a CBenchmarkSet of its own.
    SetPrefsExtensionFactory([] { return std::make_unique<CBenchmarkSet>(); });
}

void RegisterBenchmarkSetClass()
{
    // Registration lets object streams create and read a CBenchmarkSet by its class tag.
    RegisterPersistentClass<CBenchmarkSet>();
}
