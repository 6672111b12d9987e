// Parsing of HTTP date texts by hand: fixed English names, UTC arithmetic through timegm, so the
// result never depends on the locale or the time zone of the machine.
#include "platform/HttpDate.h"

#include "platform/AsciiCase.h"

#include <array>
#include <ctime>

namespace {

// The names are lower case, but IndexOf compares without case, so "Sun", "SUN" and "sun" all
// match.
constexpr std::array<std::string_view, 7> kWeekdays = {"sun", "mon", "tue", "wed", "thu", "fri", "sat"};
constexpr std::array<std::string_view, 7> kLongWeekdays = {"sunday",   "monday", "tuesday", "wednesday",
                                                           "thursday", "friday", "saturday"};
constexpr std::array<std::string_view, 12> kMonths = {"jan", "feb", "mar", "apr", "may", "jun",
                                                      "jul", "aug", "sep", "oct", "nov", "dec"};

// Gives the position of word in names, or -1 when none matches. For kMonths the position is
// already the tm_mon value: "jan" is 0 and "dec" is 11.
template <size_t N> int IndexOf(const std::array<std::string_view, N>& names, std::string_view word)
{
    for (size_t i = 0; i < N; ++i)
        if (EqualsNoCase(word, names[i]))
            return static_cast<int>(i);
    return -1;
}

// A cursor over the text. Word and Number move past whatever they scanned even when the result is
// unusable. Callers give up on the first failure, so nothing ever needs to step back.
class DateReader {
public:
    explicit DateReader(std::string_view text) : m_text(text) {}

    bool AtEnd() const { return m_pos == m_text.size(); }

    // Skips blanks; true when there was at least one.
    bool Blanks()
    {
        size_t start = m_pos;
        while (m_pos < m_text.size() && (m_text[m_pos] == ' ' || m_text[m_pos] == '\t'))
            ++m_pos;
        return m_pos > start;
    }

    bool Take(char c)
    {
        if (m_pos < m_text.size() && m_text[m_pos] == c) {
            ++m_pos;
            return true;
        }
        return false;
    }

    // An empty view when no letter is at the cursor; it matches no name in IndexOf.
    std::string_view Word()
    {
        size_t start = m_pos;
        while (m_pos < m_text.size() &&
               ((m_text[m_pos] >= 'a' && m_text[m_pos] <= 'z') || (m_text[m_pos] >= 'A' && m_text[m_pos] <= 'Z')))
            ++m_pos;
        return m_text.substr(start, m_pos - start);
    }

    // A run of minDigits to maxDigits digits; -1 otherwise. digits gets its length.
    int Number(size_t minDigits, size_t maxDigits, size_t* digits = nullptr)
    {
        size_t start = m_pos;
        int value = 0;
        // Stops after maxDigits digits, so value holds at most four digits and cannot overflow.
        while (m_pos < m_text.size() && m_pos - start < maxDigits && m_text[m_pos] >= '0' && m_text[m_pos] <= '9')
            value = value * 10 + (m_text[m_pos++] - '0');
        size_t count = m_pos - start;
        // A digit right after the run fails the read rather than splitting it: Number(4, 4) on
        // "12345" gives -1. Number(2, 2) on "5:" gives -1 because it found only one digit.
        if (count < minDigits || (m_pos < m_text.size() && m_text[m_pos] >= '0' && m_text[m_pos] <= '9'))
            return -1;
        if (digits)
            *digits = count;
        return value;
    }

private:
    std::string_view m_text;
    size_t m_pos = 0;
};

int Month(std::string_view word)
{
    return IndexOf(kMonths, word);
}

// Two-digit years of RFC 850 dates: 70-99 are 1970-1999, 00-69 are 2000-2069.
int Year(DateReader& reader)
{
    size_t digits = 0;
    // Three digits are rejected, and one digit already fails minDigits 2. "94" gives 1994, "05"
    // gives 2005 and "1994" stays as it is.
    int year = reader.Number(2, 4, &digits);
    if (year < 0 || digits == 3)
        return -1;
    if (digits == 2)
        year += year < 70 ? 2000 : 1900;
    return year;
}

bool Clock(DateReader& reader, std::tm& fields)
{
    // The hour may have one digit ("8:49:37"); minutes and seconds need two. The ranges are
    // checked at the end, so a leap second ":60" is rejected.
    fields.tm_hour = reader.Number(1, 2);
    if (fields.tm_hour < 0 || !reader.Take(':'))
        return false;
    fields.tm_min = reader.Number(2, 2);
    if (fields.tm_min < 0 || !reader.Take(':'))
        return false;
    fields.tm_sec = reader.Number(2, 2);
    return fields.tm_sec >= 0 && fields.tm_hour < 24 && fields.tm_min < 60 && fields.tm_sec < 60;
}

// "GMT", "UTC", "UT" or "+hhmm"/"-hhmm"; the offset in seconds east of UTC.
bool Zone(DateReader& reader, long& offset)
{
    offset = 0;
    // A "+0130" offset gives 5400 and "-0500" gives -18000. Without a sign a name must follow; an
    // empty word fails every comparison.
    int sign = reader.Take('+') ? 1 : reader.Take('-') ? -1 : 0;
    if (sign == 0) {
        std::string_view name = reader.Word();
        return EqualsNoCase(name, "gmt") || EqualsNoCase(name, "utc") || EqualsNoCase(name, "ut");
    }
    int hhmm = reader.Number(4, 4);
    if (hhmm < 0 || hhmm / 100 > 23 || hhmm % 100 > 59)
        return false;
    offset = sign * ((hhmm / 100) * 3600L + (hhmm % 100) * 60L);
    return true;
}

} // namespace

std::optional<FILETIME> ParseHttpDate(std::string_view text)
{
    DateReader reader(text);
    reader.Blanks();
    std::string_view weekday = reader.Word();
    // The weekday is checked only for its spelling, in short or long form.
    if (IndexOf(kWeekdays, weekday) < 0 && IndexOf(kLongWeekdays, weekday) < 0)
        return std::nullopt;

    std::tm fields{};
    int year = -1;
    long offset = 0;
    // A comma after the weekday means RFC 1123 or RFC 850; no comma means the asctime form.
    if (reader.Take(',')) {
        // RFC 1123 "06 Nov 1994 08:49:37 GMT" or RFC 850 "06-Nov-94 08:49:37 GMT".
        reader.Blanks();
        fields.tm_mday = reader.Number(1, 2);
        // A dash after the day requires a dash after the month too, so "06-Nov 94" fails. tm_mday
        // may still be -1 here; the check comes after parsing.
        bool dashed = reader.Take('-');
        if (!dashed && !reader.Blanks())
            return std::nullopt;
        fields.tm_mon = Month(reader.Word());
        if (!(dashed ? reader.Take('-') : reader.Blanks()))
            return std::nullopt;
        year = Year(reader);
        if (!reader.Blanks() || !Clock(reader, fields) || !reader.Blanks() || !Zone(reader, offset))
            return std::nullopt;
    } else {
        // asctime "Nov  6 08:49:37 1994".
        if (!reader.Blanks())
            return std::nullopt;
        fields.tm_mon = Month(reader.Word());
        if (!reader.Blanks())
            return std::nullopt;
        fields.tm_mday = reader.Number(1, 2);
        if (!reader.Blanks() || !Clock(reader, fields) || !reader.Blanks())
            return std::nullopt;
        // asctime has no zone, so offset stays 0 (UTC).
        year = reader.Number(4, 4);
    }
    reader.Blanks();
    // A tm_mon of -1 marks an unknown month, and tm_mday below 1 catches a failed or zero day. A
    // day beyond the month's length is left to the timegm check below.
    if (!reader.AtEnd() || fields.tm_mon < 0 || fields.tm_mday < 1 || year < 1601 || year > 9999)
        return std::nullopt;

    fields.tm_year = year - 1900;
    // timegm normalizes fields in place, so this copy keeps the date as written for the
    // comparison.
    std::tm given = fields;
    time_t seconds = timegm(&fields);
    // timegm moves 31 Feb to 3 March; a date that moved did not exist.
    if (fields.tm_mday != given.tm_mday || fields.tm_mon != given.tm_mon || fields.tm_year != given.tm_year)
        return std::nullopt;
    // The zone's offset is taken off to reach UTC: 09:49:37 +0100 becomes 08:49:37 UTC.
    int64_t utc = static_cast<int64_t>(seconds) - offset;
    // kEarliest is the Unix time of 1601-01-01 (-11644473600), so utc - kEarliest counts seconds
    // since 1601. For 1970-01-01, 11644473600 times 10^7 gives kUnixEpochFileTime. Years up to
    // 9999 keep the product well below 2^64.
    constexpr int64_t kEarliest = -static_cast<int64_t>(kUnixEpochFileTime / kFileTimeUnitsPerSecond);
    // A positive offset on 1601-01-01 can land before 1601 in UTC.
    if (utc < kEarliest)
        return std::nullopt;
    return static_cast<FILETIME>(utc - kEarliest) * kFileTimeUnitsPerSecond;
}
