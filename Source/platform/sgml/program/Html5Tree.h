// The HTML5 parse of a page: Gumbo (the WHATWG tree-building algorithm) builds the tree a browser
// builds, and the tree goes out as the markup stream (platform/sgml/SgmlStream.h), element by
// element in document order, so the checking side replays it exactly as it replays OpenSP's
// events. Only the parser program and the fuzz targets link this; it reads outside input in C.
//
// What the stream holds:
//   - the document type declaration (its name, and its identifiers when it has any) at its place,
//     and the note that the page names no document type definition (Html5ErrorKind::NoDtd) at
//     the declaration's ">" (a page without a declaration has the fault MissingDoctype);
//   - every element with its position and its attributes in source order: HTML names in lower
//     case, SVG and MathML names in their own case (viewBox, foreignObject), attributes of other
//     namespaces with their prefix (xlink:href); values as written with character references
//     resolved, and a boolean attribute written without a value (or as "") given its own name
//     as its value, as an SGML parse gives it; implied html, head, body and tbody elements at the
//     position of what implied them; the contents of template elements;
//   - text with character references resolved, one data record per source line, so that each
//     line break of the page is one line step of the positions;
//   - comments;
//   - the parse errors that are faults under the HTML Living Standard (what Gumbo, written in
//     2015, still reports for markup that is valid today is dropped), at most kHtml5MaxErrors,
//     each position once per kind.
// Positions count lines at LF, CR LF and a lone CR, and columns in characters from 1.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/sgml/SgmlStream.h"

namespace sgml_program {

inline constexpr size_t kHtml5MaxErrors = 200;
// Gumbo's scope tests walk the whole stack of open elements, so a parse takes time in the square
// of the nesting: a page nested deeper than this is parsed only up to the tag that goes deeper.
inline constexpr size_t kHtml5MaxNesting = 4096;

enum class Html5TreeResult {
    Complete,  // the whole page, the stream ends with its end record
    StreamCap, // the stream reached the cap and is cut there (no end record)
    TooDeep,   // the page was parsed up to the tag that nests deeper than kHtml5MaxNesting
};

struct Html5TreeOutcome {
    Html5TreeResult result = Html5TreeResult::Complete;
    uint32_t errors = 0;    // parse errors Gumbo reported, dropped ones included
    SgmlPosition cutAt;     // TooDeep: where the tag is that the parse stopped at
};

// Called when Gumbo cannot have memory; must not return (Gumbo does not test for failure).
using Html5OutOfMemory = void (*)();

// Parses the page (UTF-8 without a byte-order mark) and appends its whole stream to out: the
// header, the records and, unless the stream reached streamCap bytes, the end record.
Html5TreeOutcome WriteHtml5Stream(std::string_view page, uint32_t streamCap, std::string& out,
                                  Html5OutOfMemory outOfMemory);

// The byte offset of the first start tag that opens an element deeper than limit, counted from
// the tags alone (void elements, raw text and elements that close their like do not nest);
// npos when none does.
size_t FindExcessNesting(std::string_view page, size_t limit);

} // namespace sgml_program
