// A simple scan of a page's prolog up to the end of its document type declaration: what may
// come before it (blanks, an XML declaration or other processing instructions, comments), its
// name and whether it has an external identifier or an internal subset.
//
// The scan is deliberately narrow: it accepts only forms that SGML and XML read alike (a
// processing instruction must end in "?>", a comment must hold no "--" before its "-->"), and
// says nothing about anything else.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

struct SgmlDoctype {
    size_t start = 0; // byte offset of "<!DOCTYPE"
    size_t end = 0;   // byte offset just past its closing ">"; 0 with an internal subset
    std::string name;
    bool externalId = false;     // PUBLIC or SYSTEM follows the name
    bool publicId = false;       // it is PUBLIC
    std::string systemId;        // the system literal's text, when there is one
    bool internalSubset = false; // "[" follows (the scan stops there)
};

// The document type declaration that opens the text, or nothing when the text opens otherwise.
std::optional<SgmlDoctype> ScanSgmlDoctype(std::string_view text);

// Whether the page is one of current HTML, by its document type declaration: it has none, or it
// names no document type definition (<!DOCTYPE html>, in any case, also with the legacy system
// identifier "about:legacy-compat"). A declaration that does not open the page is looked for
// in the page's first 64 KiB.
bool NamesNoDocumentTypeDefinition(std::string_view text);
