// Splitting the parser's message texts: lines, the file part, fields, numbers.
#include "platform/sgml/SgmlMessage.h"

#include "platform/sgml/SgmlUtf8.h"

#include <array>
#include <limits>

namespace {

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Every character outside printable ASCII becomes one "?"; a byte that starts no character too.
std::string Printable(std::string_view line)
{
    std::string out;
    out.reserve(line.size());
    for (size_t i = 0; i < line.size();) {
        char c = line[i];
        if (c >= 0x20 && c <= 0x7E) {
            out += c;
            ++i;
            continue;
        }
        out += '?';
        uint32_t codePoint = 0;
        // Decode gives the length of the character starting at i, so a two-byte "é" becomes one
        // "?"; a length of 0 skips a single byte.
        size_t length = sgml_utf8::Decode(line, i, codePoint);
        i += length == 0 ? 1 : length;
    }
    return out;
}

// Where the first ":<digits>:<digits>:" starts (the end of the file part), or npos.
size_t FindLocation(std::string_view line)
{
    // Each colon is tried as the end of the file part: in "C:\a.htm:3:0:E: x" the drive colon
    // fails because "\" is no digit, and 8 is returned.
    for (size_t colon = line.find(':'); colon != std::string_view::npos; colon = line.find(':', colon + 1)) {
        size_t i = colon + 1;
        size_t start = i;
        while (i < line.size() && IsDigit(line[i]))
            ++i;
        // Each number needs at least one digit and a colon after it.
        if (i == start || i >= line.size() || line[i] != ':')
            continue;
        start = ++i;
        while (i < line.size() && IsDigit(line[i]))
            ++i;
        if (i > start && i < line.size() && line[i] == ':')
            return colon;
    }
    return std::string_view::npos;
}

// "<digits>.<digits>:<letter>:" at the start: a message without location.
bool StartsWithNumberAndType(std::string_view line)
{
    size_t i = 0;
    while (i < line.size() && IsDigit(line[i]))
        ++i;
    if (i == 0 || i >= line.size() || line[i] != '.')
        return false;
    size_t start = ++i;
    while (i < line.size() && IsDigit(line[i]))
        ++i;
    // "12.34:E: x" matches; a letter must sit between the two colons, and the line must go on to
    // the second colon.
    return i > start && i + 2 < line.size() && line[i] == ':' && line[i + 2] == ':' &&
        ((line[i + 1] >= 'A' && line[i + 1] <= 'Z') || (line[i + 1] >= 'a' && line[i + 1] <= 'z'));
}

// Splits at ":" into at most `most` fields; the last keeps every further ":".
std::vector<std::string_view> SplitFields(std::string_view text, size_t most)
{
    std::vector<std::string_view> fields;
    // Stops one field short so the last takes the rest: "a:b:c:d" with most 3 gives "a", "b",
    // "c:d". There is always at least one field, even for text without a colon.
    while (fields.size() + 1 < most) {
        size_t colon = text.find(':');
        if (colon == std::string_view::npos)
            break;
        fields.push_back(text.substr(0, colon));
        text.remove_prefix(colon + 1);
    }
    fields.push_back(text);
    return fields;
}

// A decimal number; 0 when it is empty, not a number or too large.
uint32_t Decimal(std::string_view field)
{
    uint64_t value = 0;
    if (field.empty())
        return 0;
    for (char c : field) {
        if (!IsDigit(c))
            return 0;
        value = value * 10 + static_cast<uint64_t>(c - '0');
        // Checked after each digit, and the uint64 cannot overflow first, since (2^32 - 1) * 10 +
        // 9 fits.
        if (value > std::numeric_limits<uint32_t>::max())
            return 0;
    }
    return static_cast<uint32_t>(value);
}

// A place in the text (line, column counted from 0) as a position counted from 1; the
// event's position when the text gives no line.
void Place(std::string_view lineField, std::string_view columnField, uint32_t eventLine, uint32_t eventColumn,
    uint32_t& line, uint32_t& column)
{
    line = Decimal(lineField);
    if (line == 0) {
        line = eventLine;
        column = eventColumn;
        return;
    }
    uint32_t zeroBased = Decimal(columnField);
    // The largest value is kept rather than wrapping to 0 on adding 1.
    column = zeroBased == std::numeric_limits<uint32_t>::max() ? zeroBased : zeroBased + 1;
}

std::string_view WithoutLeadingBlanks(std::string_view text)
{
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    return text;
}

// The number after its first "."; only its digits count (the parser's numbers are decimal), so
// that a damaged text can neither name another rule nor pass for an entity message.
std::string MessageNumber(std::string_view field)
{
    // "1.3x8" gives "38"; a field without a dot keeps all its digits, and a field without digits
    // gives "".
    size_t dot = field.find('.');
    if (dot != std::string_view::npos)
        field.remove_prefix(dot + 1);
    std::string number;
    for (char c : field) {
        if (IsDigit(c))
            number += c;
    }
    return number;
}

void SplitFirstLine(std::string_view line, uint32_t eventLine, uint32_t eventColumn, SgmlMessage& message)
{
    // A line that starts like "12.34:E:" is taken as having no location, even when a later
    // ":<digits>:<digits>:" appears in its text.
    size_t location = StartsWithNumberAndType(line) ? std::string_view::npos : FindLocation(line);
    bool located = location != std::string_view::npos;
    std::vector<std::string_view> fields = SplitFields(located ? line.substr(location + 1) : line, located ? 5 : 3);
    size_t n = fields.size();
    message.text = WithoutLeadingBlanks(fields[n - 1]);
    if (n >= 2)
        message.type = fields[n - 2];
    if (n >= 3)
        message.number = MessageNumber(fields[n - 3]);
    std::string_view lineField = located && n >= 5 ? fields[n - 5] : std::string_view();
    std::string_view columnField = located && n >= 4 ? fields[n - 4] : std::string_view();
    Place(lineField, columnField, eventLine, eventColumn, message.line, message.column);
    // These numbers are all reported as the single entity message, whatever their text.
    if (message.number == "25" || message.number == "325" || message.number == "338") {
        message.number = "ValEntity";
        message.entity = true;
    }
}

SgmlMessagePlace SplitLaterLine(std::string_view line, uint32_t eventLine, uint32_t eventColumn)
{
    SgmlMessagePlace place;
    // Later lines carry only file, line, column and text; without a location the whole line is
    // text at the event's place.
    size_t location = FindLocation(line);
    if (location == std::string_view::npos) {
        place.text = WithoutLeadingBlanks(line);
        place.line = eventLine;
        place.column = eventColumn;
        return place;
    }
    std::vector<std::string_view> fields = SplitFields(line.substr(location + 1), 3);
    size_t n = fields.size();
    place.text = WithoutLeadingBlanks(fields[n - 1]);
    Place(n >= 3 ? fields[n - 3] : std::string_view(), n >= 2 ? fields[n - 2] : std::string_view(), eventLine,
        eventColumn, place.line, place.column);
    return place;
}

bool StartsWith(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

} // namespace

SgmlMessage SplitSgmlMessage(std::string_view text, uint32_t eventLine, uint32_t eventColumn)
{
    SgmlMessage message;
    // Kept when the text has no non-empty line; otherwise the first line sets the place again.
    message.line = eventLine;
    message.column = eventColumn;
    bool first = true;
    while (!text.empty()) {
        // "\r" and "\n" each end a line, so "\r\n" leaves an empty line that is skipped below.
        size_t end = text.find_first_of("\r\n");
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.empty())
            continue;
        // Made printable before splitting, so every field holds only printable ASCII.
        std::string printable = Printable(line);
        // The first non-empty line is the message itself; each further one adds a place.
        if (first)
            SplitFirstLine(printable, eventLine, eventColumn, message);
        else
            message.places.push_back(SplitLaterLine(printable, eventLine, eventColumn));
        first = false;
    }
    return message;
}

bool IsUrlAccessMessage(const SgmlMessage& message, std::string_view wholeText)
{
    static constexpr std::array<std::string_view, 16> kPrefixes = {
        "uncompletable relative HTTP URL",
        "empty port number in HTTP URL",
        "invalid port number in HTTP URL",
        "empty host in HTTP URL",
        "could not resolve host",
        "no address record for host name",
        "cannot create socket",
        "error connecting to",
        "error sending request to",
        "error receiving from host",
        "error closing connection to host",
        "could not get ",
        "invalid host number",
        "only HTTP scheme supported",
        "URL Redirected to",
        "URL not supported by this version",
    };
    // Prefixes are matched only at the start of the split message text.
    for (std::string_view prefix : kPrefixes) {
        if (StartsWith(message.text, prefix))
            return true;
    }
    if (StartsWith(message.text, "host \"") && message.text.find("\" not found") != std::string::npos)
        return true;
    // Searches the raw whole text from its second character on, so a match at its very start does
    // not count here, and a text of one character or none never matches.
    return wholeText.size() > 1 && wholeText.find("URL not supported by this version", 1) != std::string_view::npos;
}
