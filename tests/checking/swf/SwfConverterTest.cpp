// What the converter makes of each kind of tag: actions in every holder, fonts and static text,
// edit texts, sprites, tag headers, and the bounds every handler keeps.
#include <gtest/gtest.h>

#include "SwfSamples.h"
#include "SwfTestSupport.h"

namespace {

using namespace swf;

// One movie to convert and the exact body its page must have; version is the SWF version given
// both to MakeMovie and to Page, so the expected header follows it.
struct PageCase {
    const char* name;
    std::string tags;
    std::string body; // the page between <body> and </body>
    int version = 8;
};

// Each movie of the tags converts, with the checker's hook and lists, into exactly its page.
void ExpectPages(const std::vector<PageCase>& cases)
{
    for (const PageCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new converter for each case, so one case's converter state never carries into the
        // next.
        HookConverter converter;
        UseCheckerLists(converter);
        EXPECT_TRUE(converter.Run(MakeMovie(c.tags, Version(static_cast<uint8_t>(c.version)))));
        EXPECT_EQ(converter.messages, "");
        // Page wraps the body in the page for that version, so the whole page is compared and not
        // just the body.
        EXPECT_EQ(converter.page, Page(c.version, c.body));
    }
}

std::string Anchor(const std::string& text)
{
    // The text goes into both the href and the link text, unescaped, followed by a newline.
    return "<a href=\"" + text + "\">" + text + "</a>\n";
}

// The codes for glyph indexes 0, 1 and 2. The fonts use this table, and TextOf is handed the same
// one.
const std::vector<uint16_t> kAbc = {'a', 'b', 'c'};

// A DefineFont2 of the glyphs a, b and c (id 1 unless given).
std::string AbcFont(uint16_t id = 1)
{
    Font2 font;
    font.id = id;
    font.codes = kAbc;
    return DefineFont2(font);
}

std::string TextTag(std::vector<TextRecord> records)
{
    Text text;
    text.records = std::move(records);
    return DefineText(text);
}

// Each holder yields its GetUrl targets as anchors, in order. A holder can only reach them by
// skipping the matrix, colour transform or clip fields in front of them at their right size.
TEST(SwfConverterTest, ActionsInEveryHolder)
{
    ButtonRecord turned;
    // Both optional matrix parts are present and the translation is negative, so the matrix record
    // is as long as it gets.
    turned.matrix.scale = {{65536, 65536}};
    turned.matrix.rotate = {{-3, 7}};
    turned.matrix.translateX = -200;
    ButtonRecord tinted;
    // Both multiply and add terms are present, and some of them are negative.
    tinted.transform.multiply = {{256, 128, 0, 256}};
    tinted.transform.add = {{-10, 0, 10, 0}};

    // Every optional field is set, so the clip actions are reached only after all of them are
    // skipped.
    PlaceObject2 every;
    every.character = 2;
    every.matrix = Matrix{};
    every.transform = ColorTransform{};
    every.ratio = 3;
    every.name = "clip.htm"; // a name, no action string
    every.clipDepth = 4;
    // Narrow event flags, matching the version 5 this movie is converted in.
    every.wideEvents = false;
    every.clipActions = {{0x0001, std::nullopt, {GetUrl("clip5.htm")}}, {0x0040, std::nullopt, {GetUrl("press5.htm")}}};
    PlaceObject2 keyed;
    keyed.character = 2;
    // The first record carries the optional key code 13. After it the converter still has to reach
    // key6.htm and then the second record.
    keyed.clipActions = {{0x20000, 13, {GetUrl("key6.htm")}}, {0x0001, std::nullopt, {GetUrl("frame6.htm")}}};

    ExpectPages({
        {"DefineButton", DefineButton(1, {turned, ButtonRecord{}}, {GetUrl("button.htm")}), Anchor("button.htm")},
        {"DefineButton2, the last record of size 0",
         DefineButton2(1, {tinted}, {{0x0008, {GetUrl("first.htm")}}, {0x0004, {GetUrl("last.htm")}}}),
         Anchor("first.htm") + Anchor("last.htm")},
        {"DefineButton2 without actions", DefineButton2(1, {tinted}, {}), ""},
        {"PlaceObject2 in version 5", PlaceObject2Tag(every), Anchor("clip5.htm") + Anchor("press5.htm"), 5},
        {"PlaceObject2 in version 6 with a key code", PlaceObject2Tag(keyed), Anchor("key6.htm") + Anchor("frame6.htm"),
         6},
        {"DoInitAction", DoInitAction(2, {GetUrl("init.htm")}), Anchor("init.htm")},
        {"DoAction in a sprite", DefineSprite(3, 1, DoAction({GetUrl("sprite.htm")}) + EndTag()), Anchor("sprite.htm")},
    });
}

TEST(SwfConverterTest, PushValues)
{
    // Type 10 is not a type the converter reads. The rest of that Push (bb.htm) is dropped, but
    // the GetUrl after it still converts. In the second case, dd.htm hides inside the data of
    // action 0x8E and is stepped over by that action's length.
    PushValue unknown{10, "xy.htm"};
    ExpectPages({
        {"an unknown type ends the record, not the actions",
         DoAction({Push({PushString("aa.htm"), unknown, PushString("bb.htm")}), GetUrl("cc.htm")}),
         Anchor("aa.htm") + Anchor("cc.htm")},
        {"other actions are skipped by their length",
         DoAction({Action(0x07), Action(0x8E, std::string(20, '\0') + "dd.htm"), Push({PushString("ee.htm")})}),
         Anchor("ee.htm")},
    });
}

TEST(SwfConverterTest, EditTexts)
{
    // Builds a DefineEditText from a default EditText after the given callable has changed it.
    auto field = [](auto change) {
        EditText f;
        change(f);
        return DefineEditText(f);
    };
    // A password field and a field with no text give nothing. Plain text is escaped and wrapped in
    // a paragraph: "a<&>\"b\rc" becomes a&lt;&amp;&gt;&quot;b<br>c.
    ExpectPages({
        {"password", field([](EditText& f) {
             f.text = "secret";
             f.password = true;
         }),
         ""},
        {"no text", field([](EditText&) {}), ""},
        {"HTML", field([](EditText& f) {
             // HTML text is copied byte for byte, even with mismatched tags and a bare & and
             // quotes. Only a newline is added.
             f.text = "<b>bold</i> & \"co\"";
             f.html = true;
         }),
         "<b>bold</i> & \"co\"\n"},
        {"plain text", field([](EditText& f) { f.text = "a<&>\"b\rc"; }), "<p>a&lt;&amp;&gt;&quot;b<br>c</p>\n"},
        {"font class", field([](EditText& f) {
             f.text = "classy";
             f.fontClass = "Sans";
         }),
         "<p>classy</p>\n"},
        {"every field", field([](EditText& f) {
             // All optional fields are set at once, and the page still holds just the text.
             f.text = "all";
             f.font = 1;
             f.fontClass = "Sans";
             f.color = 0xFF000000;
             f.maxLength = 20;
             f.layout = true;
         }),
         "<p>all</p>\n"},
    });
}

// Each glyph index of a text record becomes the code at that index in its font's code table.
TEST(SwfConverterTest, FontsGiveTheirCodes)
{
    // The code table sits after offsets of the other width, and the layout data must not disturb
    // where the codes are found.
    Font2 wideOffsets;
    wideOffsets.codes = kAbc;
    wideOffsets.wideOffsets = true;
    wideOffsets.wideCodes = false;
    wideOffsets.layout = true;
    Font2 outlined;
    outlined.codes = {'a', 'b'};
    // The first glyph uses every kind of shape record, with negative coordinates; the second glyph
    // is empty. The codes must still be found after both.
    outlined.shapes = {Shape({{ShapeStep::Move, {100, -200}},
                              {ShapeStep::FillStyle0, {1}},
                              {ShapeStep::FillStyle1, {2}},
                              {ShapeStep::LineStyle, {5}},
                              {ShapeStep::Line, {30, -40}},
                              {ShapeStep::HorizontalLine, {-700}},
                              {ShapeStep::VerticalLine, {2}},
                              {ShapeStep::Curve, {1, -1, 3000, -3000}}},
                             2, 3),
                       EmptyShape()};
    // A record with no font of its own keeps the font of the record before it. Here "a" followed
    // by this record's "bc" gives the single paragraph "abc".
    TextRecord old = TextOf(1, kAbc, u"bc");
    old.font.reset();
    old.oldStyle = true;
    // With alpha, the colour takes four bytes, and the negative x offset must be read past.
    // Neither appears in the page, only the codes "ca".
    Text alpha;
    alpha.withAlpha = true;
    alpha.records = {TextOf(1, kAbc, u"ca")};
    alpha.records[0].color = 0x80FF0000;
    alpha.records[0].x = -20;

    ExpectPages({
        {"DefineFont2, wide offsets, narrow codes, layout",
         DefineFont2(wideOffsets) + TextTag({TextOf(1, kAbc, u"cab")}), "<p>cab</p>\n"},
        {"DefineFont2 whose shapes have every kind of record",
         DefineFont2(outlined) + TextTag({TextOf(1, {'a', 'b'}, u"ba")}), "<p>ba</p>\n"},
        {"DefineFont and DefineFontInfo",
         DefineFont(1, 3) + DefineFontInfo(1, kAbc, false) + TextTag({TextOf(1, kAbc, u"abc")}), "<p>abc</p>\n"},
        {"DefineFontInfo2 replaces the codes",
         AbcFont() + DefineFontInfo(1, {'x', 'y', 'z'}, true, 2) + TextTag({TextOf(1, kAbc, u"ab")}), "<p>xy</p>\n"},
        {"a later font of the same id", DefineFont(1, 3) + AbcFont() + TextTag({TextOf(1, kAbc, u"a")}), "<p>a</p>\n"},
        {"an old-style glyph record", AbcFont() + TextTag({TextOf(1, kAbc, u"a"), old}), "<p>abc</p>\n"},
        {"DefineText2 with colours and alpha", AbcFont() + DefineText(alpha), "<p>ca</p>\n"},
    });
}

TEST(SwfConverterTest, GlyphsWithoutCodesWriteNothing)
{
    TextRecord pastCount = TextOf(1, kAbc, u"ab");
    // The glyphs become indexes 0, 7, 1. Index 7 is past the three codes and writes nothing, while
    // both neighbours still convert to "ab".
    pastCount.glyphs.insert(pastCount.glyphs.begin() + 1, GlyphEntry{7, 0});
    TextRecord unknownFont = TextOf(9, kAbc, u"ab");
    TextRecord noFont = TextOf(1, kAbc, u"ab");
    noFont.font.reset();
    Font2 misplaced;
    misplaced.codes = kAbc;
    // Moving the code table one byte off where the shapes end leaves no codes, so the text writes
    // an empty paragraph.
    misplaced.codeTableOffsetDelta = 1;

    ExpectPages({
        {"an index past the glyph count", AbcFont() + TextTag({pastCount}), "<p>ab</p>\n"},
        {"an unknown font id", AbcFont() + TextTag({unknownFont}), "<p></p>\n"},
        {"no font selected", AbcFont() + TextTag({noFont}), "<p></p>\n"},
        {"DefineFont without font info", DefineFont(1, 3) + TextTag({TextOf(1, kAbc, u"ab")}), "<p></p>\n"},
        {"font info for an unknown font", DefineFontInfo(1, kAbc, false) + TextTag({TextOf(1, kAbc, u"ab")}),
         "<p></p>\n"},
        {"a code table that does not follow the shapes", DefineFont2(misplaced) + TextTag({TextOf(1, kAbc, u"ab")}),
         "<p></p>\n"},
    });
}

// Level k holds the text "Lk" (k in letters a, b, ...) and the sprite of level k + 1.
std::string NestedSprites(int levels)
{
    // Code 0 is 'L' and code k + 1 is 0x100 + k, so every level's second letter is distinct and
    // above ASCII.
    std::vector<uint16_t> codes = {'L'};
    for (int k = 0; k < levels; ++k)
        codes.push_back(static_cast<uint16_t>(0x100 + k));
    Font2 font;
    font.codes = codes;
    std::string inner;
    // Built from the innermost sprite outwards. For two levels, sprite 2 holds "L" U+0101, and
    // sprite 1 holds "L" U+0100 followed by sprite 2.
    for (int k = levels; k >= 1; --k) {
        std::u16string text = {u'L', static_cast<char16_t>(0x100 + k - 1)};
        inner = DefineSprite(static_cast<uint16_t>(k), 1, TextTag({TextOf(1, codes, text)}) + inner + EndTag());
    }
    return DefineFont2(font) + inner;
}

TEST(SwfConverterTest, SpritesStayInsideTheirBytesAndDepth)
{
    std::string levels;
    std::string utf8;
    // Only the first 32 of the 40 nested levels write their text.
    for (int k = 1; k <= 32; ++k) {
        utf8.clear();
        char32_t c = 0x100 + k - 1;
        // A two-byte UTF-8 encoding, valid for these code points below 0x800. For example, 0x100
        // gives 0xC4 0x80.
        utf8 += static_cast<char>(0xC0 | (c >> 6));
        utf8 += static_cast<char>(0x80 | (c & 0x3F));
        levels += "<p>L" + utf8 + "</p>\n";
    }
    // The sprite has no End tag, yet it stops at its own length. The tags after it are still read
    // at the top level.
    std::string noEnd = DefineSprite(1, 1, DoAction({GetUrl("in.htm")}));
    // The inner tag claims 100 bytes, more than its sprite holds. Its hidden.htm is not converted,
    // but the next top-level tag still is.
    std::string overlong = DefineSprite(1, 1, TagHeader(12, 100) + Actions({GetUrl("hidden.htm")}));
    ExpectPages({
        {"40 levels, texts of 32", NestedSprites(40), levels},
        {"a sprite without End", noEnd + DoAction({GetUrl("after1.htm")}) + DoAction({GetUrl("after2.htm")}),
         Anchor("in.htm") + Anchor("after1.htm") + Anchor("after2.htm")},
        {"a tag past its sprite's end", overlong + DoAction({GetUrl("after.htm")}), Anchor("after.htm")},
    });
}

TEST(SwfConverterTest, HandlersReadInsideTheirTags)
{
    std::string textBody = DefineText([] {
        Text t;
        t.records = {TextOf(1, kAbc, u"ab")};
        return t;
    }());
    // The same text without its end record: the tag is two bytes shorter (header and the 0).
    std::string openText = Tag(11, textBody.substr(2, textBody.size() - 3));
    PlaceObject2 clip;
    clip.clipActions = {{0x0001, std::nullopt, {GetUrl("one.htm")}}, {0x0002, std::nullopt, {GetUrl("two.htm")}}};
    std::string clipTag = PlaceObject2Tag(clip);
    // The first record's actions lose their end code; its size still leads to the second.
    size_t endCode = clipTag.find("one.htm") + std::string("one.htm").size() + 1 + std::string("_self").size() + 1;
    std::string openClip = clipTag;
    // 0x07 is below 0x80, so it carries no length field. The record's size, not an end code, must
    // then stop the reading.
    openClip[endCode] = 0x07;

    ExpectPages({
        {"actions without their end code", Tag(12, GetUrl("first.htm")) + DoAction({GetUrl("second.htm")}),
         Anchor("first.htm") + Anchor("second.htm")},
        {"text records without their end", AbcFont() + openText + DoAction({GetUrl("next.htm")}),
         "<p>ab</p>\n" + Anchor("next.htm")},
        {"a string cut by its record's end",
         DoAction({Action(0x96, std::string(1, '\0') + "ab.htm"), GetUrl("nn.htm")}),
         Anchor("ab.htm") + Anchor("nn.htm")},
        {"a string cut by its tag's end", Tag(12, Action(0x83, "tt.htm--").substr(0, 9)) + DoAction({GetUrl("nn.htm")}),
         Anchor("tt.htm") + Anchor("nn.htm")},
        {"a clip action record read inside its size", openClip, Anchor("one.htm") + Anchor("two.htm")},
        {"a forced long header",
         Tag(12, Actions({GetUrl("long.htm")}), true) + AbcFont() + Tag(11, textBody.substr(2), true),
         Anchor("long.htm") + "<p>ab</p>\n"},
    });
}

TEST(SwfConverterTest, PlainConverterHasNoButtonsNorExtraLists)
{
    std::string movie = MakeMovie(DoAction(
        {Push({PushString("play"), PushString("page.php"), PushString("file:///C:/x.htm"), PushString("stop.htm")})}));
    // No checker lists here, so "page.php" and the file address stay text. "play" is never a
    // candidate; only "stop.htm" becomes a link.
    PlainConverter converter;
    EXPECT_TRUE(converter.Run(movie));
    EXPECT_EQ(converter.page, Page(8, Anchor("stop.htm")));
}

TEST(SwfConverterTest, LinkCandidates)
{
    struct Case {
        const char* text;
        // Expected results with the checker's lists (withLists) and with no extra lists (without).
        bool withLists; // the checker's extra schemes and extensions
        bool without;
    };
    const Case cases[] = {
        {"http://example.com", true, true},
        {"https://example.com", true, true},
        {"http://example.com/", false, false},
        {"http://example.com/a", false, false},
        {"http://example.com/a.htm", true, true},
        {"HTTP://x.org/P.HTML", true, true},
        {"mailto:x@y.htm", false, false},
        {"javascript:go()", false, false},
        {"ab.htm", true, true},
        {"intro.swf", true, true},
        {"a.b.jpeg", true, true},
        {"page.php", true, false},
        {"LOGO.PNG", true, false},
        {"x.htm", false, false},
        {"readme", false, false},
        {"", false, false},
        {"file:///C:/x.htm", true, false},
        {"FILE://host", true, false},
        {"play", false, false},
        {"stop", false, false},
    };
    HookConverter withLists;
    UseCheckerLists(withLists);
    HookConverter without;
    HookConverter emptyItems;
    // Empty items between separators are ignored, so the only item added here is "png".
    emptyItems.SetExtraLinkSchemes("|");
    emptyItems.SetExtraLinkExtensions("||png|");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(withLists.IsLinkCandidate(c.text), c.withLists);
        EXPECT_EQ(without.IsLinkCandidate(c.text), c.without);
    }
    // Empty items add nothing: no scheme that every address begins with, no empty ending.
    EXPECT_FALSE(emptyItems.IsLinkCandidate("mailto:x@y.htm"));
    EXPECT_FALSE(emptyItems.IsLinkCandidate("readme"));
    EXPECT_TRUE(emptyItems.IsLinkCandidate("logo.png"));
}

TEST(SwfConverterTest, OutputCap)
{
    // 2-byte text records, each 255 glyphs of no bits, all "&": five bytes of page a glyph.
    Font2 font;
    font.codes = {'&'};
    Text text;
    text.glyphBits = 0;
    text.advanceBits = 0;
    // The first record selects font 1; the records after it carry no font of their own.
    text.records.push_back(GlyphsOf(1, 1));
    TextRecord more;
    // With zero glyph and advance bits, every glyph reads as index 0, which is '&' and is written
    // as the five bytes "&amp;".
    more.glyphs.assign(255, GlyphEntry{});
    text.records.resize(55000, more);
    std::string movie = MakeMovie(DefineFont2(font) + DefineText(text));
    // 55000 two-byte records fit in under 112 KiB, yet they hold about 14 million glyphs. The
    // output cap, not the input size, must be what stops the run.
    ASSERT_LT(movie.size(), size_t{112 * 1024});
    PlainConverter converter;
    EXPECT_FALSE(converter.Run(movie));
    EXPECT_EQ(converter.messages, "error: output too large\n");
    EXPECT_LE(converter.page.size(), Swf2HtmlConverter::kMaxOutputSize);
    // The page is filled to within one glyph's five bytes of the cap and never past it.
    EXPECT_GT(converter.page.size(), Swf2HtmlConverter::kMaxOutputSize - 5);
}

} // namespace
