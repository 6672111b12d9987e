// Reads a written source view back with libxml2's HTML parser (network and entities off), for
// the view tests and the fuzz target: which elements and attributes it holds, and the text of
// the source block without the marker blocks.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct ViewFacts {
    bool parsed = false;
    std::vector<std::string> elements;   // element names in document order
    std::vector<std::string> attributes; // "element attribute=value" in document order
    std::string sourceText;              // text inside div.source, markers and CR left out
    std::string title;
    int sourceBlocks = 0; // div elements of class "source"
};

ViewFacts ReadViewHtml(std::string_view html);

// The source as the view shows it as text: "<", ">" and "&" themselves, CR left out, NUL, the
// other C0 controls but TAB and LF, DEL and each bad UTF-8 subpart as U+FFFD, ten blanks on an
// empty line, every line ended by LF.
std::string ExpectedSourceText(std::string_view source);

// The first problem with what the view's parse holds: an element or attribute that neither the
// writer nor the shipped template makes, or a handler other than their fixed ones; "" if none.
std::string ForeignMarkup(const ViewFacts& facts);
