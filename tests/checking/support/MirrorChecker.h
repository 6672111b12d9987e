// A checker for tests and benchmarks: it replays a well-formed XHTML file through the DOM
// operations the way a markup checker mirrors a page (every element and attribute name as an
// outside name, the element's line in the file, column 1, text type 1 for block elements and 0
// for the others, text and comments in document order). Options make it misbehave or record
// links. Registered for the kind "html" by RegisterMirrorChecker; later checker tests use it as
// the page around their own checker.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "checking/CheckerRegistry.h"
#include "checking/Validator.h"

namespace checking_test {

// An attribute that the checker turns into a link, as parse-link rules do.
struct MirrorLinkAttribute {
    std::string element;   // local element name, e.g. "iframe"
    std::string attribute; // e.g. "src"
    int32_t linkType = 1;
    bool parseInline = false;
    std::string expectedMimeType;
};

struct MirrorOptions {
    // Throw a CMsgError when about to open the n-th element of a file (from 1); 0 never.
    int throwAtElement = 0;
    // Throw a CMsgError when about to open an element of this local name; "" never.
    std::string throwAtName;
    // Elements ("div") opened at the end of the file and never closed.
    int leaveOpen = 0;
    std::vector<MirrorLinkAttribute> links;
    // Documents replayed in place of loading the file of that path (benchmarks time the model
    // without the parse of the file).
    std::map<std::string, std::shared_ptr<const CXmlDoc>> preloaded;
    // Files the checker was run on, in order, and the address of the root's page for each.
    std::vector<std::string> parsedFiles;
    std::vector<std::string> checkedUrls;
};

// The options every mirror checker of the process reads; tests reset them (ScopedMirrorOptions).
MirrorOptions& GetMirrorOptions();

class ScopedMirrorOptions {
public:
    ScopedMirrorOptions() { GetMirrorOptions() = {}; }
    ~ScopedMirrorOptions() { GetMirrorOptions() = {}; }
    ScopedMirrorOptions(const ScopedMirrorOptions&) = delete;
    ScopedMirrorOptions& operator=(const ScopedMirrorOptions&) = delete;
    MirrorOptions& operator*() const { return GetMirrorOptions(); }
    MirrorOptions* operator->() const { return &GetMirrorOptions(); }
};

class CMirrorChecker : public CValidator {
public:
    explicit CMirrorChecker(CValidator& creator) : CValidator(creator) {}

    std::string GetKind() const override { return "html"; }
    // A file that does not load as XML mirrors nothing.
    void ParseMimeType(const std::string& path, std::string_view mimeType) override;

private:
    void Mirror(XmlNode element, int& elements);
};

// The text type the mirror checker gives an element name.
uint32_t MirrorTextType(std::string_view localName);

// Registers CMirrorChecker for "html".
void RegisterMirrorChecker();

// Registers a factory for a kind for as long as it lives; the previous one returns after.
class ScopedChecker {
public:
    ScopedChecker(std::string kind, CheckerFactory factory);
    ~ScopedChecker();
    ScopedChecker(const ScopedChecker&) = delete;
    ScopedChecker& operator=(const ScopedChecker&) = delete;

private:
    std::string m_kind;
    CheckerFactory m_previous;
};

// The mirror checker for "html" while it lives.
class ScopedMirrorChecker : public ScopedChecker {
public:
    ScopedMirrorChecker();
};

} // namespace checking_test
