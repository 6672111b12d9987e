// The test-side movie builder.
#include "SwfBuilder.h"

#include <zlib.h>

#include <algorithm>
#include <stdexcept>

namespace swf {

// Writes the low `bits` bits of value, most significant first, into the last byte and appends a
// zero byte whenever that one is full. m_used starts at 8, so the first bit always opens a byte.
// Example: UB(5, 3) on an empty writer appends 0x00, then sets 0x80 and 0x20, leaving 0xA0 with
// m_used 3.
void BitWriter::UB(uint64_t value, unsigned bits)
{
    for (unsigned i = bits; i > 0; --i) {
        if (m_used == 8) {
            m_bytes += '\0';
            m_used = 0;
        }
        // Shifting a 64-bit value by 64 or more is undefined, so field positions above 64 are
        // written as zero bits instead.
        bool bit = i <= 64 && ((value >> (i - 1)) & 1) != 0;
        if (bit)
            m_bytes.back() = static_cast<char>(m_bytes.back() | (0x80 >> m_used));
        ++m_used;
    }
}

// Each bit goes through UB one at a time. The shift stops at 63, so positions past 63 repeat bit
// 63. Example: SB(-3, 4) writes 1101.
void BitWriter::SB(int64_t value, unsigned bits)
{
    // Two's complement in the field's width; wider fields repeat the sign.
    for (unsigned i = bits; i > 0; --i) {
        unsigned shift = std::min(i - 1, 63u);
        UB((static_cast<uint64_t>(value) >> shift) & 1, 1);
    }
}

// Marking the last byte full makes the next UB open a new byte. Its unused low bits stay zero
// because bytes are appended as NUL. On an empty writer this appends nothing.
void BitWriter::Align()
{
    m_used = 8;
}

// The swap leaves m_bytes empty, and m_used is still 8 after Align, so the writer starts over as
// if new.
std::string BitWriter::Take()
{
    Align();
    std::string bytes;
    bytes.swap(m_bytes);
    return bytes;
}

// Counts shifts until the value is zero, which is the position of the highest set bit: 5 gives 3,
// and 0 gives 0.
unsigned UnsignedBits(uint64_t value)
{
    unsigned bits = 0;
    while (value != 0) {
        ++bits;
        value >>= 1;
    }
    return bits;
}

// Zeros are skipped, so an all-zero list gives 0.
unsigned SignedBits(std::initializer_list<int64_t> values)
{
    unsigned bits = 0;
    for (int64_t value : values) {
        if (value == 0)
            continue;
        // For a negative value, -(value + 1) equals ~value and cannot overflow even at the minimum
        // int64. One sign bit is added on top. Example: -4 gives magnitude 3, which needs 2 bits,
        // so 3 in all (100). The value 3 also needs 3 bits (011).
        uint64_t magnitude = value < 0 ? static_cast<uint64_t>(-(value + 1)) : static_cast<uint64_t>(value);
        bits = std::max(bits, UnsignedBits(magnitude) + 1);
    }
    return bits;
}

std::string UI8(uint8_t value)
{
    return std::string(1, static_cast<char>(value));
}

// Little-endian, low byte first: 0x1234 becomes the bytes 34 12.
std::string UI16(uint16_t value)
{
    return {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
}

std::string UI32(uint32_t value)
{
    // Built from two little-endian halves, low half first, so the whole value comes out in
    // little-endian order.
    return UI16(static_cast<uint16_t>(value)) + UI16(static_cast<uint16_t>(value >> 16));
}

std::string SI16(int16_t value)
{
    return UI16(static_cast<uint16_t>(value));
}

std::string Str(std::string_view text)
{
    std::string bytes(text);
    bytes += '\0';
    return bytes;
}

// A 5-bit width, then the four values in the order xMin, xMax, yMin, yMax, all in that one width
// and padded to a byte. Example: Rect(0, 11000, 0, 8000) needs 15 bits per value, so 5 + 60 = 65
// bits become 9 bytes.
std::string Rect(int32_t xMin, int32_t xMax, int32_t yMin, int32_t yMax)
{
    BitWriter bits;
    unsigned n = SignedBits({xMin, xMax, yMin, yMax});
    bits.UB(n, 5);
    for (int32_t value : {xMin, xMax, yMin, yMax})
        bits.SB(value, n);
    return bits.Take();
}

std::string MatrixBytes(const Matrix& matrix)
{
    BitWriter bits;
    // Scale and then rotate each get a presence bit. Only a present pair adds its own 5-bit width
    // and its two values.
    for (const auto& pair : {matrix.scale, matrix.rotate}) {
        bits.UB(pair ? 1 : 0, 1);
        if (pair) {
            unsigned n = SignedBits({pair->first, pair->second});
            bits.UB(n, 5);
            bits.SB(pair->first, n);
            bits.SB(pair->second, n);
        }
    }
    // Translation is always written. For a default Matrix, the bits 0, 0 and a zero width make 7
    // bits, which pad to the single byte 0x00.
    unsigned n = SignedBits({matrix.translateX, matrix.translateY});
    bits.UB(n, 5);
    bits.SB(matrix.translateX, n);
    bits.SB(matrix.translateY, n);
    return bits.Take();
}

std::string ColorTransformBytes(const ColorTransform& transform, bool withAlpha)
{
    // One width n covers every term of both sets, taking the first three terms of each, or four
    // with alpha. Example: multiply {256, 256, 256, 256} with alpha and no add gives n = 10. That
    // is 1 + 1 + 4 + 40 = 46 bits, or 6 bytes.
    size_t terms = withAlpha ? 4 : 3;
    unsigned n = 0;
    for (const auto& set : {transform.multiply, transform.add}) {
        for (size_t i = 0; set && i < terms; ++i)
            n = std::max(n, SignedBits({(*set)[i]}));
    }
    BitWriter bits;
    // The presence bits come in the order add, then multiply, but the values below come in the
    // order multiply, then add.
    bits.UB(transform.add ? 1 : 0, 1);
    bits.UB(transform.multiply ? 1 : 0, 1);
    bits.UB(n, 4);
    for (const auto& set : {transform.multiply, transform.add}) {
        for (size_t i = 0; set && i < terms; ++i)
            bits.SB((*set)[i], n);
    }
    return bits.Take();
}

// The short form puts the code in the top 10 bits and the length in the low 6. The value 0x3F in
// the length bits marks the long form, so lengths from 63 up take a 32-bit length after it.
// Example: code 12 with length 5 gives 0x0305, written as 05 03.
std::string TagHeader(uint16_t code, uint32_t length, bool longHeader)
{
    if (length < 0x3F && !longHeader)
        return UI16(static_cast<uint16_t>(code << 6 | length));
    return UI16(static_cast<uint16_t>(code << 6 | 0x3F)) + UI32(length);
}

std::string Tag(uint16_t code, std::string_view body, bool longHeader)
{
    // The stated length is always body.size(), and the body follows unchanged.
    return TagHeader(code, static_cast<uint32_t>(body.size()), longHeader) + std::string(body);
}

std::string EndTag()
{
    // A short header with code 0 and length 0.
    return UI16(0);
}

std::string Action(uint8_t code, std::string_view data)
{
    std::string record = UI8(code);
    // Codes below 0x80 are a single byte, and any data passed with them is dropped.
    if (code >= 0x80)
        record += UI16(static_cast<uint16_t>(data.size())) + std::string(data);
    return record;
}

std::string GetUrl(std::string_view url, std::string_view target)
{
    // The data is the url and then the target, each ending in NUL.
    return Action(0x83, Str(url) + Str(target));
}

std::string ConstantPool(const std::vector<std::string>& strings)
{
    // A 16-bit count, then every string with its NUL.
    std::string data = UI16(static_cast<uint16_t>(strings.size()));
    for (const std::string& text : strings)
        data += Str(text);
    return Action(0x88, data);
}

PushValue PushString(std::string_view text)
{
    // Push writes the type byte in front of the data. Types 2 and 3 carry no data.
    return {0, Str(text)};
}
PushValue PushFloat()
{
    // A fixed payload; the function takes no argument.
    return {1, UI32(0x3F800000)};
}
PushValue PushNull()
{
    return {2, {}};
}
PushValue PushUndefined()
{
    return {3, {}};
}
PushValue PushRegister(uint8_t number)
{
    return {4, UI8(number)};
}
PushValue PushBool(bool value)
{
    return {5, UI8(value ? 1 : 0)};
}
PushValue PushDouble()
{
    // Two 32-bit words with the zero word first; this is also fixed.
    return {6, UI32(0) + UI32(0x3FF00000)};
}
PushValue PushInt(uint32_t value)
{
    return {7, UI32(value)};
}
PushValue PushConstant8(uint8_t index)
{
    return {8, UI8(index)};
}
PushValue PushConstant16(uint16_t index)
{
    return {9, UI16(index)};
}

std::string Push(const std::vector<PushValue>& values)
{
    std::string data;
    // All the values go into one record, so the 16-bit length covers every type byte and every
    // payload.
    for (const PushValue& value : values)
        data += UI8(value.type) + value.data;
    return Action(0x96, data);
}

std::string Actions(const std::vector<std::string>& records)
{
    std::string bytes;
    for (const std::string& record : records)
        bytes += record;
    // An empty list gives just the single zero byte.
    return bytes + UI8(0);
}

std::string DoAction(const std::vector<std::string>& records)
{
    return Tag(12, Actions(records));
}

// The sprite id comes before the action list.
std::string DoInitAction(uint16_t spriteId, const std::vector<std::string>& records)
{
    return Tag(59, UI16(spriteId) + Actions(records));
}

namespace {

std::string ButtonRecordBytes(const ButtonRecord& record, bool withTransform)
{
    // Matrix and transform each pad to a byte through Take, so the bytes that follow start on a
    // byte boundary. The transform is written only for DefineButton2.
    std::string bytes = UI8(record.flags) + UI16(record.character) + UI16(record.depth) + MatrixBytes(record.matrix);
    if (withTransform)
        bytes += ColorTransformBytes(record.transform, true);
    return bytes;
}

std::string EventFlags(uint32_t events, bool wide)
{
    // The narrow form keeps only the low 16 bits, so events above 0xFFFF are lost.
    return wide ? UI32(events) : UI16(static_cast<uint16_t>(events));
}

} // namespace

std::string DefineButton(uint16_t id, const std::vector<ButtonRecord>& records, const std::vector<std::string>& actions)
{
    std::string body = UI16(id);
    for (const ButtonRecord& record : records)
        body += ButtonRecordBytes(record, false);
    // The zero byte ends the button records, and the action list follows it.
    body += UI8(0) + Actions(actions);
    return Tag(7, body);
}

std::string DefineButton2(uint16_t id, const std::vector<ButtonRecord>& records,
                          const std::vector<ConditionAction>& conditionActions)
{
    std::string characters;
    for (const ButtonRecord& record : records)
        characters += ButtonRecordBytes(record, true);
    characters += UI8(0);
    // The zero byte after the id is a fixed flags byte.
    std::string body = UI16(id) + UI8(0);
    // The offset counts from the offset field itself.
    body += UI16(conditionActions.empty() ? 0 : static_cast<uint16_t>(2 + characters.size())) + characters;
    for (size_t i = 0; i < conditionActions.size(); ++i) {
        std::string rest = UI16(conditionActions[i].conditions) + Actions(conditionActions[i].actions);
        bool last = i + 1 == conditionActions.size();
        // Each offset counts its own 2 bytes plus the rest of its record, and so points at the
        // next record.
        body += UI16(last ? 0 : static_cast<uint16_t>(2 + rest.size())) + rest;
    }
    return Tag(34, body);
}

std::string PlaceObject2Tag(const PlaceObject2& place)
{
    uint8_t flags = 0;
    // Each present optional sets one flag bit. The fields below are written in order from the
    // lowest set bit upward, with clip actions last.
    flags |= place.clipActions.empty() ? 0 : 0x80;
    flags |= place.clipDepth ? 0x40 : 0;
    flags |= place.name ? 0x20 : 0;
    flags |= place.ratio ? 0x10 : 0;
    flags |= place.transform ? 0x08 : 0;
    flags |= place.matrix ? 0x04 : 0;
    flags |= place.character ? 0x02 : 0;
    std::string body = UI8(flags) + UI16(place.depth);
    if (place.character)
        body += UI16(*place.character);
    if (place.matrix)
        body += MatrixBytes(*place.matrix);
    if (place.transform)
        body += ColorTransformBytes(*place.transform, true);
    if (place.ratio)
        body += UI16(*place.ratio);
    if (place.name)
        body += Str(*place.name);
    if (place.clipDepth)
        body += UI16(*place.clipDepth);
    if (!place.clipActions.empty()) {
        bool wide = place.wideEvents;
        uint32_t all = 0;
        for (const ClipAction& clip : place.clipActions)
            all |= clip.events;
        // The clip section is a zero 16-bit field, then the union of all clips' events, then the
        // records, and it ends with zero event flags of the same width.
        body += UI16(0) + EventFlags(all, wide);
        for (const ClipAction& clip : place.clipActions) {
            // The key code byte is written whenever keyCode is set, whatever the events, and the
            // 32-bit record size counts it.
            std::string record = clip.keyCode ? UI8(*clip.keyCode) : std::string();
            record += Actions(clip.actions);
            body += EventFlags(clip.events, wide) + UI32(static_cast<uint32_t>(record.size())) + record;
        }
        body += EventFlags(0, wide);
    }
    return Tag(26, body);
}

std::string DefineSprite(uint16_t id, uint16_t frames, std::string_view tags)
{
    // The caller's tags are copied as they are, so the caller decides whether an End tag is
    // included.
    return Tag(39, UI16(id) + UI16(frames) + std::string(tags));
}

std::string Shape(const std::vector<ShapeStep>& steps, unsigned fillBits, unsigned lineBits)
{
    BitWriter bits;
    // The two style-index widths share the first byte. Style changes below use them.
    bits.UB(fillBits, 4);
    bits.UB(lineBits, 4);
    for (const ShapeStep& step : steps) {
        const auto& v = step.values;
        switch (step.kind) {
        case ShapeStep::Move: {
            unsigned n = SignedBits({v[0], v[1]});
            // A non-edge record starts with a 0 bit and five flag bits. 0x01 is the move, followed
            // by its own 5-bit width and two signed values.
            bits.UB(0, 1);
            bits.UB(0x01, 5);
            bits.UB(n, 5);
            bits.SB(v[0], n);
            bits.SB(v[1], n);
            break;
        }
        case ShapeStep::FillStyle0:
        case ShapeStep::FillStyle1:
        case ShapeStep::LineStyle: {
            unsigned flag = step.kind == ShapeStep::FillStyle0   ? 0x02
                            : step.kind == ShapeStep::FillStyle1 ? 0x04
                                                                 : 0x08;
            bits.UB(0, 1);
            bits.UB(flag, 5);
            // The style index uses lineBits or fillBits as its width. With the default lineBits of
            // 0, a LineStyle index takes no bits at all.
            bits.UB(static_cast<uint64_t>(v[0]), step.kind == ShapeStep::LineStyle ? lineBits : fillBits);
            break;
        }
        case ShapeStep::Line:
        case ShapeStep::HorizontalLine:
        case ShapeStep::VerticalLine: {
            // The width is stored minus 2 in four bits, so it is at least 2, even for zero deltas.
            // Example: (100, -50) needs 8 bits, stored as 6. For horizontal and vertical lines,
            // v[1] sets the width but is not written.
            unsigned n = std::max(2u, SignedBits({v[0], v[1]}));
            bits.UB(1, 1);
            bits.UB(1, 1);
            bits.UB(n - 2, 4);
            bits.UB(step.kind == ShapeStep::Line ? 1 : 0, 1);
            if (step.kind == ShapeStep::Line) {
                bits.SB(v[0], n);
                bits.SB(v[1], n);
            } else {
                // In the non-general form, one bit picks vertical over horizontal, and a single
                // delta v[0] follows.
                bits.UB(step.kind == ShapeStep::VerticalLine ? 1 : 0, 1);
                bits.SB(v[0], n);
            }
            break;
        }
        case ShapeStep::Curve: {
            unsigned n = std::max(2u, SignedBits({v[0], v[1], v[2], v[3]}));
            bits.UB(1, 1);
            bits.UB(0, 1);
            bits.UB(n - 2, 4);
            // All four values are written in array order, sharing one width.
            for (int32_t value : v)
                bits.SB(value, n);
            break;
        }
        }
    }
    bits.UB(0, 6); // the end record
    return bits.Take();
}

std::string EmptyShape()
{
    // With the default widths this is the byte 0x10 followed by the padded end record 0x00, so two
    // bytes in all.
    return Shape({});
}

namespace {

// The offset table (offsets counted from its start) followed by the shapes.
std::string OffsetsAndShapes(const std::vector<std::string>& shapes, bool wide, size_t extraEntries)
{
    size_t width = wide ? 4 : 2;
    // The first offset skips the whole table, including the extraEntries slots that the caller
    // splices in. Example: three 2-byte shapes with no extra entries give the offsets 6, 8 and 10.
    size_t offset = (shapes.size() + extraEntries) * width;
    std::string table;
    std::string outlines;
    for (const std::string& shape : shapes) {
        table += wide ? UI32(static_cast<uint32_t>(offset)) : UI16(static_cast<uint16_t>(offset));
        offset += shape.size();
        outlines += shape;
    }
    return table + outlines;
}

std::vector<std::string> ShapesFor(size_t count, std::vector<std::string> shapes)
{
    // An empty list is filled with count empty shapes, while a list of any other size than count
    // throws.
    if (shapes.empty())
        shapes.assign(count, EmptyShape());
    if (shapes.size() != count)
        throw std::invalid_argument("one shape a glyph");
    return shapes;
}

std::string CodeTable(const std::vector<uint16_t>& codes, bool wide)
{
    std::string bytes;
    for (uint16_t code : codes)
        bytes += wide ? UI16(code) : UI8(static_cast<uint8_t>(code));
    return bytes;
}

} // namespace

std::string DefineFont(uint16_t id, uint16_t glyphCount, std::vector<std::string> shapes)
{
    // Glyph offsets count from the table's start, right after the id. For example, four glyphs get
    // the offsets 8, 10, 12 and 14.
    return Tag(10, UI16(id) + OffsetsAndShapes(ShapesFor(glyphCount, std::move(shapes)), false, 0));
}

std::string DefineFont2(const Font2& font)
{
    std::vector<std::string> shapes = ShapesFor(font.codes.size(), font.shapes);
    // The flag bits are layout 0x80, wide offsets 0x08 and wide codes 0x04. The byte after them is
    // a fixed 1.
    uint8_t flags = (font.layout ? 0x80 : 0) | (font.wideOffsets ? 0x08 : 0) | (font.wideCodes ? 0x04 : 0);
    std::string body = UI16(font.id) + UI8(flags) + UI8(1) + UI8(static_cast<uint8_t>(font.name.size())) + font.name;
    body += UI16(static_cast<uint16_t>(font.codes.size()));
    // The code-table offset is one more entry of the offset table, counted from the table's start.
    std::string table = OffsetsAndShapes(shapes, font.wideOffsets, 1);
    // The table string holds the glyph entries and then the shapes. The code-table entry goes
    // between them. Its value is the byte just past the last shape, moved by the delta. Example:
    // two empty shapes, narrow: glyph offsets 6 and 8, code table at 8 + 2 = 10.
    size_t width = font.wideOffsets ? 4 : 2;
    size_t entries = shapes.size() * width;
    int64_t codeOffset = static_cast<int64_t>(table.size() + width) + font.codeTableOffsetDelta;
    std::string offsetEntry =
        font.wideOffsets ? UI32(static_cast<uint32_t>(codeOffset)) : UI16(static_cast<uint16_t>(codeOffset));
    body += table.substr(0, entries) + offsetEntry + table.substr(entries);
    body += CodeTable(font.codes, font.wideCodes);
    if (font.layout) {
        // Three fixed values, then one advance of 500 per glyph, then one bounds rectangle per
        // glyph, then a single kerning pair 'A', 'V' of adjustment -40, written in the code width.
        body += SI16(800) + SI16(200) + SI16(0);
        for (size_t i = 0; i < font.codes.size(); ++i)
            body += SI16(500);
        for (size_t i = 0; i < font.codes.size(); ++i)
            body += Rect(0, 500, -800, 200);
        body += UI16(1) + (font.wideCodes ? UI16('A') + UI16('V') : UI8('A') + UI8('V')) + SI16(-40);
    }
    return Tag(48, body);
}

std::string DefineFontInfo(uint16_t id, const std::vector<uint16_t>& codes, bool wideCodes,
                           std::optional<uint8_t> language)
{
    // The name length 4 and "Sans" have no NUL. Bit 0 of the flags byte is wide codes, and a given
    // language adds one byte and selects tag 62 instead of 13.
    std::string body = UI16(id) + UI8(4) + "Sans" + UI8(wideCodes ? 0x01 : 0x00);
    if (language)
        body += UI8(*language);
    body += CodeTable(codes, wideCodes);
    return Tag(language ? 62 : 13, body);
}

TextRecord GlyphsOf(uint16_t font, size_t count, std::optional<int16_t> y)
{
    TextRecord record;
    record.font = font;
    record.y = y;
    for (size_t i = 0; i < count; ++i)
        record.glyphs.push_back({static_cast<uint32_t>(i), 100});
    return record;
}

std::string DefineText(const Text& text)
{
    unsigned glyphBits = 0;
    unsigned advanceBits = 0;
    for (const TextRecord& record : text.records) {
        for (const GlyphEntry& glyph : record.glyphs) {
            // The widths are maxima over every glyph of every record. Example: GlyphsOf(1, 3)
            // needs 2 index bits and 8 advance bits.
            glyphBits = std::max(glyphBits, UnsignedBits(glyph.index));
            advanceBits = std::max(advanceBits, SignedBits({glyph.advance}));
        }
    }
    glyphBits = text.glyphBits.value_or(glyphBits);
    advanceBits = text.advanceBits.value_or(advanceBits);
    std::string body = UI16(text.id) + Rect(0, 2000, 0, 400) + MatrixBytes({}) + UI8(static_cast<uint8_t>(glyphBits)) +
                       UI8(static_cast<uint8_t>(advanceBits));
    for (const TextRecord& record : text.records) {
        // An old-style record is only the glyph count in the low 7 bits, with no style fields.
        if (record.oldStyle) {
            body += UI8(static_cast<uint8_t>(record.glyphs.size() & 0x7F));
        } else {
            // Bit 0x80 marks a style record, and the fields follow in the order font, color, x, y,
            // then height, which comes only with a font.
            uint8_t flags = 0x80 | (record.font ? 0x08 : 0) | (record.color ? 0x04 : 0) | (record.y ? 0x02 : 0) |
                            (record.x ? 0x01 : 0);
            body += UI8(flags);
            if (record.font)
                body += UI16(*record.font);
            if (record.color) {
                // Bits 16–23, 8–15 and 0–7 are written in turn. Bits 24–31 follow only in the
                // alpha variant.
                body += UI8(static_cast<uint8_t>(*record.color >> 16)) + UI8(static_cast<uint8_t>(*record.color >> 8)) +
                        UI8(static_cast<uint8_t>(*record.color));
                if (text.withAlpha)
                    body += UI8(static_cast<uint8_t>(*record.color >> 24));
            }
            if (record.x)
                body += SI16(*record.x);
            if (record.y)
                body += SI16(*record.y);
            if (record.font)
                body += UI16(record.height);
            body += UI8(static_cast<uint8_t>(record.glyphs.size()));
        }
        // Each record gets a fresh writer, so the glyph entries of every record pad to a byte.
        BitWriter bits;
        for (const GlyphEntry& glyph : record.glyphs) {
            bits.UB(glyph.index, glyphBits);
            bits.SB(glyph.advance, advanceBits);
        }
        body += bits.Take();
    }
    // The zero byte ends the records. The tag is 33 with alpha and 11 without.
    body += UI8(0);
    return Tag(text.withAlpha ? 33 : 11, body);
}

std::string DefineEditText(const EditText& field)
{
    uint8_t flags = (field.text ? 0x80 : 0) | (field.password ? 0x10 : 0) | (field.color ? 0x04 : 0) |
                    (field.maxLength ? 0x02 : 0) | (field.font ? 0x01 : 0);
    uint8_t moreFlags = (field.fontClass ? 0x80 : 0) | (field.layout ? 0x20 : 0) | (field.html ? 0x02 : 0);
    // The fields follow the flags in this order: font id, font class, a height when either of
    // those is set, color, max length, layout block, variable name and text.
    std::string body = UI16(field.id) + Rect(0, 2000, 0, 400) + UI8(flags) + UI8(moreFlags);
    if (field.font)
        body += UI16(*field.font);
    if (field.fontClass)
        body += Str(*field.fontClass);
    if (field.font || field.fontClass)
        body += UI16(field.height);
    if (field.color)
        body += UI32(*field.color);
    if (field.maxLength)
        body += UI16(*field.maxLength);
    if (field.layout)
        body += UI8(0) + UI16(20) + UI16(20) + UI16(0) + SI16(40);
    body += Str(field.variable);
    if (field.text)
        body += Str(*field.text);
    return Tag(37, body);
}

std::string MakeMovie(std::string_view tags, const Movie& movie)
{
    // The rate field is UI16(24 << 8), written as the bytes 00 18. The frame count is 1.
    std::string body = Rect(0, 11000, 0, 8000) + UI16(24 << 8) + UI16(1) + std::string(tags);
    if (movie.endTag)
        body += EndTag();
    return Package(body, movie);
}

std::string Package(std::string_view body, const Movie& movie)
{
    // The default length is the 8 header bytes plus the body, counted before compression. For
    // example, a 100-byte body gives 108, compressed or not.
    uint32_t length = movie.declaredLength.value_or(static_cast<uint32_t>(8 + body.size()));
    std::string header = std::string(movie.compressed ? "CWS" : "FWS") + UI8(movie.version) + UI32(length);
    if (!movie.compressed)
        return header + std::string(body);
    // The body is compressed into a buffer of compressBound's size and then cut to the size that
    // compress reports. Any status other than Z_OK throws.
    uLongf size = compressBound(static_cast<uLong>(body.size()));
    std::string packed(size, '\0');
    if (compress(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(body.data()),
                 static_cast<uLong>(body.size())) != Z_OK)
        throw std::runtime_error("compress failed");
    packed.resize(size);
    return header + packed;
}

} // namespace swf
