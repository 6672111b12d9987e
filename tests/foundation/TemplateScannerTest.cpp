// The template scanner's token stream: markers in their spellings, near misses, line ends, HEAD
// tags, any bytes, refill boundaries, long tokens, read errors and linear time on unclosed tags.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/Error.h"
#include "foundation/TemplateScanner.h"
#include "support/FailingStream.h"
#include "support/TempDir.h"

using namespace std::string_literals;

namespace {

using Stream = OwnedStream;
using Tokens = std::vector<std::pair<int, std::string>>;

// Drains the scanner until kTplEnd and pairs each token value with its text. The text is copied
// right after each NextToken call, before the next call is made.
Tokens Scan(FILE* input)
{
    CTemplateScanner scanner(input);
    Tokens tokens;
    for (int token; (token = scanner.NextToken()) != kTplEnd;)
        tokens.emplace_back(token, std::string(scanner.TokenText()));
    return tokens;
}

// Gives the whole string, embedded zero bytes included, to the scanner through a stream that stays
// open until every token is collected.
Tokens Scan(const std::string& text)
{
    Stream in = OpenTextStream(text);
    return Scan(in.get());
}

// The number of tokens of each value, for inputs too long to list.
std::vector<size_t> CountTokens(const std::string& text)
{
    Stream in = OpenTextStream(text);
    CTemplateScanner scanner(in.get());
    // There are seven slots, indexed by token value. Because .at throws std::out_of_range for a
    // value of 7 or more, an unexpected token fails the check instead of writing past the vector.
    std::vector<size_t> counts(7);
    for (int token; (token = scanner.NextToken()) != kTplEnd;)
        ++counts.at(static_cast<size_t>(token));
    return counts;
}

// Single-byte tokens for text, with token 5 for its line ends.
Tokens Chars(const std::string& text)
{
    Tokens tokens;
    for (size_t i = 0; i < text.size(); ++i) {
        // A CR followed directly by an LF is one two-byte line-end token, so the LF is skipped. A
        // CR at the end of the text, or before any other byte, is a line end of its own.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            tokens.emplace_back(kTplLineEnd, "\r\n");
            ++i;
        } else if (text[i] == '\r' || text[i] == '\n') {
            tokens.emplace_back(kTplLineEnd, std::string(1, text[i]));
        } else {
            tokens.emplace_back(kTplChar, std::string(1, text[i]));
        }
    }
    return tokens;
}

// The left list is taken by value so it can be appended to and returned. This lets an expected
// stream be built as, for example, Chars("<!-- ") + a marker.
Tokens operator+(Tokens a, const Tokens& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Records the size of every refill request.
class RecordingScanner : public CTemplateScanner {
public:
    using CTemplateScanner::CTemplateScanner;
    // Records the requested size and then forwards the call unchanged, so the base scanner's
    // refills behave as before; requests is read once scanning has finished.
    size_t LexerInput(char* buffer, size_t max) override
    {
        requests.push_back(max);
        return CTemplateScanner::LexerInput(buffer, max);
    }
    std::vector<size_t> requests;
};

} // namespace

TEST(TemplateScannerTest, MarkersInEverySpellingAreOneToken)
{
    // Each input must come back as one token holding the whole input. The cases cover
    // case-insensitive words, tab, CR and LF separators, extra dashes before the '>', and a marker
    // with no word after WENDLESCOPE, which still counts as the map marker.
    const std::pair<std::string, int> cases[] = {
        {"<!--WENDLESCOPE MAP-->", kTplMapMarker},
        {"<!--wendlescope map-->", kTplMapMarker},
        {"<!--WendleScope\r\n -- Map--->", kTplMapMarker},
        {"<!--WENDLESCOPEMAP-->", kTplMapMarker},
        {"<!--WENDLESCOPE-->", kTplMapMarker},
        {"<!-- wendlescope\r\n -- title -->", kTplTitleMarker},
        {"<!--WENDLESCOPE TITLE-->", kTplTitleMarker},
        {"<!--WENDLESCOPE VERSION-->", kTplVersionMarker},
        {"<!--\twendlescope\rversion\n-->", kTplVersionMarker},
    };
    for (const auto& [text, token] : cases)
        EXPECT_EQ(Scan(text), (Tokens{{token, text}})) << text;
}

TEST(TemplateScannerTest, NearMissesAreSingleCharacters)
{
    // Each input lacks part of a marker: the "-->" end, a known word, a single word, or the exact
    // keyword. Every byte must come back as a character or line-end token, just as Chars builds
    // them.
    for (std::string text : {"<!--WENDLESCOPE MAP->", "<!--WENDLESCOPE FOO-->", "<!--WENDLESCOPE MAP TITLE-->",
                             "<!--WENDLESCOPE\r\nMAP- ->", "<!-- WENDLESCOP MAP -->", "<!--WENDLESCOPE MAP--",
                             "<!--WENDLESCOPE MAP>", "<!--WENDLESCOPE>", "<!---->", "<!--WENDLESCOPE MA",
                             "<!--WENDLESCOPEMAPMAP-->", "<!--WENDLESCOPE\r"})
        EXPECT_EQ(Scan(text), Chars(text)) << text;
}

TEST(TemplateScannerTest, TokensAfterANearMissAreStillFound)
{
    // Once a "<!--" fails to become a marker, scanning resumes at its next byte. A complete marker
    // or head tag that starts inside the failed attempt is therefore still one token.
    EXPECT_EQ(Scan("<!-- <!--WENDLESCOPE MAP-->"), Chars("<!-- ") + Tokens({{kTplMapMarker, "<!--WENDLESCOPE MAP-->"}}));
    EXPECT_EQ(Scan("<!--WENDLESCOPE\r\n<head>"), Chars("<!--WENDLESCOPE\r\n") + Tokens({{kTplHeadTag, "<head>"}}));
}

TEST(TemplateScannerTest, LongSeparatorRuns)
{
    // Separators of any length still make a marker; without the marker's end they are bytes.
    std::string marker = "<!--" + std::string(300 * 1024, ' ') + "\r\nWENDLESCOPE" + std::string(70000, '-') + ">";
    EXPECT_EQ(Scan(marker), (Tokens{{kTplMapMarker, marker}}));
    // The 2 MiB of spaces after "<!--" never reach a marker end. Every one of the open.size()
    // bytes counts as a character token (slot 1), and no other token appears.
    std::string open = "<!--" + std::string(2 * 1024 * 1024, ' ');
    EXPECT_EQ(CountTokens(open), (std::vector<size_t>{0, open.size(), 0, 0, 0, 0, 0}));
}

TEST(TemplateScannerTest, LineEndsInEveryForm)
{
    // Value 1 is a character token and 5 is a line end. A CR LF pair, a lone CR and a lone LF each
    // make exactly one line-end token.
    EXPECT_EQ(Scan("a\r\nb\rc\nd"), (Tokens{{1, "a"}, {5, "\r\n"}, {1, "b"}, {5, "\r"}, {1, "c"}, {5, "\n"}, {1, "d"}}));
    // The five bytes give four tokens because the CR just before an LF joins with it.
    EXPECT_EQ(Scan("\n\r\r\n\n"), (Tokens{{5, "\n"}, {5, "\r"}, {5, "\r\n"}, {5, "\n"}}));
}

TEST(TemplateScannerTest, HeadStartTagsAreOneTokenAsTheyStand)
{
    // Each tag keeps its case, attributes and inner CR LF. A name that only starts with "head", as
    // in "<header>", still makes a head tag.
    for (std::string text : {"<Head profile=\"x\"\r\n a>", "<header>", "<HEAD>"})
        EXPECT_EQ(Scan(text), (Tokens{{kTplHeadTag, text}})) << text;
    // A "<head" without its '>' runs to the next '>', here the end of a marker.
    EXPECT_EQ(Scan("<head x <!--WENDLESCOPE MAP-->b"),
              (Tokens{{kTplHeadTag, "<head x <!--WENDLESCOPE MAP-->"}, {kTplChar, "b"}}));
}

TEST(TemplateScannerTest, HeadWithNoClosingAnywhereGivesCharacters)
{
    // Neither "<head" finds a '>' anywhere after it and the marker is unfinished. The CR LF is
    // still one line-end token, and every other byte is a single character.
    std::string text = "x<head a\r\n<head b <!--WENDLESCOPE MAP";
    EXPECT_EQ(Scan(text), Chars(text));
}

TEST(TemplateScannerTest, AnyBytesAreCarried)
{
    // The s suffix keeps the embedded zero byte. A zero byte, a byte-order mark, UTF-8 and invalid
    // high bytes all come back one byte per character token, undecoded.
    std::string text = "a\0b\xEF\xBB\xBF\xC3\xA9\xFF\x80"s;
    EXPECT_EQ(Scan(text), Chars(text));
    // Empty input yields kTplEnd on the first call.
    EXPECT_EQ(Scan(""), Tokens{});
}

TEST(TemplateScannerTest, MarkerAcrossTheRefillBoundary)
{
    std::string marker = "<!--WENDLESCOPE MAP-->";
    // The offsets sit just before, at and past 8192, and near twice it, so the marker lies across
    // or next to a refill edge. The start 'x' bytes, the marker and the trailing 'y' make start +
    // 2 tokens, for example 8191 + 2 = 8193.
    for (size_t start : {8180u, 8191u, 8192u, 16380u}) {
        std::string text = std::string(start, 'x') + marker + "y";
        Tokens tokens = Scan(text);
        ASSERT_EQ(tokens.size(), start + 2) << start;
        EXPECT_EQ(tokens[start], (std::pair<int, std::string>{kTplMapMarker, marker})) << start;
    }
}

TEST(TemplateScannerTest, LongTagsAreOneToken)
{
    // The tag is over 340 KiB with a CR LF inside, many times one 8192-byte refill, yet it must
    // come back whole and followed by the 'z'.
    std::string tag = "<head " + std::string(40 * 1024, 'a') + "\r\n" + std::string(300 * 1024, 'b') + ">";
    EXPECT_EQ(Scan(tag + "z"), (Tokens{{kTplHeadTag, tag}, {kTplChar, "z"}}));
}

TEST(TemplateScannerTest, RefillsAskForAtMost8192Bytes)
{
    // The text is 20000 characters, one head tag of 50007 bytes, then 9000 line ends, giving 20000
    // + 1 + 9000 tokens. Every refill request made through LexerInput must ask for at most 8192
    // bytes.
    std::string text = std::string(20000, 'x') + "<head " + std::string(50000, 'a') + ">" + std::string(9000, '\n');
    Stream in = OpenTextStream(text);
    RecordingScanner scanner(in.get());
    size_t tokens = 0;
    while (scanner.NextToken() != kTplEnd)
        ++tokens;
    EXPECT_EQ(tokens, 20000u + 1 + 9000);
    ASSERT_FALSE(scanner.requests.empty());
    for (size_t request : scanner.requests)
        EXPECT_LE(request, 8192u);
}

TEST(TemplateScannerTest, ReadErrorsThrowTheScannerError)
{
    TempDir dir;
    // fopen succeeds on a directory in Linux, but reading from it fails, so it gives one of the
    // two failing inputs.
    Stream folder(std::fopen(dir.Path().c_str(), "rb"));
    ASSERT_TRUE(folder);
    Stream failing(OpenFailingStream(std::string(30000, 'x'), 20000));
    for (FILE* input : {folder.get(), failing.get()}) {
        try {
            Scan(input);
            ADD_FAILURE() << "no error";
        } catch (CError* e) {
            CErrorHolder held(e);
            // Both the directory and the failing stream must produce the same code, source name
            // and text.
            EXPECT_EQ(held->GetCode(), 0xE000Au);
            EXPECT_STREQ(held->GetSourceFile(), "TplScan");
            EXPECT_EQ(held->GetText(), "YY_INPUT() in flex scanner failed\n");
        }
    }
}

TEST(TemplateScannerTest, ALexerErrorThatReturnsBecomesAnInternalError)
{
    // LexerError is overridden to return instead of throwing. NextToken must still throw, as a
    // CInternalError, so scanning does not go on after the failed read.
    struct Returning : CTemplateScanner {
        using CTemplateScanner::CTemplateScanner;
        void LexerError(const char*) override {}
    };
    TempDir dir;
    Stream folder(std::fopen(dir.Path().c_str(), "rb"));
    ASSERT_TRUE(folder);
    Returning scanner(folder.get());
    try {
        scanner.NextToken();
        ADD_FAILURE() << "no error";
    } catch (CError* e) {
        CErrorHolder held(e);
        EXPECT_NE(dynamic_cast<CInternalError*>(e), nullptr);
    }
}

TEST(TemplateScannerTest, UnclosedHeadTagsScanInLinearTime)
{
    // 600 KB of "<head " with no '>': rescanning the tail at every tag would take minutes.
    std::string text;
    // 100000 copies of the six-byte "<head " make 600000 bytes. All of them count as character
    // tokens, because no '>' ever closes a tag.
    for (int i = 0; i < 100000; ++i)
        text += "<head ";
    EXPECT_EQ(CountTokens(text), (std::vector<size_t>{0, text.size(), 0, 0, 0, 0, 0}));
}
