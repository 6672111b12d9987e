// The decisions of the small dialogs, apart from their widgets: the New Site Check's start
// address, the Edit Name and Open Location limits, what Open does, the Find Page result texts,
// the file dialogs' type filters and extensions, and the checks of a Save As name.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The longest name Edit Name and the longest address Open Location take, in characters.
inline constexpr size_t kDialogTextMaxLength = 255;

// The New Site Check's start text: the main site's start address when a document with a current
// map exists and the web view shows the map or a page-source view; else the address bar's text.
std::string WizardStartAddress(std::string_view addressBarText, bool hasDocumentAndMap, bool mapOrSourceViewShown,
                               std::string_view startPageUrl);
// The combo's list: the stored entries in order, with text put first when it is not among them.
std::vector<std::string> ListWithStartAddress(const std::vector<std::string>& recent, const std::string& text);

// The first maxChars characters of a UTF-8 text (invalid bytes repaired first), never cut inside
// a character.
std::string CutToCharacters(std::string_view text, size_t maxChars);

// What Open Location does with its text: an empty text is neither stored nor opened; a text is
// stored always and opened unless the program is exiting.
struct LocationOpen {
    bool store = false;
    bool navigate = false;
};
LocationOpen DecideLocationOpen(std::string_view text, int runState);

// The title Find Page shows beside a found page's address: empty when it equals the address.
std::string FoundTitleText(std::string_view address, std::string_view title);

// One type of a file dialog: "HTML Files (*.htm)" and "*.htm*".
struct FileFilter {
    std::string description;
    std::string pattern;
    bool operator==(const FileFilter&) const = default;
};
// "desc|pattern|desc|pattern||" as pairs; an incomplete last pair and empty pairs are dropped.
std::vector<FileFilter> ParseFileFilter(std::string_view filter);
// The type as the file dialog shows it, so that it filters on the pattern: the description's
// parenthesised part replaced by the pattern ("HTML (*.htm*)"), or the pattern appended when
// there is none.
std::string FilterDisplayName(const FileFilter& filter);
// The extension a type gives a name: the first pattern's from its dot to the first wildcard
// ("*.htm*" gives ".htm", "*.csv;*.txt" gives ".csv"); empty for "*.*" and "*".
std::string ExtensionForType(std::string_view pattern);
// The name the dialog answers: unchanged when its file name has an extension; else with the
// type's extension, or the caller's default extension when the type has none.
std::string NameWithExtension(std::string_view path, std::string_view typeExtension, std::string_view defaultExtension);
// The Save As name after a change of type: its file name's extension replaced by extension
// ("site.qchk" gives "site.xml", "site" gives "site.xml").
std::string SwapExtension(std::string_view path, std::string_view extension);

// Save As types, 1-based as the dialog gives them.
inline constexpr int kSaveAsDocument = 1;
inline constexpr int kSaveAsXml = 2;

// Why a file name is refused: the path the error names and the error's code.
struct NameRefusal {
    std::string path;
    uint32_t code = 0;
    bool operator==(const NameRefusal&) const = default;
};
// A name we cannot write to: an existing file, or the folder of a new one, not writable (5).
std::optional<NameRefusal> CheckWritable(std::string_view path);
// The checks of a Save As name; base is the folder the save makes (the document's map folder for
// type 1, the path itself for type 2):
//   1. base exists and the path does not: 0xE0029 on base;
//   2. base ends in a blank or a tab: 123 on the path;
//   3. base's thumbnails file would reach the system's path limit, or a component of base its
//      name limit: 206 on the path;
//   4. the path's folder holds "#": 123 on that folder;
//   5. the file or its folder cannot be written: 5 on the path.
std::optional<NameRefusal> CheckSaveAsName(std::string_view path, int type, std::string_view documentExtension);
