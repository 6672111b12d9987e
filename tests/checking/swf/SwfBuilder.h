// Test-side movie builder: writes Flash movies byte by byte from descriptions, so the converter's
// tests, benchmark and fuzz seeds need no real movie files. Every writer follows the file format
// on its own, without the converter's code.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace swf {

// Bit fields, most significant bit first; Align pads the last byte with zero bits.
class BitWriter {
public:
    void UB(uint64_t value, unsigned bits);
    void SB(int64_t value, unsigned bits);
    void Align();
    // The bytes written, aligned first.
    std::string Take();

private:
    std::string m_bytes;
    unsigned m_used = 8; // bits used of the last byte
};

// Bits an unsigned field needs for value (0 for 0); bits a signed field needs for every value.
unsigned UnsignedBits(uint64_t value);
unsigned SignedBits(std::initializer_list<int64_t> values);

std::string UI8(uint8_t value);
std::string UI16(uint16_t value);
std::string UI32(uint32_t value);
std::string SI16(int16_t value);
// A string with its NUL.
std::string Str(std::string_view text);

std::string Rect(int32_t xMin, int32_t xMax, int32_t yMin, int32_t yMax);

struct Matrix {
    std::optional<std::pair<int32_t, int32_t>> scale;
    std::optional<std::pair<int32_t, int32_t>> rotate;
    int32_t translateX = 0;
    int32_t translateY = 0;
};
std::string MatrixBytes(const Matrix& matrix);

struct ColorTransform {
    std::optional<std::array<int32_t, 4>> multiply;
    std::optional<std::array<int32_t, 4>> add;
};
// Three terms a set, or four with alpha.
std::string ColorTransformBytes(const ColorTransform& transform, bool withAlpha);

// A tag: the short header for bodies under 63 bytes unless longHeader, else the long one.
std::string Tag(uint16_t code, std::string_view body, bool longHeader = false);
// A tag header alone, with any length.
std::string TagHeader(uint16_t code, uint32_t length, bool longHeader = false);
std::string EndTag();

// Action records. Codes from 0x80 on carry their data's length.
std::string Action(uint8_t code, std::string_view data = {});
std::string GetUrl(std::string_view url, std::string_view target = "_self");
std::string ConstantPool(const std::vector<std::string>& strings);
// One Push value: its type byte and its data.
struct PushValue {
    uint8_t type;
    std::string data;
};
PushValue PushString(std::string_view text);
PushValue PushFloat();
PushValue PushNull();
PushValue PushUndefined();
PushValue PushRegister(uint8_t number);
PushValue PushBool(bool value);
PushValue PushDouble();
PushValue PushInt(uint32_t value);
PushValue PushConstant8(uint8_t index);
PushValue PushConstant16(uint16_t index);
std::string Push(const std::vector<PushValue>& values);
// The records with the end code 0 after them.
std::string Actions(const std::vector<std::string>& records);

std::string DoAction(const std::vector<std::string>& records);
std::string DoInitAction(uint16_t spriteId, const std::vector<std::string>& records);

struct ButtonRecord {
    uint8_t flags = 0x0F; // up, over, down and hit states
    uint16_t character = 1;
    uint16_t depth = 1;
    Matrix matrix;
    ColorTransform transform; // DefineButton2 only
};
std::string DefineButton(uint16_t id, const std::vector<ButtonRecord>& records,
                         const std::vector<std::string>& actions);
struct ConditionAction {
    uint16_t conditions = 0x0008; // release inside
    std::vector<std::string> actions;
};
// The last record gets the size 0.
std::string DefineButton2(uint16_t id, const std::vector<ButtonRecord>& records,
                          const std::vector<ConditionAction>& conditionActions);

struct ClipAction {
    uint32_t events = 0x0001;       // the frame event of either flag width
    std::optional<uint8_t> keyCode; // written when given (with the key-press event 0x20000)
    std::vector<std::string> actions;
};
struct PlaceObject2 {
    uint16_t depth = 1;
    std::optional<uint16_t> character;
    std::optional<Matrix> matrix;
    std::optional<ColorTransform> transform;
    std::optional<uint16_t> ratio;
    std::optional<std::string> name;
    std::optional<uint16_t> clipDepth;
    std::vector<ClipAction> clipActions; // written when not empty
    bool wideEvents = true;              // 32-bit event flags (version 6 on), else 16-bit
};
std::string PlaceObject2Tag(const PlaceObject2& place);

// A sprite with its own tag list (its End tag included or not by the caller).
std::string DefineSprite(uint16_t id, uint16_t frames, std::string_view tags);

// A glyph outline: a move, straight and curved edges and style changes, then the end record.
struct ShapeStep {
    enum Kind { Move, Line, HorizontalLine, VerticalLine, Curve, FillStyle0, FillStyle1, LineStyle } kind;
    std::array<int32_t, 4> values{};
};
std::string Shape(const std::vector<ShapeStep>& steps, unsigned fillBits = 1, unsigned lineBits = 0);
// The smallest outline: no edges.
std::string EmptyShape();

// DefineFont: its offset table and shapes (EmptyShape for each glyph when none are given).
std::string DefineFont(uint16_t id, uint16_t glyphCount, std::vector<std::string> shapes = {});
struct Font2 {
    uint16_t id = 1;
    std::string name = "Sans";
    bool wideOffsets = false;
    bool wideCodes = true;
    bool layout = false;
    std::vector<uint16_t> codes;      // one per glyph
    std::vector<std::string> shapes;  // one per glyph, EmptyShape when empty
    int32_t codeTableOffsetDelta = 0; // moves the stated code-table offset off its place
};
std::string DefineFont2(const Font2& font);
// DefineFontInfo, or DefineFontInfo2 with a language.
std::string DefineFontInfo(uint16_t id, const std::vector<uint16_t>& codes, bool wideCodes,
                           std::optional<uint8_t> language = std::nullopt);

struct GlyphEntry {
    uint32_t index = 0;
    int32_t advance = 0;
};
struct TextRecord {
    std::optional<uint16_t> font;  // with the height
    std::optional<uint32_t> color; // RGB, or RGBA in DefineText2
    std::optional<int16_t> x;
    std::optional<int16_t> y;
    uint16_t height = 240;
    std::vector<GlyphEntry> glyphs;
    bool oldStyle = false; // a record byte with bit 7 clear holding the glyph count
};
struct Text {
    uint16_t id = 1;
    bool withAlpha = false; // DefineText2
    std::vector<TextRecord> records;
    std::optional<unsigned> glyphBits; // computed when not given
    std::optional<unsigned> advanceBits;
};
std::string DefineText(const Text& text);
// A text record of the glyphs 0, 1, ... count - 1 of font, at y when given.
TextRecord GlyphsOf(uint16_t font, size_t count, std::optional<int16_t> y = std::nullopt);

struct EditText {
    uint16_t id = 1;
    std::optional<uint16_t> font;
    std::optional<std::string> fontClass;
    uint16_t height = 240;
    std::optional<uint32_t> color;
    std::optional<uint16_t> maxLength;
    bool layout = false;
    std::string variable = "field";
    std::optional<std::string> text;
    bool password = false;
    bool html = false;
};
std::string DefineEditText(const EditText& field);

struct Movie {
    uint8_t version = 8;
    bool compressed = false;
    std::optional<uint32_t> declaredLength; // computed when not given
    bool endTag = true;
};
inline Movie Version(uint8_t version, bool compressed = false)
{
    Movie movie;
    movie.version = version;
    movie.compressed = compressed;
    return movie;
}
// Header, frame rectangle, rate and count, the tags and (by default) the End tag.
std::string MakeMovie(std::string_view tags, const Movie& movie = {});
// The header before body (what follows the header: frame rectangle, rate, count and tags), and
// the body compressed when the movie is. movie.endTag is not looked at.
std::string Package(std::string_view body, const Movie& movie);

} // namespace swf
