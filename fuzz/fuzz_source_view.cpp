// Fuzz target: the annotated source view's writer over a decoded page. The input gives a charset
// label (one of a few), up to 64 positions, the line and column to select and the page's bytes;
// the view is written twice (the source spliced in, and the issue list) with a 1 MiB budget.
// Each view must be valid UTF-8 without NUL; libxml2's HTML parser must find only the elements
// and attributes the writer and the template make; the text of the source block without the
// markers must be the page as the view shows it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "checking/MarkupCopy.h"
#include "foundation/Utf8.h"
#include "maps/SiteXml.h"
#include "maps/sourceview/SourceViewWriter.h"
#include "maps/sourceview/ViewHtml.h"
#include "platform/XmlLayer.h"

namespace {

constexpr uint64_t kBudget = 1024 * 1024;
// Unclosed "<" nest the view's spans and the reader stops at 256 levels, so the text is compared
// only below this many "<" in the page.
constexpr size_t kMaxComparedAngles = 200;
constexpr const char* kLabels[] = {"", "utf-8", "windows-1252", "utf-16le", "utf-16be", "shift_jis", "iso-2022-jp",
                                   "x\"><script>"};
constexpr std::string_view kSourceT = "<!DOCTYPE html><html><head><title>t</title></head><body onload=\"selectLine()\">"
                                      "<div class=\"source\"><source-code></source-code></div></body></html>";
constexpr std::string_view kListT = "<!DOCTYPE html><html><head><title>t</title></head><body onload=\"selectLine()\">"
                                    "<div class=\"source\"><issue-list></issue-list></div></body></html>";

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

int32_t ReadInt(const uint8_t*& data, size_t& size)
{
    uint32_t value = 0;
    if (size >= 4) {
        std::memcpy(&value, data, 4);
        data += 4;
        size -= 4;
    }
    return static_cast<int32_t>(value);
}

// Characters XML cannot hold are left out by the HTML parser: left out of both sides.
std::string WithoutNonCharacters(std::string_view text)
{
    std::string out;
    size_t pos = 0;
    while (pos < text.size()) {
        Utf8Char c = DecodeUtf8Char(text, pos);
        if (!c.valid || (c.codePoint != 0xFFFE && c.codePoint != 0xFFFF))
            out.append(text.substr(pos, c.length));
        pos += c.length;
    }
    return out;
}

void CheckView(const std::string& view)
{
    Check(IsValidUtf8(view));
    Check(view.find('\0') == std::string::npos);
    ViewFacts facts = ReadViewHtml(view);
    Check(facts.parsed);
    Check(ForeignMarkup(facts).empty());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    InitXmlLayer(); // the engine's messages go to the debug log
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const char* label = kLabels[data[0] % (sizeof kLabels / sizeof kLabels[0])];
    size_t count = data[1] % 65;
    data += 2;
    size -= 2;
    SourceViewIssue issue;
    issue.ruleId = "Err'\"</script>";
    issue.description = "<b>d</b>";
    issue.detail = "<img src=x onerror=alert(1)>";
    issue.help = "<p>help</p>";
    for (size_t i = 0; i < count && size >= 8; ++i) {
        int32_t line = ReadInt(data, size);
        int32_t column = ReadInt(data, size);
        issue.positions.push_back({line, column});
    }
    int32_t line = ReadInt(data, size);
    int32_t column = ReadInt(data, size);
    std::string decoded = DecodeMarkupPage(std::string_view(reinterpret_cast<const char*>(data), size), label);
    std::vector<SourceViewIssue> issues = {issue, SourceViewIssue()};

    std::string view;
    CXmlOutput out(view);
    SourceViewOutcome outcome = WriteSourceView(decoded, kSourceT, issues, line, column, "file:///g/", out, kBudget);
    Check(outcome.sourceMode);
    CheckView(view);
    std::string expected = ExpectedSourceText(decoded);
    std::string shown = WithoutNonCharacters(ReadViewHtml(view).sourceText);
    if (static_cast<size_t>(std::count(decoded.begin(), decoded.end(), '<')) > kMaxComparedAngles) {
        // Too deep for the reader to give the text back whole.
    } else if (outcome.cutAfterLine == 0) {
        Check(shown == WithoutNonCharacters(expected) + "\n");
    } else {
        Check(WithoutNonCharacters(expected).starts_with(shown.substr(0, shown.size() > 0 ? shown.size() - 1 : 0)));
    }

    std::string list;
    CXmlOutput listOut(list);
    Check(!WriteSourceView(decoded, kListT, issues, line, column, "file:///g/", listOut, kBudget).sourceMode);
    CheckView(list);
    return 0;
}
