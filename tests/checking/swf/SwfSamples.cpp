// Sample movies.
#include "SwfSamples.h"

#include <algorithm>
#include <stdexcept>

namespace swf {

// Looks each character up in codes with a linear search and uses its position as the glyph index,
// so the record fits a font whose code table is codes. The second glyph field is 120 for every
// glyph. Example: with codes {'H', 'i', ' '}, the text "Hi" gives glyph indices 0 and 1. Empty
// text gives a record with no glyphs, and a character not in codes throws std::invalid_argument.
TextRecord TextOf(uint16_t font, const std::vector<uint16_t>& codes, std::u16string_view text, std::optional<int16_t> y)
{
    TextRecord record;
    record.font = font;
    record.y = y;
    for (char16_t c : text) {
        // std::find returns the first match, so a code listed twice always maps to its earliest
        // position.
        auto found = std::find(codes.begin(), codes.end(), static_cast<uint16_t>(c));
        if (found == codes.end())
            throw std::invalid_argument("no glyph for a character");
        record.glyphs.push_back({static_cast<uint32_t>(found - codes.begin()), 120});
    }
    return record;
}

namespace {

// Builds one font with wide codes and two texts on font 1. Every character of both strings is in
// codes, so TextOf does not throw here. The first text keeps its default id and the second takes
// id 2.
std::string Utf8Text()
{
    std::vector<uint16_t> codes = {'H', 'i', ' ', '&', '<', 'y', 'o', 'u', '>', 0xE9, 0x20AC, 0xD800, '"', '\r'};
    Font2 font;
    font.codes = codes;
    font.wideCodes = true;
    Text first;
    // The indices here are 'H' 0, 'i' 1, ' ' 2, '&' 3, '<' 4, 'y' 5, 'o' 6, 'u' 7 and '>' 8.
    first.records = {TextOf(1, codes, u"Hi & <you>")};
    Text second;
    second.id = 2;
    second.records = {TextOf(1, codes, u"\u00E9\u20AC\xD800\"\r")};
    return MakeMovie(DefineFont2(font) + DefineText(first) + DefineText(second), Version(8, true));
}

// Defines two fonts, each as a DefineFont plus a DefineFontInfo: font 1 with the narrow table
// (flag false) and font 2 with the wide one (flag true). The second text, id 3, draws with font 2.
std::string AnsiText()
{
    std::vector<uint16_t> narrow = {0xE9, '<'};
    std::vector<uint16_t> wide = {0x263C, 0xE9}; // "&<" in one code, then a byte of its own
    Text first;
    first.records = {TextOf(1, narrow, u"\u00E9<")};
    Text second;
    second.id = 3;
    second.records = {TextOf(2, wide, u"\u263C\u00E9")};
    return MakeMovie(DefineFont(1, 2) + DefineFontInfo(1, narrow, false) + DefineFont(2, 2) +
                         DefineFontInfo(2, wide, true, 1) + DefineText(first) + DefineText(second),
                     Version(5));
}

std::string Baselines()
{
    std::vector<uint16_t> codes = {'a', 'b', 'c', 'd', 'e', 'f', 'g'};
    Font2 font;
    font.codes = codes;
    font.wideCodes = false;
    TextRecord last = TextOf(1, codes, u"g");
    // With the font reset, this record carries no font and no y, only the x of 300 set next. Its
    // one glyph is 'g', index 6.
    last.font.reset();
    last.x = 300;
    Text text;
    text.records = {TextOf(1, codes, u"ab", 100), TextOf(1, codes, u"cd", 200), TextOf(1, codes, u"ef", 200), last};
    return MakeMovie(DefineFont2(font) + DefineText(text));
}

std::string Links()
{
    std::string actions = DoAction({GetUrl("http://example.com", "other.htm"), GetUrl("http://example.com/")});
    actions += DoAction({ConstantPool({"http://example.com/a", "http://example.com/a.htm", "HTTP://x.org/P.HTML",
                                       "mailto:x@y.htm", "javascript:go()"})});
    actions += DoAction(
        {Push({PushConstant8(0), PushString("ab.htm"), PushConstant16(1), PushString("intro.swf"), PushFloat(),
               PushNull(), PushUndefined(), PushRegister(1), PushBool(true), PushDouble(), PushInt(7),
               PushString("page.php"), PushString("x.htm"), PushString("readme"), PushString("file:///C:/x.htm"),
               PushString("play"), PushString("stop"), PushString("Play"), PushString("ab&\"<>.htm")})});
    return MakeMovie(actions);
}

} // namespace

// The third field is hook, and links is the only movie that sets it.
std::vector<GoldenMovie> GoldenMovies()
{
    return {
        {"utf8_text", Utf8Text(), false},
        {"ansi_text", AnsiText(), false},
        {"baselines", Baselines(), false},
        {"links", Links(), true},
    };
}

// Returns bare tags, not passed through MakeMovie. The sprite gets its own EndTag inside it, and
// DoInitAction refers to that sprite's id, 5.
std::string RichTags()
{
    std::vector<uint16_t> codes = {'a', 'b', '<'};
    Font2 font;
    font.codes = codes;
    font.layout = true;
    Text text;
    text.records = {TextOf(1, codes, u"ab<", 10), TextOf(1, codes, u"ba", 20)};
    EditText field;
    field.text = "field & text";
    field.font = 1;
    PlaceObject2 place;
    place.character = 1;
    place.clipActions = {{0x20000, 32, {GetUrl("key.htm")}}};
    return DefineFont(2, 3) + DefineFontInfo(2, codes, false) + DefineFont2(font) + DefineText(text) +
           DefineEditText(field) + DefineButton(3, {ButtonRecord{}}, {GetUrl("button.htm")}) +
           DefineButton2(4, {ButtonRecord{}}, {{1, {GetUrl("b2.htm")}}, {2, {Push({PushString("play")})}}}) +
           PlaceObject2Tag(place) + DefineSprite(5, 1, DoAction({GetUrl("sprite.htm")}) + EndTag()) +
           DoInitAction(5, {ConstantPool({"pool.htm", "http://example.com"})});
}

// The codes cover 0x20 to 0x7E plus two more, so every character of line has a glyph. The font tag
// is written once, then one fixed block is appended until the tags reach size.
std::string BusyMovie(size_t size, bool compressed)
{
    std::vector<uint16_t> codes;
    for (uint16_t c = 0x20; c < 0x7F; ++c)
        codes.push_back(c);
    codes.push_back(0xE9);
    codes.push_back(0x20AC);
    Font2 font;
    font.codes = codes;
    std::u16string line = u"The quick brown fox & the <lazy> dog \u00E9\u20AC ";
    Text text;
    // y runs 0, 200, ..., 1800, giving ten records of the line twice each.
    for (int16_t y = 0; y < 2000; y += 200)
        text.records.push_back(TextOf(1, codes, line + line, y));
    EditText field;
    field.text = "Plain \"field\" text & more\r";
    std::string block = DefineText(text) + DefineEditText(field) +
                        DoAction({ConstantPool({"intro.swf", "readme", "http://example.com"}), GetUrl("a/page.htm"),
                                  Push({PushString("play"), PushInt(3), PushString("images/logo.png")})});
    std::string tags = DefineFont2(font);
    // Whole blocks are appended, so tags can pass size by up to one block. A size no larger than
    // the font tag adds no block at all.
    while (tags.size() < size)
        tags += block;
    return MakeMovie(tags, Version(8, compressed));
}

} // namespace swf
