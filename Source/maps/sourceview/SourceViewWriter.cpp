// WriteSourceView: the placeholder search, the scroll script, the source walk and the markers.
#include "maps/sourceview/SourceViewWriter.h"

#include <charconv>
#include <cstring>
#include <unordered_map>

#include "foundation/DebugLog.h"
#include "foundation/Escape.h"
#include "foundation/Utf8.h"
#include "maps/SiteXml.h"
#include "maps/sourceview/IssuePositions.h"
#include "platform/AsciiCase.h"

namespace {

// Past the budget the walk still ends its line; a line that runs on this far beyond it is cut.
constexpr uint64_t kLineSlack = 1024 * 1024;
// Fragment checks remembered at once.
constexpr size_t kMaxCheckedTexts = 1024;

// EndLine writes these in place of the text of a line that has no characters.
constexpr std::string_view kTenBlanks = "          ";
constexpr std::string_view kLineEnd = "</span>\n";
// Written for each '>', closing the span that Walk opens at each '<'.
constexpr std::string_view kTagEnd = "&gt;</span>";

// A short text composed in place, for the spans written once per tag and per line.
class Composer {
public:
    // memcpy writes with no size test, so each composition must stay within the 160-byte buffer;
    // the spans that Walk composes hold at most two numbers.
    Composer& operator<<(std::string_view text)
    {
        std::memcpy(m_text + m_size, text.data(), text.size());
        m_size += text.size();
        return *this;
    }
    Composer& operator<<(int64_t number)
    {
        // to_chars is bounded by the buffer's end, unlike the text operator.
        auto [end, ec] = std::to_chars(m_text + m_size, m_text + sizeof m_text, number);
        m_size = static_cast<size_t>(end - m_text);
        return *this;
    }
    std::string_view View() const { return std::string_view(m_text, m_size); }

private:
    char m_text[160]; // the longest span with two 20-digit numbers fits
    size_t m_size = 0;
};

// Counts what goes to the output.
class Sink {
public:
    explicit Sink(CXmlOutput& out) : m_out(out) {}
    void Put(std::string_view text)
    {
        // Every byte is counted before it is written, and Walk's budget tests read this count.
        m_bytes += text.size();
        m_out.Write(text);
    }
    void Put(int64_t number)
    {
        char digits[24];
        auto [end, ec] = std::to_chars(digits, digits + sizeof digits, number);
        Put(std::string_view(digits, static_cast<size_t>(end - digits)));
    }
    // A help or detail text: as it stands when it is a safe markup fragment, else escaped. The
    // same texts come back for many markers, so each check is remembered.
    void PutMarkup(const std::string& text)
    {
        // A text with no '<' or '&' holds no markup to check, so it is escaped without consulting
        // the cache.
        if (text.find_first_of("<&") == std::string::npos) {
            Put(XmlEscape(text));
            return;
        }
        auto found = m_checked.find(text);
        if (found == m_checked.end()) {
            // Once 1024 texts are cached, the whole cache is dropped, which bounds its memory;
            // later texts are checked again.
            if (m_checked.size() >= kMaxCheckedTexts)
                m_checked.clear();
            found = m_checked.emplace(text, IsSafeMarkupFragment(text)).first;
        }
        if (found->second)
            Put(text);
        else
            Put(XmlEscape(text));
    }
    uint64_t Bytes() const { return m_bytes; }

private:
    CXmlOutput& m_out;
    uint64_t m_bytes = 0;
    std::unordered_map<std::string, bool> m_checked;
};

// The scheme test ignores letter case, and only these two schemes become links in a marker.
bool IsHttpAddress(std::string_view address)
{
    return StartsWithNoCase(address, "http://") || StartsWithNoCase(address, "https://");
}

class ViewWriter {
public:
    // The graphics address is escaped once here and reused in every marker.
    ViewWriter(const std::vector<SourceViewIssue>& issues, std::string_view graphicsUrl, Sink& sink)
        : m_issues(issues), m_graphics(XmlEscapeUrl(graphicsUrl)), m_sink(sink)
    {
    }

    void Script(int32_t line, int32_t column)
    {
        m_sink.Put("<script type='text/javascript'>");
        // A line of 0 or below still defines selectLine, but with an empty body, so calling it
        // does nothing.
        if (line <= 0) {
            m_sink.Put("function selectLine() {}");
        } else {
            m_sink.Put("function selectLine() {var oMessageElement = document.all[ 'err-l");
            m_sink.Put(line);
            m_sink.Put("c");
            m_sink.Put(column);
            m_sink.Put("' ];if ( oMessageElement ) { if ( oMessageElement.length ) "
                       "oMessageElement[0].scrollIntoView(true); else oMessageElement.scrollIntoView(true); }}");
        }
        m_sink.Put("</script>");
    }

    // The markers of one issue at a position: the marker, the help block, the clearing break.
    void Marker(const SourceViewIssue& issue, int32_t line, int32_t column)
    {
        // Each issue at one position writes its own div with the same id.
        m_sink.Put(" <div id='err-l");
        m_sink.Put(line);
        m_sink.Put("c");
        m_sink.Put(column);
        m_sink.Put("' class='err' >  <div class='col1'><img src='");
        m_sink.Put(m_graphics);
        m_sink.Put("Report/p");
        // The priority picks the picture, for example priority 2 gives "Report/p2.png".
        m_sink.Put(issue.priority);
        m_sink.Put(".png' alt='Priority ");
        m_sink.Put(issue.priority);
        m_sink.Put("'> </div>  <div class='col2'>   <div>");
        m_sink.Put(XmlEscape(issue.description));
        m_sink.Put(" ");
        // The detail is kept as markup only when IsSafeMarkupFragment accepts it, and is escaped
        // otherwise.
        m_sink.PutMarkup(issue.detail);
        m_sink.Put("</div>   <div class='line'><span class='line'>Line ");
        m_sink.Put(line);
        m_sink.Put("</span> ");
        for (const SourceViewReference& reference : issue.references) {
            // A reference without an address writes nothing, not even its name or section.
            if (reference.address.empty())
                continue;
            if (IsHttpAddress(reference.address)) {
                m_sink.Put(" <a href='");
                // Only http and https addresses become links; for any other address the name and
                // section are written as plain text.
                m_sink.Put(EscapeUrlForHtml(reference.address));
                m_sink.Put("'>");
            } else {
                m_sink.Put(" ");
            }
            m_sink.Put(XmlEscape(reference.name));
            m_sink.Put(" ");
            m_sink.Put(XmlEscape(reference.section));
            if (IsHttpAddress(reference.address))
                m_sink.Put("</a>");
        }
        m_sink.Put("</a></div>   <div class='menu-title'><a href='#' class='menu-title' onkeypress='this.click()' "
                   "onclick='window.external.RuleOptions( \"");
        m_sink.Put(EscapeRuleIdForScript(issue.ruleId));
        m_sink.Put("\" ); return false;'>Rule Options <img src='");
        m_sink.Put(m_graphics);
        m_sink.Put("Report/dropbox.png' alt=''></a></div>  </div> </div>");
        // The help block is written only when the rule has help text.
        if (!issue.help.empty()) {
            m_sink.Put(" <div class='help'>  <div class='col1'>   <img src='");
            m_sink.Put(m_graphics);
            m_sink.Put("Report/help.png' alt='Help' align='left'>  </div>  <div class='col2'>   ");
            m_sink.PutMarkup(issue.help);
            m_sink.Put("  </div> </div>");
        }
        m_sink.Put("<br style='clear: both'>");
    }

    void Markers(CIssuePositions::List& list, int32_t line, int32_t column)
    {
        for (size_t index : list.issues)
            Marker(m_issues[index], line, column);
        // Marking the list as written keeps Rest from writing it a second time.
        list.written = true;
    }

    // Issue-list mode: each issue at its positions, of consecutive positions on one line only the
    // first.
    void IssueList()
    {
        for (const SourceViewIssue& issue : m_issues) {
            int32_t previousLine = 0;
            bool first = true;
            for (const IssuePosition& position : issue.positions) {
                if (first || position.line != previousLine)
                    Marker(issue, position.line, position.column);
                previousLine = position.line;
                first = false;
            }
        }
    }

    // Source mode: returns the line after which the budget cut the walk (0: none).
    int32_t Walk(std::string_view source, CIssuePositions& positions, uint64_t budget)
    {
        CIssuePositions::Cursor cursor(positions);
        cursor.SkipTo(1, 1);
        int32_t line = 1;
        int64_t column = 1;
        // The next list's column on this line; none when it lies on a later line.
        auto nextColumn = [&]() -> int64_t {
            // INT64_MIN never equals a column, since columns start at 1, so no marker fires on
            // this line.
            return !cursor.AtEnd() && cursor.LineNumber() == line ? cursor.ColumnNumber() : INT64_MIN;
        };
        int64_t markerColumn = nextColumn();
        size_t pos = 0;
        // The start of the pending run of plain bytes, which flush writes in a single Put.
        size_t runStart = 0;
        auto flush = [&](size_t end) {
            if (end > runStart)
                m_sink.Put(source.substr(runStart, end - runStart));
        };
        const size_t size = source.size();
        while (pos < size) {
            if (column == 1) {
                flush(pos);
                runStart = pos;
                Composer start;
                start << "<span id='htm-l" << int64_t{line} << "' title='Line " << int64_t{line} << "'>";
                m_sink.Put(start.View());
            }
            bool marked = false;
            // A list whose column is reached is written just before the character at that column;
            // each position holds one list, so at most one fires per column.
            if (column == markerColumn) {
                flush(pos);
                runStart = pos;
                Markers(cursor.Current(), line, static_cast<int32_t>(column));
                cursor.Next();
                markerColumn = nextColumn();
                marked = true;
            }
            const auto byte = static_cast<unsigned char>(source[pos]);
            // Printable ASCII other than '<', '>' and '&', and also tab, stays in the run, each
            // byte taking one column.
            if ((byte >= 0x20 && byte < 0x7F && byte != '<' && byte != '>' && byte != '&') || byte == '\t') {
                ++pos;
                ++column;
                continue;
            }
            // A valid UTF-8 sequence of any length takes one column (the two bytes of "é" are one
            // column); an invalid sequence is written as U+FFFD and its c.length bytes are
            // skipped.
            if (byte >= 0x80) {
                Utf8Char c = DecodeUtf8Char(source, pos);
                if (c.valid) {
                    pos += c.length;
                    ++column;
                    continue;
                }
                flush(pos);
                m_sink.Put(kUtf8Replacement);
                pos += c.length;
                runStart = pos;
                ++column;
                continue;
            }
            // Every other byte ends the run and is written by the switch below.
            flush(pos);
            ++pos;
            runStart = pos;
            switch (byte) {
            case '<': {
                Composer span;
                span << "<span class='" << (marked ? "err" : "ok") << "' id='htm-l" << int64_t{line} << "c" << column
                     << "' title='Line " << int64_t{line} << " Column " << column << "'>&lt;";
                m_sink.Put(span.View());
                break;
            }
            case '>':
                m_sink.Put(kTagEnd);
                break;
            case '&':
                m_sink.Put("&amp;");
                break;
            case '\r':
                // A CR writes nothing but still takes a column in the ++column below.
                break;
            case '\n':
                // Markers past the line's last character are written before its span closes, and
                // the budget is tested only here, so a cut normally falls after a whole line.
                EndLine(cursor, line, column);
                if (m_sink.Bytes() > budget)
                    return line;
                ++line;
                column = 1;
                cursor.SkipTo(line, 1);
                markerColumn = nextColumn();
                continue;
            default: // NUL, the other C0 controls and DEL
                m_sink.Put(kUtf8Replacement);
                break;
            }
            ++column;
            // A line that runs on far past the budget is cut where it stands; the markers of the
            // rest of it come after the template's text.
            if (m_sink.Bytes() > budget + kLineSlack) {
                m_sink.Put(kLineEnd);
                return line;
            }
        }
        // When the source does not end in '\n', EndLine is not called for the last line, so that
        // line's remaining markers are left to Rest.
        flush(pos);
        m_sink.Put("\r\n");
        return 0;
    }

    // The end of a line at column: ten blanks on an empty line, the markers at this column or
    // beyond, the span's end.
    void EndLine(CIssuePositions::Cursor& cursor, int32_t line, int64_t column)
    {
        // Column 1 at a line's end means the line has no characters.
        if (column == 1)
            m_sink.Put(kTenBlanks);
        while (!cursor.AtEnd() && cursor.LineNumber() == line) {
            Markers(cursor.Current(), line, cursor.ColumnNumber());
            cursor.Next();
        }
        m_sink.Put(kLineEnd);
    }

    // Every list not yet written, in line and column order.
    void Rest(CIssuePositions& positions)
    {
        // This writes the lists the walk never reached, because the source ended or the walk was
        // cut, and it runs after the template's tail.
        for (auto& [line, entry] : positions.GetLines())
            for (auto& [column, list] : entry.columns)
                if (!list.written)
                    Markers(list, line, column);
    }

private:
    const std::vector<SourceViewIssue>& m_issues;
    std::string m_graphics;
    Sink& m_sink;
};

// The placeholder part of the template's text: [start, end).
struct Part {
    size_t start = 0;
    size_t end = 0;
    bool sourceMode = false;
};

// A "<source-code>" at index 0 does not count, and the search moves to "<issue-list>"; with
// neither tag, start and end are both 0 and the whole text follows the script.
Part FindPart(std::string_view text)
{
    Part part;
    size_t start = text.find("<source-code>");
    std::string_view endTag = "</source-code>";
    // 13 and 12 are the lengths of "<source-code>" and "<issue-list>".
    size_t startLength = 13;
    if (start != std::string_view::npos && start > 0) {
        part.sourceMode = true;
    } else {
        start = text.find("<issue-list>");
        endTag = "</issue-list>";
        startLength = 12;
        if (start == std::string_view::npos)
            return part; // empty, at the start
    }
    part.start = start;
    size_t end = text.find(endTag, start + startLength);
    // Without an end tag, only the start tag is replaced.
    part.end = end == std::string_view::npos ? start + startLength : end + endTag.size();
    return part;
}

} // namespace

std::string EscapeRuleIdForScript(std::string_view ruleId)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(ruleId.size());
    auto unit = [&out](uint32_t value) {
        // Four hex digits, from the highest nibble down.
        out += "\\u";
        for (int shift = 12; shift >= 0; shift -= 4)
            out += kHex[(value >> shift) & 0xF];
    };
    size_t pos = 0;
    while (pos < ruleId.size()) {
        char c = ruleId[pos];
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
            c == '.') {
            out += c;
            ++pos;
            continue;
        }
        // Any other character is decoded as UTF-8, and an invalid sequence becomes the replacement
        // code point.
        Utf8Char decoded = DecodeUtf8Char(ruleId, pos);
        pos += decoded.length;
        uint32_t code = decoded.valid ? static_cast<uint32_t>(decoded.codePoint) : kReplacementCodePoint;
        if (code >= 0x10000) {
            code -= 0x10000;
            unit(0xD800 + (code >> 10));
            unit(0xDC00 + (code & 0x3FF));
        } else {
            unit(code);
        }
    }
    return out;
}

SourceViewOutcome WriteSourceView(std::string_view source, std::string_view transformed,
                                  const std::vector<SourceViewIssue>& issues, int32_t line, int32_t column,
                                  std::string_view graphicsUrl, CXmlOutput& out, uint64_t budget)
{
    SourceViewOutcome outcome;
    Sink sink(out);
    ViewWriter writer(issues, graphicsUrl, sink);
    Part part = FindPart(transformed);
    outcome.sourceMode = part.sourceMode;

    // The order is: the template's head, the script, then the walk or the list, then the
    // template's tail, and last the leftover markers.
    sink.Put(transformed.substr(0, part.start));
    writer.Script(line, column);
    CIssuePositions positions;
    if (part.sourceMode) {
        for (size_t i = 0; i < issues.size(); ++i) {
            if (issues[i].positions.empty())
                positions.Add(i, 1, 1);
            for (const IssuePosition& position : issues[i].positions)
                positions.Add(i, position.line, position.column);
        }
        outcome.cutAfterLine = writer.Walk(source, positions, budget);
        if (outcome.cutAfterLine != 0)
            LogPrintf(LOG_ERRORS, "WriteSourceView: the view passed %llu bytes; the source is cut after line %d\n",
                      static_cast<unsigned long long>(budget), outcome.cutAfterLine);
    } else {
        writer.IssueList();
    }
    sink.Put(transformed.substr(part.end));
    // Rest runs only in source mode, since the positions are filled only there.
    if (part.sourceMode)
        writer.Rest(positions);
    // The count covers everything written, the template text and leftover markers included.
    outcome.bytes = sink.Bytes();
    return outcome;
}
