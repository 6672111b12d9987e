// The site XML: the one XML description of a check that every map, report and export template
// reads. It is written as text, element by element, through a buffered byte output: the quotes,
// blanks, line ends and order of what is written are the interface the templates rely on, so no
// document tree and no serializer stands in between. Memory does not grow with the page count.
//
// Everything that comes from the model (titles, addresses, header values, meta entries, rule
// texts, detail texts) is outside input and is escaped where it is written. Help and detail
// texts keep their markup only when they are a well-formed fragment of a few harmless elements
// (IsSafeMarkupFragment); any other text is written as escaped plain text.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "foundation/FileHandle.h"
#include "maps/XmlMap.h"

class CIssue;
class CPage;
class CRule;
class CSiteMap;
class CXmlDoc;

// Site XML options: bits of the save flags that add or drop parts of the document.
inline constexpr uint32_t kSiteXmlPreview = 0x200;    // pages above id 500 left out
inline constexpr uint32_t kSiteXmlExport = 0x400;     // export: fewer rules and pages, raw addresses
inline constexpr uint32_t kSiteXmlLinks = 0x1000;     // links-in and links-out
inline constexpr uint32_t kSiteXmlThumbs = 0x2000;    // nothing in the XML itself
inline constexpr uint32_t kSiteXmlMimeType = 0x4000;  // type and mime-type
inline constexpr uint32_t kSiteXmlAllPages = 0x8000;  // with kSiteXmlExport: every page of the tree
inline constexpr uint32_t kSiteXmlNoPages = 0x10000;  // no page tree
inline constexpr uint32_t kSiteXmlNoRules = 0x20000;  // no classes and rules
inline constexpr uint32_t kSiteXmlAscii = 0x40000;    // declared ASCII: every other letter as &#N;
inline constexpr uint32_t kSiteXmlMetaData = 0x80000; // meta elements

// Pages with a higher id are left out of a preview.
inline constexpr int32_t kSiteXmlPreviewPageLimit = 500;

// Whether text is a well-formed fragment of the elements p, br, ul, ol, li, code, em, strong,
// span and a, with no attributes but class, an href that is "#" or an http or https address,
// and the handlers of the program's own source link. Texts with neither "<" nor "&" are plain
// text and never come here.
bool IsSafeMarkupFragment(std::string_view text);

// What a site XML holds, noted while it is written: the number of page elements and the ids of
// the pages with at least one issue element, in document order.
struct SiteXmlFacts {
    int64_t pages = 0;
    std::vector<int32_t> pagesWithIssues;
};

// The byte output of the site XML: a file, or a string for a page tree rendered alone. Every
// write is checked; a failure of a file output is a CWriteError naming its path.
class CXmlOutput {
public:
    // Creates (or truncates) the file; a failure is a CWriteError with the path.
    static std::unique_ptr<CXmlOutput> OpenFile(const std::string& path, bool asciiOnly);
    // Appends to text, which must outlive the output.
    explicit CXmlOutput(std::string& text, bool asciiOnly = false);
    ~CXmlOutput();
    CXmlOutput(const CXmlOutput&) = delete;
    CXmlOutput& operator=(const CXmlOutput&) = delete;

    // Bytes as they are (with asciiOnly, every letter above U+007F as a character reference).
    void Write(std::string_view text);
    void Write(char c) { Write(std::string_view(&c, 1)); }
    void WriteNumber(int64_t number);
    // XmlEscape of text.
    void WriteEscaped(std::string_view text);
    // A help or detail text: as it stands when it is a safe markup fragment, else escaped.
    void WriteMarkup(std::string_view text);

    // Flushes and closes a file output, each step checked (with sync, its data also reaches the
    // disk first); a string output has nothing to do.
    void Close(bool sync = false);
    const std::string& GetPath() const { return m_path; }

    // Where the writer notes the pages it writes (none by default).
    void SetFacts(SiteXmlFacts* facts) { m_facts = facts; }
    SiteXmlFacts* GetFacts() const { return m_facts; }

private:
    CXmlOutput(std::string path, bool asciiOnly);
    void Put(std::string_view bytes);
    void PutAscii(std::string_view text);
    [[noreturn]] void ThrowWriteError(int errnoValue) const;

    std::string m_path;
    CFileHandle m_file;
    std::unique_ptr<char[]> m_buffer;
    std::string* m_text = nullptr;
    bool m_asciiOnly = false;
    SiteXmlFacts* m_facts = nullptr;
    // Fragment checks already made: details repeat. Cleared when it grows large.
    std::unordered_map<std::string, bool> m_checked;
    size_t m_checkedBytes = 0;
};

// The writer's steps are static members of the XSL map (maps/XmlMap.h).

// Fills the category list of a report (byte order of the names: one per class of the class
// template, active when the rule base has that class on; then "" and "RULES" inactive, "ALL",
// "INV" and "MAP" active) and records the active names, comma-joined, as the stylesheet's
// "mapActiveCategories" value.
// The rule of an issue when it is a rule of the rule base; null for any other (the site XML and
// the issue map leave such issues out).
const CRule* FindIssueRule(const CIssue& issue);

void SetMapXslParams(CXmlDoc& stylesheet, std::map<std::string, bool>& categories);
