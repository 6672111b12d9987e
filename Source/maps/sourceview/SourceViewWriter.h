// The annotated source view's writer: the transformed template text with the page's source
// spliced in line by line (or a list of the issues), each issue as a marker block at its line and
// column, and the script that scrolls to a chosen marker.
//
// The writer is a pure function of its arguments: the caller reads and decodes the page, runs the
// template and collects the issues. The view is shown by a web view that offers the program's
// script bridge, so nothing of the page or of a document's rules becomes live markup: the source
// is written as text, character by character, and every marker field is escaped or checked.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "crawl/Issue.h"

class CXmlOutput;

// The view stops growing past this many bytes: the walk ends at the next line end.
inline constexpr uint64_t kSourceViewBudget = 256ull * 1024 * 1024;

// One category reference of an issue's rule.
struct SourceViewReference {
    std::string address; // the standard's address; a reference without one is not written
    std::string name;
    std::string section;
};

// One issue as the view shows it.
struct SourceViewIssue {
    std::string ruleId;
    int priority = 6;
    std::string description;
    std::string detail; // the issue's first detail text, or ""
    std::string help;
    std::vector<SourceViewReference> references;
    std::vector<IssuePosition> positions; // none: shown at (1, 1) in a source view
};

// How a view was written.
struct SourceViewOutcome {
    bool sourceMode = false;
    // The walk stopped at the budget after this line (0: the whole source was written).
    int32_t cutAfterLine = 0;
    uint64_t bytes = 0; // bytes written
};

// Writes the view into out. source: the page's text in UTF-8 (a byte that is no UTF-8 is shown
// as U+FFFD); transformed: the template's output; line and column: the marker to scroll to
// (line <= 0: none); graphicsUrl: the address of the graphics folder, ending in "/", under which
// the markers name "Report/p1.png" and the like. Errors of out (a CWriteError) pass through.
SourceViewOutcome WriteSourceView(std::string_view source, std::string_view transformed,
                                  const std::vector<SourceViewIssue>& issues, int32_t line, int32_t column,
                                  std::string_view graphicsUrl, CXmlOutput& out,
                                  uint64_t budget = kSourceViewBudget);

// A rule id for a double-quoted script string inside a single-quoted attribute: ASCII letters,
// digits, "_", "-" and "." as they are, every other character as \uXXXX (UTF-16 units).
std::string EscapeRuleIdForScript(std::string_view ruleId);
