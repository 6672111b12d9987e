// The values behind the option and page-property sheets, free of widgets: the lines of the list
// edits, the domain of a line, the slider labels, the numeric fields' checks and the texts of a
// page's facts. The pages show and collect; what a text means is decided here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/FileTime.h"

class CPrefsStrList;

// The non-empty lines of a multi-line edit; LF, CR LF and a lone CR each end a line.
std::vector<std::string> SplitEditLines(std::string_view text);
// The list's entries, each followed by a line break, as the list edits show them.
std::string JoinEditLines(const std::vector<std::string>& items);
// Empties the list and adds each entry once, in order (Remove, then Add).
void RefillListWithoutDuplicates(CPrefsStrList& list, const std::vector<std::string>& entries);

// The domain a line of the additional-domains list names: everything up to and including the
// first "://" dropped, then cut before the first "/", blanks around it trimmed; none when nothing
// remains.
std::optional<std::string> DomainFromLine(std::string_view line);

// The server-load slider: positions 0-100, 100 ms a step.
inline constexpr int kDelaySliderMin = 0;
inline constexpr int kDelaySliderMax = 100;
// The time-out slider: positions 10-3600, one second a step.
inline constexpr int kTimeoutSliderMin = 10;
inline constexpr int kTimeoutSliderMax = 3600;
// The depth edit's range and what it shows while the whole site is explored.
inline constexpr int kDepthMin = 1;
inline constexpr int kDepthMax = 12;
inline constexpr int kDepthShownForWholeSite = 3;
inline constexpr int32_t kExploreWholeSite = 0x7FFFFFFE;

// The slider position of a stored value, clamped to the slider's range.
int DelaySliderPosition(int32_t pageDelayMs);
int TimeoutSliderPosition(int32_t pageTimeoutMs);
// The labels beside the sliders, from their formats ("%.1f secs delay per page" and
// "%d:%2.2d min:sec").
std::string FormatDelayLabel(std::string_view format, int position);
std::string FormatTimeoutLabel(std::string_view format, int position);

// A numeric field's text as a whole number within [min, max]; none for an empty text, one that
// is not a whole number or one out of range.
std::optional<int32_t> ParseWholeNumber(std::string_view text, int32_t min, int32_t max);
// "Enter a whole number from %d to %d." filled in.
std::string WholeNumberMessage(int32_t min, int32_t max);

// "%s bytes" of a size.
std::string FormatByteCount(uint64_t bytes);
// The texts of a page's facts: "OK" for 200, else the page's status text; an HTTP date, else
// "No date available" or, for the expiry, "Never".
std::string PageStatusLine(int32_t status, std::string_view statusText);
std::string PageModifiedText(FILETIME lastModified);
std::string PageExpiresText(FILETIME expires);

// Whether path names a regular file the user may run.
bool IsRunnableFile(const std::string& path);
// A menu text without its mnemonic marks and shortcut ("View &Source" gives "View Source";
// "&&" stays one "&").
std::string StripMnemonics(std::string_view text);
