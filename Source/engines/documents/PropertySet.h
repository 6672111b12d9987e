// The summary information property set of a compound file ("\005SummaryInformation"): the text
// properties 2 (title) to 9 (revision number).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

inline constexpr char kSummaryInformationStream[] = "\005SummaryInformation";

// Property ids of the summary information section.
enum SummaryProperty : uint32_t {
    kPropertyCodePage = 1,
    kPropertyTitle = 2,
    kPropertySubject = 3,
    kPropertyAuthor = 4,
    kPropertyKeywords = 5,
    kPropertyComments = 6,
    kPropertyTemplate = 7,
    kPropertyLastAuthor = 8,
    kPropertyRevisionNumber = 9,
};

// The non-empty text values of properties 2 to 9, in property-number order, as UTF-8: wide
// strings (VT_LPWSTR) and narrow strings (VT_LPSTR, in the code page of property 1, else
// windows-1252), each ending at its first NUL. Values of other types, and values or offsets
// beyond their section, are skipped; a damaged stream gives what could be read.
std::vector<std::pair<uint32_t, std::string>> ReadSummaryProperties(std::span<const uint8_t> stream);
