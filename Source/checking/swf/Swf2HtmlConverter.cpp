// Swf2HtmlConverter: the tag walk, the tag handlers, the page output and the link test.
//
// Each handler reads inside its own tag (and an action record inside its record): a read past
// that end ends the handler, and the walk goes on at the tag's end whatever the handler read. A
// sprite's own tag list stays inside the sprite's bytes. So each byte of a movie is read a bounded
// number of times, however its lengths and counts lie.
#include "checking/swf/Swf2HtmlConverter.h"

#include "foundation/Utf8.h"
#include "platform/AsciiCase.h"

namespace {

// Thrown when the page would pass kMaxOutputSize.
struct SwfOutputFull {};

// Tag codes.
enum : uint16_t {
    TagEnd = 0,
    TagDefineButton = 7,
    TagDefineFont = 10,
    TagDefineText = 11,
    TagDoAction = 12,
    TagDefineFontInfo = 13,
    TagPlaceObject2 = 26,
    TagDefineText2 = 33,
    TagDefineButton2 = 34,
    TagDefineEditText = 37,
    TagDefineSprite = 39,
    TagDefineFont2 = 48,
    TagDoInitAction = 59,
    TagDefineFontInfo2 = 62,
};

// Action codes whose strings are looked at.
enum : uint8_t {
    ActionGetUrl = 0x83,
    ActionConstantPool = 0x88,
    ActionPush = 0x96,
};

constexpr std::string_view kLinkExtensions[] = {"htm", "html", "swf", "jpg", "jpeg", "gif", "mp3", "wav", "cfm"};

constexpr uint32_t kClipEventKeyPress = 0x20000;

std::vector<std::string> SplitList(std::string_view list)
{
    std::vector<std::string> items;
    while (!list.empty()) {
        size_t bar = list.find('|');
        std::string_view item = list.substr(0, bar);
        if (!item.empty())
            items.emplace_back(item);
        list = bar == std::string_view::npos ? std::string_view{} : list.substr(bar + 1);
    }
    return items;
}

std::string_view EscapeFor(uint8_t byte)
{
    switch (byte) {
    case '\r':
        return "<br>";
    case '"':
        return "&quot;";
    case '&':
        return "&amp;";
    case '<':
        return "&lt;";
    case '>':
        return "&gt;";
    default:
        return {};
    }
}

} // namespace

void Swf2HtmlConverter::SetExtraLinkSchemes(std::string_view schemes)
{
    m_extraSchemes = SplitList(schemes);
}

void Swf2HtmlConverter::SetExtraLinkExtensions(std::string_view extensions)
{
    m_extraExtensions = SplitList(extensions);
}

bool Swf2HtmlConverter::Convert()
{
    // The movie, the fonts and the reader die with the conversion, on every path.
    struct Release {
        Swf2HtmlConverter& converter;
        ~Release()
        {
            converter.m_reader.Reset(nullptr, 0);
            converter.m_fonts.clear();
            converter.m_data.Release();
        }
    } release{*this};

    m_outputSize = 0;
    if (!LoadMovie())
        return false;
    try {
        m_reader.Reset(m_data.data(), m_data.size());
        m_reader.SetPos(8);
        m_reader.SkipRect();
        m_reader.UI16(); // frame rate
        m_reader.UI16(); // frame count
        WriteHead();
        WalkTags(0, CSwfReader::kNoBound);
    } catch (const SwfDataEnd&) {
        ReportError(kCutMessage);
        return false;
    } catch (const SwfOutputFull&) {
        ReportError("error: output too large\n");
        return false;
    }
    // The closing lines are written whatever the page's size, so a page at the cap is still whole.
    PutText("</body>\n</html>\n");
    return true;
}

void Swf2HtmlConverter::WriteHead()
{
    Write("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\" "
          "\"http://www.w3.org/TR/html4/loose.dtd\">\n<html>\n<head>\n");
    if (m_version >= 6)
        Write("<meta http-equiv=\"content-type\" content=\"text/html; charset=utf-8\">\n");
    Write("<title></title>\n</head>\n<body>\n");
}

// end: the end of the sprite whose list this is, or kNoBound for the movie's own list (whose tags
// may then run past the data, which fails the conversion when read).
void Swf2HtmlConverter::WalkTags(unsigned depth, uint64_t end)
{
    for (;;) {
        uint16_t code = 0;
        uint64_t tagEnd = 0;
        try {
            CSwfReader::BoundScope bound(m_reader, end);
            uint16_t header = m_reader.UI16();
            code = header >> 6;
            uint64_t length = header & 0x3F;
            if (length == 0x3F)
                length = m_reader.UI32();
            tagEnd = m_reader.GetPos() + length;
        } catch (const SwfBoundEnd&) {
            return;
        }
        if (code == TagEnd || tagEnd > end)
            return;
        HandleTag(code, tagEnd, depth);
        m_reader.SetPos(tagEnd);
    }
}

void Swf2HtmlConverter::HandleTag(uint16_t code, uint64_t tagEnd, unsigned depth)
{
    CSwfReader::BoundScope bound(m_reader, tagEnd);
    try {
        switch (code) {
        case TagDefineButton:
            ReadButton();
            break;
        case TagDefineFont:
            ReadFont();
            break;
        case TagDefineText:
        case TagDefineText2:
            WriteStaticText(code == TagDefineText2);
            break;
        case TagDoAction:
            ReadActions();
            break;
        case TagDefineFontInfo:
        case TagDefineFontInfo2:
            ReadFontInfo(code == TagDefineFontInfo2);
            break;
        case TagPlaceObject2:
            ReadPlaceObject2();
            break;
        case TagDefineButton2:
            ReadButton2(tagEnd);
            break;
        case TagDefineEditText:
            WriteEditText();
            break;
        case TagDefineSprite:
            m_reader.UI16(); // sprite id
            m_reader.UI16(); // frame count
            if (depth < kMaxSpriteDepth)
                WalkTags(depth + 1, tagEnd);
            break;
        case TagDefineFont2:
            ReadFont2();
            break;
        case TagDoInitAction:
            m_reader.UI16(); // sprite id
            ReadActions();
            break;
        default:
            break;
        }
    } catch (const SwfBoundEnd&) {
        // The tag ended inside its handler: the walk goes on at its end.
    }
}

// Action records up to the code 0 (or the bound). A record's data is read inside its length.
void Swf2HtmlConverter::ReadActions()
{
    for (;;) {
        uint8_t code = m_reader.UI8();
        if (code == 0)
            return;
        if (code < 0x80)
            continue;
        uint16_t length = m_reader.UI16();
        uint64_t recordEnd = m_reader.GetPos() + length;
        try {
            CSwfReader::BoundScope bound(m_reader, recordEnd);
            ReadActionRecord(code, recordEnd);
        } catch (const SwfBoundEnd&) {
            // Past the record's end (or the tag's: then the next read ends the tag's handler).
        }
        m_reader.SetPos(recordEnd);
    }
}

void Swf2HtmlConverter::ReadActionRecord(uint8_t code, uint64_t recordEnd)
{
    switch (code) {
    case ActionGetUrl:
        Link(m_reader.String()); // the target that follows is no address
        break;
    case ActionConstantPool:
        for (uint16_t count = m_reader.UI16(); count > 0; --count)
            Link(m_reader.String());
        break;
    case ActionPush:
        while (m_reader.GetPos() < recordEnd) {
            switch (m_reader.UI8()) {
            case 0: // string
                Link(m_reader.String());
                break;
            case 2: // null
            case 3: // undefined
                break;
            case 4: // register
            case 5: // boolean
            case 8: // constant
                m_reader.Skip(1);
                break;
            case 9: // constant, 16 bits
                m_reader.Skip(2);
                break;
            case 1: // float
            case 7: // integer
                m_reader.Skip(4);
                break;
            case 6: // double
                m_reader.Skip(8);
                break;
            default: // an unknown type: the rest of the record cannot be read
                return;
            }
        }
        break;
    default:
        break;
    }
}

// Clip event flags: 32 bits from version 6 on, 16 before.
uint32_t Swf2HtmlConverter::ReadEventFlags()
{
    return m_version >= 6 ? m_reader.UI32() : m_reader.UI16();
}

void Swf2HtmlConverter::ReadButton()
{
    m_reader.UI16();              // button id
    while (m_reader.UI8() != 0) { // a button record: flags, then character, depth and matrix
        m_reader.UI16();
        m_reader.UI16();
        m_reader.SkipMatrix();
    }
    ReadActions();
}

// The condition-action records begin at the action offset, counted from the offset field. Each
// record's actions are read inside its size; the record of size 0 is the last.
void Swf2HtmlConverter::ReadButton2(uint64_t tagEnd)
{
    m_reader.UI16(); // button id
    m_reader.UI8();  // flags
    uint64_t offsetField = m_reader.GetPos();
    uint16_t offset = m_reader.UI16();
    if (offset == 0)
        return;
    m_reader.SetPos(offsetField + offset);
    for (;;) {
        uint64_t start = m_reader.GetPos();
        uint16_t size = m_reader.UI16();
        m_reader.UI16(); // conditions
        try {
            CSwfReader::BoundScope bound(m_reader, size != 0 ? start + size : tagEnd);
            ReadActions();
        } catch (const SwfBoundEnd&) {
        }
        if (size == 0)
            return;
        m_reader.SetPos(start + size);
    }
}

void Swf2HtmlConverter::ReadPlaceObject2()
{
    uint8_t flags = m_reader.UI8();
    m_reader.UI16(); // depth
    if (flags & 0x02)
        m_reader.UI16(); // character
    if (flags & 0x04)
        m_reader.SkipMatrix();
    if (flags & 0x08)
        m_reader.SkipColorTransform(true);
    if (flags & 0x10)
        m_reader.UI16(); // ratio
    if (flags & 0x20)
        m_reader.String(); // name
    if (flags & 0x40)
        m_reader.UI16(); // clip depth
    if ((flags & 0x80) == 0)
        return;
    m_reader.UI16();  // reserved
    ReadEventFlags(); // all events
    for (;;) {
        uint32_t events = ReadEventFlags();
        if (events == 0)
            return;
        uint32_t size = m_reader.UI32();
        uint64_t recordEnd = m_reader.GetPos() + size;
        try {
            CSwfReader::BoundScope bound(m_reader, recordEnd);
            if (events & kClipEventKeyPress)
                m_reader.UI8(); // key code
            ReadActions();
        } catch (const SwfBoundEnd&) {
        }
        m_reader.SetPos(recordEnd);
    }
}

// The first offset of the offset table says how many glyphs there are. The font has no codes until
// a font info gives them; its shapes need no reading (the walk goes on at the tag's end).
void Swf2HtmlConverter::ReadFont()
{
    uint16_t id = m_reader.UI16();
    uint16_t firstOffset = m_reader.UI16();
    m_fonts[id] = Font{false, static_cast<uint32_t>(firstOffset / 2), false, {}};
}

// Registered only when its code table begins where its glyph shapes end.
void Swf2HtmlConverter::ReadFont2()
{
    uint16_t id = m_reader.UI16();
    uint8_t flags = m_reader.UI8();
    bool wideOffsets = (flags & 0x08) != 0;
    bool wideCodes = (flags & 0x04) != 0;
    m_reader.UI8();                // language
    m_reader.Skip(m_reader.UI8()); // name
    uint16_t glyphCount = m_reader.UI16();
    uint64_t tableStart = m_reader.GetPos();
    m_reader.Skip(uint64_t{glyphCount} * (wideOffsets ? 4 : 2));
    uint64_t codeTableOffset = wideOffsets ? m_reader.UI32() : m_reader.UI16();
    for (uint32_t i = 0; i < glyphCount; ++i)
        SkipShape();
    if (m_reader.GetPos() != tableStart + codeTableOffset)
        return;
    std::vector<uint16_t> codes = ReadCodeTable(glyphCount, wideCodes);
    m_fonts[id] = Font{wideCodes, glyphCount, true, std::move(codes)};
}

void Swf2HtmlConverter::ReadFontInfo(bool withLanguage)
{
    uint16_t id = m_reader.UI16();
    m_reader.Skip(m_reader.UI8()); // name
    bool wideCodes = (m_reader.UI8() & 0x01) != 0;
    if (withLanguage)
        m_reader.UI8();
    auto found = m_fonts.find(id);
    if (found == m_fonts.end())
        return;
    std::vector<uint16_t> codes = ReadCodeTable(found->second.glyphCount, wideCodes);
    Font& font = found->second;
    font.wideCodes = wideCodes;
    font.hasCodes = true;
    font.codes = std::move(codes);
}

// A whole table or none: a table cut by the tag's end throws before the font is touched.
std::vector<uint16_t> Swf2HtmlConverter::ReadCodeTable(uint32_t count, bool wide)
{
    uint64_t bytes = uint64_t{count} * (wide ? 2 : 1);
    uint64_t left = m_reader.GetBound() - m_reader.GetPos();
    if (m_reader.GetPos() > m_reader.GetBound() || bytes > left)
        throw SwfBoundEnd{};
    std::vector<uint16_t> codes;
    codes.reserve(count);
    for (uint32_t i = 0; i < count; ++i)
        codes.push_back(wide ? m_reader.UI16() : m_reader.UI8());
    return codes;
}

// A glyph's outline: style changes and edges up to the end record, then byte alignment. Fonts
// define no new styles, so none are read.
void Swf2HtmlConverter::SkipShape()
{
    auto fillBits = static_cast<unsigned>(m_reader.UB(4));
    auto lineBits = static_cast<unsigned>(m_reader.UB(4));
    for (;;) {
        if (m_reader.UB(1) == 0) {
            uint64_t flags = m_reader.UB(5);
            if (flags == 0)
                break;
            if (flags & 0x01) // move
                m_reader.SkipBits(2 * m_reader.UB(5));
            if (flags & 0x02) // fill style 0
                m_reader.SkipBits(fillBits);
            if (flags & 0x04) // fill style 1
                m_reader.SkipBits(fillBits);
            if (flags & 0x08) // line style
                m_reader.SkipBits(lineBits);
        } else if (m_reader.UB(1) != 0) { // straight edge
            uint64_t bits = m_reader.UB(4) + 2;
            if (m_reader.UB(1) != 0) // general line
                m_reader.SkipBits(2 * bits);
            else {
                m_reader.UB(1); // vertical or horizontal
                m_reader.SkipBits(bits);
            }
        } else { // curved edge
            m_reader.SkipBits(4 * (m_reader.UB(4) + 2));
        }
    }
    m_reader.Align();
}

void Swf2HtmlConverter::WriteStaticText(bool withAlpha)
{
    if (!m_textEnabled)
        return;
    m_reader.UI16(); // text id
    m_reader.SkipRect();
    m_reader.SkipMatrix();
    unsigned glyphBits = m_reader.UI8();
    unsigned advanceBits = m_reader.UI8();
    Write("<p>");
    try {
        const Font* font = nullptr;
        bool hasY = false;
        int16_t lastY = 0;
        for (;;) {
            uint8_t record = m_reader.UI8();
            if (record == 0)
                break;
            unsigned count = record & 0x7F; // an old-style glyph record
            if (record & 0x80) {
                if (record & 0x08) {
                    auto found = m_fonts.find(m_reader.UI16());
                    font = found == m_fonts.end() ? nullptr : &found->second;
                }
                if (record & 0x04)
                    m_reader.Skip(withAlpha ? 4 : 3); // colour
                if (record & 0x01)
                    m_reader.SI16(); // x offset
                if (record & 0x02) {
                    int16_t y = m_reader.SI16();
                    if (hasY && y != lastY)
                        Write("<br>");
                    hasY = true;
                    lastY = y;
                }
                if (record & 0x08)
                    m_reader.UI16(); // height
                count = m_reader.UI8();
            }
            for (unsigned i = 0; i < count; ++i) {
                uint64_t index = m_reader.UB(glyphBits);
                m_reader.SkipBits(advanceBits);
                WriteGlyph(font, index);
            }
            m_reader.Align();
        }
    } catch (const SwfBoundEnd&) {
        // The tag ended inside its records: the paragraph begun is still closed.
    }
    Write("</p>\n");
}

// The font's code for the glyph; nothing without a font, a code table or such a glyph.
void Swf2HtmlConverter::WriteGlyph(const Font* font, uint64_t index)
{
    if (font == nullptr || !font->hasCodes || index >= font->glyphCount || index >= font->codes.size())
        return;
    uint16_t code = font->codes[static_cast<size_t>(index)];
    if (m_version >= 6 && code >= 0x80) {
        // UTF-8 beyond ASCII: none of its bytes needs escaping.
        m_glyphText.clear();
        AppendUtf8(m_glyphText, code);
        Write(m_glyphText);
        return;
    }
    // ASCII from version 6 on; before it the code's bytes, the high one first when there is one.
    if (code > 0xFF)
        WriteEscapedByte(static_cast<uint8_t>(code >> 8));
    WriteEscapedByte(static_cast<uint8_t>(code));
}

void Swf2HtmlConverter::WriteEditText()
{
    m_reader.UI16(); // field id
    m_reader.SkipRect();
    uint8_t flags = m_reader.UI8();
    uint8_t moreFlags = m_reader.UI8();
    bool hasText = (flags & 0x80) != 0;
    bool password = (flags & 0x10) != 0;
    if (!hasText || password)
        return;
    bool hasFont = (flags & 0x01) != 0;
    bool hasFontClass = (moreFlags & 0x80) != 0;
    if (hasFont)
        m_reader.UI16(); // font id
    if (hasFontClass)
        m_reader.String();
    if (hasFont || hasFontClass)
        m_reader.UI16(); // font height
    if (flags & 0x04)
        m_reader.Skip(4); // colour
    if (flags & 0x02)
        m_reader.UI16(); // maximum length
    if (moreFlags & 0x20)
        m_reader.Skip(1 + 4 * 2); // layout: alignment, margins, indent, leading
    m_reader.String();            // variable name
    std::string_view text = m_reader.String();
    if (moreFlags & 0x02) { // HTML: the text is markup already
        Write(text);
        Write("\n");
    } else if (m_textEnabled) {
        Write("<p>");
        WriteEscaped(text);
        Write("</p>\n");
    }
}

void Swf2HtmlConverter::Write(std::string_view text)
{
    if (text.size() > kMaxOutputSize - m_outputSize)
        throw SwfOutputFull{};
    m_outputSize += text.size();
    PutText(text);
}

void Swf2HtmlConverter::WriteEscapedByte(uint8_t byte)
{
    std::string_view entity = EscapeFor(byte);
    if (!entity.empty()) {
        Write(entity);
        return;
    }
    if (m_outputSize >= kMaxOutputSize)
        throw SwfOutputFull{};
    ++m_outputSize;
    PutChar(static_cast<char>(byte));
}

void Swf2HtmlConverter::WriteEscaped(std::string_view text)
{
    size_t plain = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        std::string_view entity = EscapeFor(static_cast<uint8_t>(text[i]));
        if (entity.empty())
            continue;
        if (i > plain)
            Write(text.substr(plain, i - plain));
        Write(entity);
        plain = i + 1;
    }
    if (plain < text.size())
        Write(text.substr(plain));
}

// An address ("http" or an extra scheme before its ":") naming a bare site, or a name ending in a
// listed extension with its last "." after its second character.
bool Swf2HtmlConverter::IsLinkCandidate(std::string_view text) const
{
    size_t colon = text.find(':');
    if (colon != std::string_view::npos) {
        bool known = StartsWithNoCase(text, "http");
        for (const std::string& scheme : m_extraSchemes)
            known = known || StartsWithNoCase(text, scheme);
        if (!known)
            return false;
        size_t rest = text.find_first_not_of('/', colon + 1);
        if (rest == std::string_view::npos || text.find('/', rest) == std::string_view::npos)
            return true;
    }
    size_t dot = text.rfind('.');
    if (dot == std::string_view::npos || dot < 2)
        return false;
    for (std::string_view extension : kLinkExtensions) {
        if (EndsWithNoCase(text, extension))
            return true;
    }
    for (const std::string& extension : m_extraExtensions) {
        if (EndsWithNoCase(text, extension))
            return true;
    }
    return false;
}

void Swf2HtmlConverter::Link(std::string_view text)
{
    if (!m_linksEnabled || !IsLinkCandidate(text))
        return;
    Write("<a href=\"");
    WriteEscaped(text);
    Write("\">");
    WriteEscaped(text);
    Write("</a>\n");
}
