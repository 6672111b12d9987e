// The plain-text filter: decoding, then paragraphs line by line.
#include "engines/documents/PlainTextFilter.h"

#include "engines/documents/TextChunks.h"
#include "foundation/TextConvert.h"
#include "foundation/Utf8.h"

namespace {

// A byte-order mark picks the decoding and is dropped; 1200 and 1201 are the UTF-16 little-endian
// and big-endian code pages. Without a mark, the page's charset decides.
std::string Decode(std::string_view bytes, std::string_view charset)
{
    if (bytes.starts_with("\xEF\xBB\xBF"))
        return RepairUtf8(bytes.substr(3));
    if (bytes.starts_with("\xFF\xFE"))
        return CodePageToUtf8(1200, bytes.substr(2));
    if (bytes.starts_with("\xFE\xFF"))
        return CodePageToUtf8(1201, bytes.substr(2));
    return CharsetToUtf8(charset, bytes);
}

bool IsBlankLine(std::string_view line)
{
    return line.find_first_not_of(" \t") == std::string_view::npos;
}

} // namespace

void ReadPlainText(std::string_view bytes, std::string_view charset, std::vector<std::string>& chunks)
{
    std::string text = Decode(bytes, charset);
    // CR LF and a lone CR become LF.
    std::string lines;
    lines.reserve(text.size());
    // For example, "a\r\nb\rc" becomes "a\nb\nc". After this pass, the line split below only has
    // to look for LF.
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r') {
            lines.push_back(text[i]);
            continue;
        }
        lines.push_back('\n');
        if (i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
    }
    text.clear();

    ParagraphBuilder builder(chunks);
    bool inParagraph = false;
    // Lines of text join one paragraph with LF between them, and a blank line closes it, so
    // several blank lines in a row still give one paragraph break. A last line without an LF is
    // taken whole.
    std::string_view rest = lines;
    while (!rest.empty()) {
        const size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (IsBlankLine(line)) {
            builder.EndParagraph();
            inParagraph = false;
            continue;
        }
        if (inParagraph)
            builder.LineBreak();
        builder.AddUtf8(line);
        inParagraph = true;
    }
    builder.EndParagraph();
}
