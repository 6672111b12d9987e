// The values behind the option and page-property sheets.
#include "app/SheetValues.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>

#include "app/PageSheets.h"
#include "crawl/Link.h"
#include "crawl/PageHeaders.h"
#include "crawl/Site.h"
#include "crawl/Web.h"
#include "foundation/PrefsList.h"
#include "platform/AsciiCase.h"

// Splits on CR, LF or CRLF and drops empty lines: "a\r\n\r\nb\n" gives ["a", "b"].
std::vector<std::string> SplitEditLines(std::string_view text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos)
            end = text.size();
        if (end > start)
            lines.emplace_back(text.substr(start, end - start));
        if (end == text.size())
            break;
        // A CR directly followed by LF counts as one break; a lone CR or LF counts as one.
        start = end + ((text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1);
    }
    return lines;
}

// Every item, including the last, is followed by "\n"; no items give an empty string.
std::string JoinEditLines(const std::vector<std::string>& items)
{
    std::string text;
    for (const std::string& item : items) {
        text += item;
        text += '\n';
    }
    return text;
}

// Removing each entry before adding it keeps a repeated entry from being held twice.
void RefillListWithoutDuplicates(CPrefsStrList& list, const std::vector<std::string>& entries)
{
    list.SetItems({});
    for (const std::string& entry : entries) {
        list.Remove(entry);
        list.Add(entry);
    }
}

std::optional<std::string> DomainFromLine(std::string_view line)
{
    if (const size_t scheme = line.find("://"); scheme != std::string_view::npos)
        line.remove_prefix(scheme + 3);
    if (const size_t slash = line.find('/'); slash != std::string_view::npos)
        line = line.substr(0, slash);
    line = TrimAsciiWhiteSpace(line);
    if (line.empty())
        return std::nullopt;
    return std::string(line);
}

int DelaySliderPosition(int32_t pageDelayMs)
{
    // One slider step is 100 ms: 2500 ms gives position 25, then the position is clamped to the
    // slider's range.
    return std::clamp(pageDelayMs / 100, kDelaySliderMin, kDelaySliderMax);
}

int TimeoutSliderPosition(int32_t pageTimeoutMs)
{
    // One slider step is 1000 ms: 30000 ms gives 30, clamped to the range.
    return std::clamp(pageTimeoutMs / 1000, kTimeoutSliderMin, kTimeoutSliderMax);
}

namespace {

// The format with its one conversion filled in; the formats are our own labels' texts.
template <typename... Args> std::string FormatText(std::string_view format, Args... args)
{
    // The format is copied so it is null-terminated for snprintf; output longer than 255
    // characters is cut, and a formatting error returns the format unchanged.
    const std::string pattern(format);
    char buffer[256];
    const int length = std::snprintf(buffer, sizeof buffer, pattern.c_str(), args...);
    if (length < 0)
        return pattern;
    return std::string(buffer, std::min<size_t>(static_cast<size_t>(length), sizeof buffer - 1));
}

} // namespace

std::string FormatDelayLabel(std::string_view format, int position)
{
    // A position counts tenths of a second: 25 gives 2.5, passed as a double.
    return FormatText(format, position * 100 / 1000.0);
}

std::string FormatTimeoutLabel(std::string_view format, int position)
{
    // The position is in seconds, split into minutes and the remainder: 90 gives 1 and 30.
    return FormatText(format, position / 60, position % 60);
}

// Parsing into 64 bits lets a number too large for 32 bits fail the range test instead of
// overflowing; from_chars accepts a leading "-" but not "+", and any trailing character refuses
// the text, so " 42 " in 0..100 gives 42.
std::optional<int32_t> ParseWholeNumber(std::string_view text, int32_t min, int32_t max)
{
    text = TrimAsciiWhiteSpace(text);
    if (text.empty())
        return std::nullopt;
    int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < min || value > max)
        return std::nullopt;
    return static_cast<int32_t>(value);
}

std::string WholeNumberMessage(int32_t min, int32_t max)
{
    return "Enter a whole number from " + std::to_string(min) + " to " + std::to_string(max) + ".";
}

std::string FormatByteCount(uint64_t bytes)
{
    // The count is written in full with no digit grouping.
    return std::to_string(bytes) + " bytes";
}

std::string PageStatusLine(int32_t status, std::string_view statusText)
{
    // Status 200 shows "OK"; any other status shows the text the server sent.
    return status == 200 ? std::string("OK") : std::string(statusText);
}

std::string PageModifiedText(FILETIME lastModified)
{
    // A zero time means no date, and a date that formats as empty also gives the fallback text.
    const std::string date = lastModified != 0 ? FormatHttpDate(lastModified) : std::string();
    return date.empty() ? std::string("No date available") : date;
}

std::string PageExpiresText(FILETIME expires)
{
    // Both kNeverExpires and zero show "Never".
    const std::string date = expires != kNeverExpires && expires != 0 ? FormatHttpDate(expires) : std::string();
    return date.empty() ? std::string("Never") : date;
}

bool IsRunnableFile(const std::string& path)
{
    // Requires an existing regular file that access() reports executable; access() checks the
    // process's real user and group ids.
    struct stat info {};
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

// Text after a tab (the shortcut) is dropped, a single "&" is removed and "&&" becomes "&": "Save
// &As...\tCtrl+S" gives "Save As...".
std::string StripMnemonics(std::string_view text)
{
    if (const size_t tab = text.find('\t'); tab != std::string_view::npos)
        text = text.substr(0, tab);
    std::string plain;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '&') {
            if (i + 1 < text.size() && text[i + 1] == '&')
                plain += '&';
            else
                continue;
            // Steps over the second "&" of the pair.
            ++i;
            continue;
        }
        plain += text[i];
    }
    return plain;
}

SiteFacts DescribeSite(const std::string& title, const std::string& path, const CWeb* web)
{
    SiteFacts facts;
    facts.title = title;
    if (!path.empty()) {
        // The folder is the saved path's parent; the size stays 0 when stat fails.
        facts.folder = std::filesystem::path(path).parent_path().string();
        struct stat info {};
        if (::stat(path.c_str(), &info) == 0)
            facts.fileSize = static_cast<uint64_t>(info.st_size);
    }
    if (web != nullptr) {
        // The start address is filled only when a main site exists; the page count is taken
        // whenever a web is given.
        if (const CSite* main = web->GetMainSite())
            facts.startAddress = main->GetStartLink().GetAbsoluteUrl().str();
        facts.pageCount = web->CountPages();
    }
    return facts;
}
