// Decoding a page for the markup parser and the stand-in declaration of XML pages without a DTD.
#include "checking/MarkupCopy.h"

#include <algorithm>

#include "foundation/MiscUtil.h"
#include "foundation/TextConvert.h"
#include "platform/sgml/SgmlProlog.h"

namespace {

constexpr size_t kMostXmlDeclaration = 512;

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The encoding an XML declaration at the start of the bytes names; "" when there is none. A
// UTF-16 label without a byte-order mark cannot be right for bytes that spell the declaration
// in ASCII, and is ignored.
std::string_view XmlDeclarationEncoding(std::string_view bytes)
{
    if (bytes.size() < 6 || bytes.substr(0, 5) != "<?xml" || !IsBlank(bytes[5]))
        return {};
    std::string_view declaration = bytes.substr(0, std::min(bytes.size(), kMostXmlDeclaration));
    size_t end = declaration.find("?>");
    if (end == std::string_view::npos)
        return {};
    declaration = declaration.substr(0, end);
    size_t at = declaration.find("encoding");
    if (at == std::string_view::npos)
        return {};
    at += 8;
    while (at < declaration.size() && IsBlank(declaration[at]))
        ++at;
    if (at >= declaration.size() || declaration[at] != '=')
        return {};
    ++at;
    while (at < declaration.size() && IsBlank(declaration[at]))
        ++at;
    if (at >= declaration.size() || (declaration[at] != '"' && declaration[at] != '\''))
        return {};
    size_t close = declaration.find(declaration[at], at + 1);
    if (close == std::string_view::npos)
        return {};
    std::string_view label = declaration.substr(at + 1, close - at - 1);
    return FindNoCase(label, "utf-16") ? std::string_view() : label;
}

// Characters (not bytes) of UTF-8 text.
uint32_t CountCharacters(std::string_view text)
{
    return static_cast<uint32_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// The position of the character at offset: lines counted at LF, columns in characters.
SgmlPosition PositionAt(std::string_view text, size_t offset)
{
    std::string_view before = text.substr(0, offset);
    size_t lineStart = before.rfind('\n');
    lineStart = lineStart == std::string_view::npos ? 0 : lineStart + 1;
    auto line = static_cast<uint32_t>(std::count(before.begin(), before.end(), '\n') + 1);
    return {line, CountCharacters(before.substr(lineStart)) + 1};
}

} // namespace

std::string DecodeMarkupPage(std::string_view bytes, std::string_view charset)
{
    if (bytes.starts_with("\xEF\xBB\xBF"))
        return CharsetToUtf8("utf-8", bytes.substr(3));
    if (bytes.starts_with("\xFF\xFE"))
        return CharsetToUtf8("utf-16le", bytes.substr(2));
    if (bytes.starts_with("\xFE\xFF"))
        return CharsetToUtf8("utf-16be", bytes.substr(2));
    if (!charset.empty())
        return CharsetToUtf8(charset, bytes);
    return CharsetToUtf8(XmlDeclarationEncoding(bytes), bytes);
}

MarkupCopy MakeMarkupCopy(std::string decoded, SgmlParseMode mode)
{
    MarkupCopy copy;
    std::optional<SgmlDoctype> doctype = ScanSgmlDoctype(decoded);
    if (mode != SgmlParseMode::Xml || !doctype || doctype->externalId || doctype->internalSubset ||
        doctype->end == 0) {
        copy.text = std::move(decoded);
        return copy;
    }
    copy.standIn = true;
    copy.doctypeName = doctype->name;
    std::string_view own = std::string_view(decoded).substr(doctype->start, doctype->end - doctype->start);
    copy.declarationEnd = PositionAt(decoded, doctype->end - 1);
    std::string_view standIn = kXmlStandInDoctype;
    // The stand-in keeps the page's lines: its record ends are the page's own, and on the
    // declaration's last line its ">" ends where the page's did, or as near after as it can.
    std::string replacement(standIn.substr(0, standIn.size() - 1));
    size_t lastBreak = own.find_last_of("\r\n");
    uint32_t ownLastLine; // characters on the declaration's last line before its ">"
    uint32_t copyLastLine;
    if (lastBreak == std::string_view::npos) {
        SgmlPosition start = PositionAt(decoded, doctype->start);
        ownLastLine = start.column - 1 + CountCharacters(own) - 1;
        copyLastLine = start.column - 1 + static_cast<uint32_t>(replacement.size());
    } else {
        for (char c : own)
            if (c == '\r' || c == '\n')
                replacement += c;
        ownLastLine = CountCharacters(own.substr(lastBreak + 1)) - 1;
        copyLastLine = 0;
    }
    if (copyLastLine < ownLastLine) {
        replacement.append(ownLastLine - copyLastLine, ' ');
        copyLastLine = ownLastLine;
    }
    replacement += '>';
    if (copyLastLine > ownLastLine)
        copy.shift = {copy.declarationEnd.line, copyLastLine + 2, copyLastLine - ownLastLine};
    copy.text.reserve(decoded.size() + replacement.size());
    copy.text.append(decoded, 0, doctype->start);
    copy.text += replacement;
    copy.text.append(decoded, doctype->end);
    return copy;
}
