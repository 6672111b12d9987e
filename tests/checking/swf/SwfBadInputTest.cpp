// Damaged, cut and hostile movies: each ends in a page or in a failure with its message, within
// the caps, never reading outside the movie.
#include <gtest/gtest.h>

#include "SwfSamples.h"
#include "SwfTestSupport.h"

namespace {

using namespace swf;

// The messages of a movie that ends early and of compressed data that does not decode.
const std::string kCut = "error: unexpected end of file\n";
const std::string kDamaged = "error: compressed data is damaged\n";

struct Outcome {
    bool converted;
    std::string page;
    std::string messages;
};

// A fresh converter for each movie, so no messages or page carry over between cases.
Outcome Convert(std::string_view movie)
{
    HookConverter converter;
    UseCheckerLists(converter);
    bool converted = converter.Run(movie);
    return {converted, converter.page, converter.messages};
}

TEST(SwfBadInputTest, Headers)
{
    std::string good = MakeMovie("");
    // Rewrites the signature's first byte and the declared length in bytes 4 to 7 of an empty
    // movie. 'C' marks it compressed.
    auto withLength = [&](uint32_t length, char kind = 'F') {
        std::string movie = good;
        movie[0] = kind;
        movie.replace(4, 4, UI32(length));
        return movie;
    };
    struct Case {
        const char* name;
        std::string movie;
        std::string message;
    } cases[] = {
        {"nothing", "", "error: Can't read the header of file\n"},
        {"7 bytes", good.substr(0, 7), "error: Can't read the header of file\n"},
        {"GWS", "G" + good.substr(1), "error: Illegal Header - not a Macromedia Flash File\n"},
        {"lower case", "fws" + good.substr(3), "error: Illegal Header - not a Macromedia Flash File\n"},
        {"a text file", "<html><body>not a movie</body></html>\n",
         "error: Illegal Header - not a Macromedia Flash File\n"},
        {"a length of 7", withLength(7), "error: file size is too short\n"},
        {"a length of 0", withLength(0), "error: file size is too short\n"},
        {"a length past the cap", withLength((256u << 20) + 1), "error: file size is too large\n"},
        {"a compressed 4 GiB", withLength(0xFFFFFFFF, 'C'), "error: file size is too large\n"},
    };
    // Every header failure gives its one message and no page at all.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome outcome = Convert(c.movie);
        EXPECT_FALSE(outcome.converted);
        EXPECT_EQ(outcome.messages, c.message);
        EXPECT_EQ(outcome.page, "");
    }
}

// Every cut of a movie fails, and what it wrote is the start of the whole movie's page: the cut
// changes nothing before the first read past the data.
TEST(SwfBadInputTest, EveryCut)
{
    // The movie without its 8 bytes of signature, version and length, so Package can wrap it with
    // any version, compression or length.
    std::string body = MakeMovie(RichTags(), Version(6)).substr(8);
    for (bool compressed : {false, true}) {
        Outcome whole = Convert(Package(body, Version(6, compressed)));
        ASSERT_TRUE(whole.converted);
        // Checks that the whole movie reaches its button link, so the cuts below cover that far.
        ASSERT_NE(whole.page.find("button.htm"), std::string::npos);
        std::string file = Package(body, Version(6, compressed));
        for (size_t cut = 0; cut < body.size(); ++cut) {
            SCOPED_TRACE(testing::Message() << "compressed " << compressed << ", cut at " << cut);
            // The file shorter than its declared length.
            Outcome shortFile = Convert(file.substr(0, std::min(file.size() - 1, 8 + cut)));
            EXPECT_FALSE(shortFile.converted);
            EXPECT_EQ(shortFile.messages, kCut);
            EXPECT_EQ(shortFile.page, "");
            // The declared length that of the cut: a movie cut inside its tags.
            Outcome cutBody = Convert(Package(body.substr(0, cut), Version(6, compressed)));
            EXPECT_FALSE(cutBody.converted);
            EXPECT_EQ(cutBody.messages, kCut);
            EXPECT_EQ(whole.page.compare(0, cutBody.page.size(), cutBody.page), 0);
        }
    }
}

TEST(SwfBadInputTest, CutInsideText)
{
    Font2 font;
    font.codes = {'a', 'b'};
    Text text;
    text.records = {GlyphsOf(1, 2), GlyphsOf(1, 2), GlyphsOf(1, 2)};
    std::string movie = MakeMovie(DefineFont2(font) + DefineText(text));
    // Drops the last 6 bytes and rewrites the length to match, so the movie ends inside the text.
    // The page keeps the first two records, "abab", and no closing tag.
    std::string cut = movie.substr(0, movie.size() - 6);
    cut.replace(4, 4, UI32(static_cast<uint32_t>(cut.size())));
    Outcome outcome = Convert(cut);
    EXPECT_FALSE(outcome.converted);
    EXPECT_EQ(outcome.messages, kCut);
    EXPECT_EQ(outcome.page, PageHead(8) + "<p>abab");
}

TEST(SwfBadInputTest, CompressedBodies)
{
    std::string tags = DoAction({GetUrl("zz.htm")});
    std::string body = MakeMovie(tags).substr(8);
    std::string page = Page(8, "<a href=\"zz.htm\">zz.htm</a>\n");
    auto declaring = [&](uint32_t length) {
        Movie movie = Version(8, true);
        movie.declaredLength = length;
        return Package(body, movie);
    };
    std::string exact = Package(body, Version(8, true));
    std::string badCheck = exact;
    // Flipping bits of the final byte makes the stored check value differ from the data's.
    badCheck.back() = static_cast<char>(badCheck.back() ^ 0x55); // the stream's check value
    std::string badData = exact;
    badData[10] = static_cast<char>(0xFF); // not a block type
    struct Case {
        const char* name;
        std::string movie;
        std::string message; // "" when the page comes out whole
    } cases[] = {
        {"the stream ends before the declared length", declaring(static_cast<uint32_t>(8 + body.size() + 1000)), ""},
        {"bytes after the stream's end", exact + "trailing", ""},
        {"a 40-byte movie declaring 255 MiB", declaring(255u << 20), ""},
        {"more data than declared", declaring(static_cast<uint32_t>(8 + body.size() - 1)), kDamaged},
        {"a cut stream", exact.substr(0, exact.size() - 3), kCut},
        {"a damaged check value", badCheck, kDamaged},
        {"damaged data", badData, kDamaged},
    };
    // The stream of a small body is longer than the body: its input is not held to the declared length.
    ASSERT_GT(exact.size(), 8 + body.size());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome outcome = Convert(c.movie);
        // A movie converts exactly when no message is expected, and then gives the whole page;
        // otherwise there is no page.
        EXPECT_EQ(outcome.converted, c.message.empty());
        EXPECT_EQ(outcome.messages, c.message);
        EXPECT_EQ(outcome.page, c.message.empty() ? page : "");
    }
}

TEST(SwfBadInputTest, Structures)
{
    // Built from the innermost sprite outward, each wrapping the previous tags plus an End tag, so
    // sprite 1 is the outermost of `levels`.
    auto deepSprites = [](int levels) {
        std::string tags;
        for (int k = levels; k >= 1; --k)
            tags = DefineSprite(static_cast<uint16_t>(k), 1, tags + EndTag());
        return tags;
    };
    // Sprites without End tags, each followed by an action: once through each.
    std::string open = DoAction({GetUrl("l30.htm")});
    std::string urls = "<a href=\"l30.htm\">l30.htm</a>\n";
    // Each round wraps everything so far in a sprite without End and adds an action after it. The
    // links come out from l30.htm down to l1.htm, each once.
    for (int k = 29; k >= 1; --k) {
        std::string url = "l" + std::to_string(k) + ".htm";
        open = DefineSprite(static_cast<uint16_t>(k), 1, open) + DoAction({GetUrl(url)});
        urls += "<a href=\"" + url + "\">" + url + "</a>\n";
    }
    // A font declaring 65535 glyphs with no glyph data. The text using it comes out as an empty
    // paragraph.
    std::string manyGlyphs = Tag(48, UI16(1) + UI8(0) + UI8(0) + UI8(0) + UI16(65535));
    std::string hugeFont = Tag(10, UI16(1) + UI16(0xFFFE)) + DefineFontInfo(1, {'a'}, false);
    Text text;
    text.records = {GlyphsOf(1, 1)};
    struct Case {
        const char* name;
        std::string movie;
        std::string page; // "" for a failure
    } cases[] = {
        {"an empty movie of version 0", MakeMovie("", Version(0)), Page(0, "")},
        {"an empty movie of version 255", MakeMovie("", Version(255)), Page(255, "")},
        {"sprites nested 1000 deep", MakeMovie(deepSprites(1000)), Page(8, "")},
        {"sprites without End", MakeMovie(open), Page(8, urls)},
        {"a font of 65535 glyphs and no shapes", MakeMovie(manyGlyphs + DefineText(text)), Page(8, "<p></p>\n")},
        {"font info shorter than its font", MakeMovie(hugeFont + DefineText(text)), Page(8, "<p></p>\n")},
        {"no End tag",
         [] {
             // The same action with no End tag: the movie runs out of data and fails with kCut.
             Movie movie;
             movie.endTag = false;
             return MakeMovie(DoAction({GetUrl("aa.htm")}), movie);
         }(),
         ""},
        {"a tag past the data", MakeMovie(TagHeader(12, 500) + Actions({GetUrl("aa.htm")})), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome outcome = Convert(c.movie);
        // An empty expected page marks a failure. Every failure here gives kCut, and a success
        // gives no messages.
        EXPECT_EQ(outcome.converted, !c.page.empty());
        EXPECT_EQ(outcome.messages, c.page.empty() ? kCut : "");
        if (!c.page.empty()) {
            EXPECT_EQ(outcome.page, c.page);
        }
    }
}

} // namespace
