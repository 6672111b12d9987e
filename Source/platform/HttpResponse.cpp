// Reading and querying a response head, line by line as the transfer delivers it.
#include "platform/HttpResponse.h"

#include <algorithm>

#include "platform/AsciiCase.h"
#include "platform/HttpDate.h"

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Both "X\r\n" and "X\n" become "X".
std::string_view WithoutLineEnd(std::string_view line)
{
    if (!line.empty() && line.back() == '\n')
        line.remove_suffix(1);
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    return line;
}

// Digits only, with no sign or blanks. The test runs before the multiply, so
// "18446744073709551616" is rejected instead of wrapping.
std::optional<uint64_t> ParseDecimal(std::string_view text)
{
    if (text.empty())
        return std::nullopt;
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        uint64_t digit = static_cast<uint64_t>(c - '0');
        if (value > (UINT64_MAX - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

} // namespace

std::string_view TrimHttpBlanks(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// Takes the first match in arrival order. The value is untrimmed and keeps its leading blank.
std::optional<std::string_view> ResponseHead::Find(std::string_view name) const
{
    for (const auto& [key, value] : headers)
        if (EqualsNoCase(key, name))
            return std::string_view(value);
    return std::nullopt;
}

std::optional<std::string> ResponseHead::Value(std::string_view name) const
{
    std::optional<std::string_view> value = Find(name);
    if (!value)
        return std::nullopt;
    return std::string(TrimHttpBlanks(*value));
}

// Looks at every Content-Length line. Repeats with the same number are accepted, and since each
// value is trimmed, "10" and " 10" count as equal.
std::optional<uint64_t> ResponseHead::ContentLength() const
{
    std::optional<uint64_t> length;
    for (const auto& [key, value] : headers) {
        if (!EqualsNoCase(key, "Content-Length"))
            continue;
        std::optional<uint64_t> parsed = ParseDecimal(TrimHttpBlanks(value));
        // Two different lengths leave the body's end unknown, as does a value that is no number.
        if (!parsed || (length && *length != *parsed))
            return std::nullopt;
        length = parsed;
    }
    return length;
}

std::optional<FILETIME> ResponseHead::Date(std::string_view name) const
{
    std::optional<std::string> value = Value(name);
    if (!value)
        return std::nullopt;
    return ParseHttpDate(*value);
}

// The reset also empties raw, so after an interim answer raw holds only the newest block. On
// failure status keeps the 0 of the reset, while raw already holds the line.
bool ResponseHead::StartBlock(std::string_view statusLine)
{
    *this = ResponseHead();
    statusLine = WithoutLineEnd(statusLine);
    raw.append(statusLine).append("\r\n");
    // "HTTP/x.y NNN reason": three digits, then a blank or the end of the line.
    size_t space = statusLine.find(' ');
    if (statusLine.substr(0, 5) != "HTTP/" || space == std::string_view::npos)
        return false;
    std::string_view rest = statusLine.substr(space + 1);
    // "HTTP/1.1 200" with no reason is accepted; "HTTP/1.1 2000" fails because rest[3] is not a
    // blank.
    if (rest.size() < 3 || (rest.size() > 3 && rest[3] != ' ') ||
        !std::all_of(rest.begin(), rest.begin() + 3, [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    version = statusLine.substr(0, space);
    // "HTTP/1.1 404 Not Found" gives 404 with the reason "Not Found".
    status = (rest[0] - '0') * 100 + (rest[1] - '0') * 10 + (rest[2] - '0');
    reason = rest.size() > 4 ? rest.substr(4) : std::string_view();
    return true;
}

void ResponseHead::AddLine(std::string_view line)
{
    line = WithoutLineEnd(line);
    raw.append(line).append("\r\n");
    // A continuation is appended with its leading blanks. Before any header it is dropped, though
    // raw keeps it.
    if (!line.empty() && IsBlank(line.front())) {
        if (!headers.empty())
            headers.back().second.append(line);
        return;
    }
    // A line without a colon stays only in raw.
    size_t colon = line.find(':');
    if (colon == std::string_view::npos)
        return;
    headers.emplace_back(std::string(line.substr(0, colon)), std::string(line.substr(colon + 1)));
}
