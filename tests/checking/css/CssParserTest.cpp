// The style-sheet parser through its callbacks: what each construct delivers, where errors are
// reported and what recovery skips, compared as callback traces (CssTrace.h).
#include <gtest/gtest.h>

#include <string>

#include "CssTrace.h"
#include "checking/css/Parser.h"
#include "support/TempDir.h"

using css_test::Body;
using css_test::Trace;

namespace {

// One table row: a sheet and the trace expected between the two document callbacks, in the form
// Body returns it.
struct Case {
    const char* sheet;
    const char* trace; // without start-document and end-document
};

// Checks every row with EXPECT rather than ASSERT, so all rows run. SCOPED_TRACE labels each
// failure with the sheet text that produced it.
void RunCases(std::initializer_list<Case> cases)
{
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sheet);
        EXPECT_EQ(Body(c.sheet), c.trace);
    }
}

// Locations print as line:column@offset, with line and column counted from 1 and the byte offset
// from 0. "color" starts at byte 2, so it is at column 3.
TEST(CssParser, SmallestSheetGivesEveryCallbackWithItsLocation)
{
    EXPECT_EQ(Trace("p{color:red}"), "start-document\n"
                                     "selector p 1:1@0\n"
                                     "property color 1:3@2 ident:red\n"
                                     "end-selector\n"
                                     "end-document");
    // An empty sheet still gets both document callbacks, with nothing between them.
    EXPECT_EQ(Trace(""), "start-document\nend-document");
}

// Shows how identifiers and strings are decoded. "\41 " is a hex escape for 'A' that also consumes
// the blank after it, so "a\"b\41 c" gives a"bAc. A backslash before LF, or before CR LF, joins
// the two lines and leaves nothing behind. A leading UTF-8 byte-order mark is skipped and not
// counted, so 'p' is still at offset 0.
TEST(CssParser, StringsAndIdentifiersAreDecoded)
{
    RunCases({
        {R"(p{content:"a\"b\41 c"})", "selector p 1:1@0\nproperty content 1:3@2 string:a\"bAc\nend-selector"},
        {"p{content:'a\\\nb'}", "selector p 1:1@0\nproperty content 1:3@2 string:ab\nend-selector"},
        {"p{content:'a\\\r\nb'}", "selector p 1:1@0\nproperty content 1:3@2 string:ab\nend-selector"},
        // Not UTF-8: the sheet reads as windows-1252.
        {"p{font-family:caf\xE9}", "selector p 1:1@0\nproperty font-family 1:3@2 ident:caf\xC3\xA9\nend-selector"},
        {"p{font-family:caf\xC3\xA9}", "selector p 1:1@0\nproperty font-family 1:3@2 ident:caf\xC3\xA9\nend-selector"},
        {"\xEF\xBB\xBFp{}", "selector p 1:1@0\nend-selector"},
        {R"(p\.x{a\!b:1})", "selector p.x 1:1@0\nproperty a!b 1:6@5 number:1\nend-selector"},
        {R"(p{background:url( "a b.png" ) URL(c\)d)})",
         "selector p 1:1@0\nproperty background 1:3@2 uri:a b.png uri:c)d\nend-selector"},
    });
}

// Each error line points at the token where the declaration went wrong, and reading resumes after
// the next ';' outside brackets. In "p{color red; background blue}" the two errors sit at "red"
// (offset 8) and "blue" (offset 24), where a ':' was expected.
TEST(CssParser, DeclarationErrorsDropTheDeclarationOnly)
{
    // In "p{a:(x;y);c:d}" the ';' inside the parentheses does not end the declaration. The group
    // yields no terms, so a is reported with an empty value. A nested block "{b:c}" is skipped
    // whole, with the error at its '{' (offset 3).
    RunCases({
        // A string meeting a line end drops its declaration up to the next ';' (here none: the
        // rest of the block goes with it).
        {"p{content:\"abc\ncolor:red}", "selector p 1:1@0\nerror 1:11@10\nend-selector"},
        {"p{content:\"abc\n;color:red}", "selector p 1:1@0\nerror 1:11@10\nproperty color 2:2@16 ident:red\nend-selector"},
        {"p{background:url(a b);color:red}",
         "selector p 1:1@0\nerror 1:14@13\nproperty color 1:23@22 ident:red\nend-selector"},
        {"p{color:red}/* open", "selector p 1:1@0\nproperty color 1:3@2 ident:red\nend-selector\nerror 1:13@12"},
        {"p{color red; background blue}", "selector p 1:1@0\nerror 1:9@8\nerror 1:25@24\nend-selector"},
        {"p{*zoom:1;a:b}", "selector p 1:1@0\nerror 1:3@2\nproperty a 1:11@10 ident:b\nend-selector"},
        {"p{: red;a:b}", "selector p 1:1@0\nerror 1:3@2\nproperty a 1:9@8 ident:b\nend-selector"},
        {"p{color:;a:b}", "selector p 1:1@0\nerror 1:9@8\nproperty a 1:10@9 ident:b\nend-selector"},
        {"p{color: !important;a:b}", "selector p 1:1@0\nerror 1:10@9\nproperty a 1:21@20 ident:b\nend-selector"},
        {"p{color:red !important x;a:b}", "selector p 1:1@0\nerror 1:24@23\nproperty a 1:26@25 ident:b\nend-selector"},
        {"p{a:b);c:d}", "selector p 1:1@0\nerror 1:6@5\nproperty c 1:8@7 ident:d\nend-selector"},
        {"p{<!-- a:b}", "selector p 1:1@0\nerror 1:3@2\nend-selector"},
        {"p{a:(x;y);c:d}", "selector p 1:1@0\nproperty a 1:3@2 \nproperty c 1:11@10 ident:d\nend-selector"},
        {"p{a{b:c};d:e}", "selector p 1:1@0\nerror 1:4@3\nproperty d 1:10@9 ident:e\nend-selector"},
    });
}

// "!important" matches in any case, with blanks or a comment after the '!'. The property name and
// its value keep their case. The op character printed before a term ('/' before 1.5, ',' before
// serif) is the separator that preceded it. At-keywords, bracket groups and brace groups give no
// terms. "#zz" is a hash even though it is not hex.
TEST(CssParser, ImportantAndOtherValueTokens)
{
    RunCases({
        {"p{COLOR: Red !IMPORTANT;color:red ! important}",
         "selector p 1:1@0\nproperty COLOR 1:3@2 ident:Red !important\nproperty color 1:25@24 ident:red !important\n"
         "end-selector"},
        {"p{color:red!/**/important}", "selector p 1:1@0\nproperty color 1:3@2 ident:red !important\nend-selector"},
        {"p{filter:progid:DX.Alpha(opacity=50);--main:1px;width:calc(100% - 2px)}",
         "selector p 1:1@0\nproperty filter 1:3@2 ident:progid ident:DX Alpha(ident:opacity number:50)\n"
         "property --main 1:38@37 number:1px\nproperty width 1:49@48 calc(number:100% number:2px)\nend-selector"},
        {"p{font:12px/1.5 \"A B\",serif;a:U+0-7F,u+4??}",
         "selector p 1:1@0\nproperty font 1:3@2 number:12px /number:1.5 string:A B ,ident:serif\n"
         "property a 1:29@28 range:U+0-7F ,range:u+4??\nend-selector"},
        {"p{margin:-1px +2px - 3px;a:b(1,c(2))}",
         "selector p 1:1@0\nproperty margin 1:3@2 number:-1px number:2px number:3px\n"
         "property a 1:26@25 b(number:1 ,c(number:2))\nend-selector"},
        {"p{a:@x [b] {c} #fff #zz}", "selector p 1:1@0\nproperty a 1:3@2 hash:fff hash:zz\nend-selector"},
    });
}

// Attribute selectors print only their attribute name, and "::before" prints as ":before", so
// these traces show structure rather than every operator. A rejected selector list reports one
// error, at the first token that cannot continue it: the second '.' at 2 in "a..b", the '{' at 3
// in "a >", the '|' at 2 in "ns|a". Its whole block is then dropped and the next rule set reads
// normally.
TEST(CssParser, Selectors)
{
    RunCases({
        {"a ~ b, [href^=\"x\"], a::before, li:nth-child(2n+1), :not(.a), *{}",
         "selector a~b,[href],a:before,li:nth-child,:not,* 1:1@0\nend-selector"},
        {"UL  Li > A.Nav:Hover ,\n#Main{}", "selector UL Li>A.Nav:Hover,#Main 1:1@0\nend-selector"},
        {"a+b>c d[x=y][z|=\"w\"][v~=u][t$=s][r*=q]{}", "selector a+b>c d[x][z][v][t][r] 1:1@0\nend-selector"},
        {"a.x.y:hover:focus#i{}", "selector a.x.y:hover:focus#i 1:1@0\nend-selector"},
        // One error each; the rule set goes with its block.
        {"a..b{} x{}", "error 1:3@2\nselector x 1:8@7\nend-selector"},
        {"a >{} x{}", "error 1:4@3\nselector x 1:7@6\nend-selector"},
        {"a,,b{} x{}", "error 1:3@2\nselector x 1:8@7\nend-selector"},
        {"ns|a{} x{}", "error 1:3@2\nselector x 1:8@7\nend-selector"},
        {"a,{} x{}", "error 1:3@2\nselector x 1:6@5\nend-selector"},
        {"> a{} x{}", "error 1:1@0\nselector x 1:7@6\nend-selector"},
        {"*a{} x{}", "error 1:2@1\nselector x 1:6@5\nend-selector"},
        {"{} x{}", "error 1:1@0\nselector x 1:4@3\nend-selector"},
        {"a[b=]{} x{}", "error 1:5@4\nselector x 1:9@8\nend-selector"},
        {"a:{} x{}", "error 1:3@2\nselector x 1:6@5\nend-selector"},
        {"a:not(\"x\n){} x{}", "error 1:7@6\nselector x 2:5@13\nend-selector"},
        {"a{b:c}d{e:f", "selector a 1:1@0\nproperty b 1:3@2 ident:c\nend-selector\nselector d 1:7@6\n"
                        "property e 1:9@8 ident:f\nerror 1:12@11\nend-selector"},
    });
}

// A stray token gets one error, and the skip runs through the first top-level block, so p's rule
// goes with it and only q is reported. In the third row the "( {} )" group does not end the skip;
// p's "{color: red }" does, still with a single error. "<!--" and "-->" between top-level
// statements are ignored. Inside a media block, "<!--" is an error that drops everything up to the
// media block's end.
TEST(CssParser, StrayTokensBetweenStatementsDropUpToTheNextBlock)
{
    RunCases({
        {"} p{} q{}", "error 1:1@0\nselector q 1:7@6\nend-selector"},
        {"; p{} q{}", "error 1:1@0\nselector q 1:7@6\nend-selector"},
        {") ( {} ) p {color: red } q{}", "error 1:1@0\nselector q 1:26@25\nend-selector"},
        {"<!-- p{} -->", "selector p 1:6@5\nend-selector"},
        {"@media x{<!-- p{}} q{}", "media x 1:1@0\nerror 1:10@9\nend-media\nselector q 1:20@19\nend-selector"},
        {"@media x{p} q{}", "media x 1:1@0\nerror 1:11@10\nend-media\nselector q 1:13@12\nend-selector"},
    });
}

// Imports print as uri, then media joined by '|', then location, so an import with no media shows
// two blanks. After a rule set, a media block or @page, an @import is an error at its '@'. A
// dropped rule set ("a..b{}") and an unknown "@foo;" do not count as such statements, so the later
// imports are still accepted.
TEST(CssParser, AtRules)
{
    // @charset is valid only as the very first bytes: a leading blank (error at offset 1) or a
    // non-string value (error at offset 0) makes it an error, and a valid one produces no
    // callback. Media lists keep their case, drop empty entries and collapse blanks, so "a,,  b  c
    // ," gives "a|b c". @page and @font-face declarations arrive as properties with no selector
    // around them. @keyframes, @supports, @namespace and a margin rule inside a block are skipped
    // without any error.
    RunCases({
        {"@import \"a.css\" print;@import url(b.css);p{}",
         "import a.css print 1:1@0\nimport b.css  1:23@22\nselector p 1:42@41\nend-selector"},
        {"@charset \"x\";@import 'a' screen, tv and (color) ;",
         "import a screen|tv and (color) 1:14@13"},
        {"p{}@import \"a.css\";", "selector p 1:1@0\nend-selector\nerror 1:4@3"},
        {"@media x{}@import \"a.css\";", "media x 1:1@0\nend-media\nerror 1:11@10"},
        {"@page{}@import \"a.css\";", "error 1:8@7"},
        {"x{}y{}", "selector x 1:1@0\nend-selector\nselector y 1:4@3\nend-selector"},
        {"a..b{}@import \"a.css\";@foo;@import 'b';",
         "error 1:3@2\nimport a.css  1:7@6\nimport b  1:28@27"},
        {"@media x{@import \"a.css\";}", "media x 1:1@0\nerror 1:10@9\nend-media"},
        {"p{@import \"a.css\";a:b}", "selector p 1:1@0\nerror 1:3@2\nproperty a 1:19@18 ident:b\nend-selector"},
        {"@import;@import x;@import 'a' {} p{}",
         "error 1:8@7\nerror 1:17@16\nerror 1:31@30\nselector p 1:34@33\nend-selector"},
        {"@charset \"x\";", ""},
        {" @charset \"x\";", "error 1:2@1"},
        {"@charset x;", "error 1:1@0"},
        {"@media screen, PRINT{}", "media screen|PRINT 1:1@0\nend-media"},
        {"@media screen and (max-width:600px){p{}}",
         "media screen and (max-width:600px) 1:1@0\nselector p 1:37@36\nend-selector\nend-media"},
        {"@media {a{}}@media a,,  b  c ,{}", "media  1:1@0\nselector a 1:9@8\nend-selector\nend-media\n"
                                            "media a|b c 1:13@12\nend-media"},
        {"@media a{@media b{q{}}}",
         "media a 1:1@0\nmedia b 1:10@9\nselector q 1:19@18\nend-selector\nend-media\nend-media"},
        {"@media a;p{}", "error 1:9@8\nselector p 1:10@9\nend-selector"},
        {"@media \"a\n{p{}} q{}", "error 1:8@7\nselector q 2:7@16\nend-selector"},
        {"@page :first{margin:1in}", "property margin 1:14@13 number:1in"},
        {"@font-face{src:url(f.woff)}", "property src 1:12@11 uri:f.woff"},
        {"@keyframes k{from{a:b}}@supports (x:y){p{}}@namespace x url(y);q{}",
         "selector q 1:64@63\nend-selector"},
        {"p{a:b;@top-left{c:d}e:f}", "selector p 1:1@0\nproperty a 1:3@2 ident:b\nproperty e 1:21@20 ident:f\nend-selector"},
    });
}

TEST(CssParser, EndOfInputClosesOpenConstructsWithOneError)
{
    RunCases({
        {"p { color: red", "selector p 1:1@0\nproperty color 1:5@4 ident:red\nerror 1:15@14\nend-selector"},
        {"p{content:\"abc", "selector p 1:1@0\nproperty content 1:3@2 string:abc\nerror 1:11@10\nend-selector"},
        {"p{background:url(a.png", "selector p 1:1@0\nproperty background 1:3@2 uri:a.png\nerror 1:23@22\nend-selector"},
        {"p{background:url('a", "selector p 1:1@0\nproperty background 1:3@2 uri:a\nerror 1:18@17\nend-selector"},
        {"p{width:calc(1px + f(2", "selector p 1:1@0\nproperty width 1:3@2 calc(number:1px f(number:2))\nerror 1:23@22\n"
                                   "end-selector"},
        {"p{a:b /* open", "selector p 1:1@0\nproperty a 1:3@2 ident:b\nerror 1:7@6\nend-selector"},
        {"@media x{p{a:b", "media x 1:1@0\nselector p 1:10@9\nproperty a 1:12@11 ident:b\nerror 1:15@14\nend-selector\n"
                           "end-media"},
        {"p{*a:b", "selector p 1:1@0\nerror 1:3@2\nend-selector"},
        {"p", "error 1:2@1"},
        {"p{} \"abc", "selector p 1:1@0\nend-selector\nerror 1:5@4"},
        {"@import \"a.css\"", "error 1:16@15"},
        {"@foo {", "error 1:7@6"},
        {"/* only a comment", "error 1:1@0"},
    });
}

// Open constructs nest at most 256 deep. In "p{a:(((..." the rule set's block is level 1, so the
// 256th '(' (offset 4 + 255 = 259) is level 257. That ends the parse with one unrecoverable
// callback, and the open rule set still gets its end-selector.
TEST(CssParser, NestingDeeperThanTheLimitEndsTheParse)
{
    std::string parens = "p{a:" + std::string(300, '(');
    EXPECT_EQ(Body(parens), "selector p 1:1@0\nunrecoverable 1:260@259\nend-selector");
    // Exactly at the limit: 255 parentheses inside the rule set's block.
    std::string deepest = "p{a:" + std::string(255, '(') + "x" + std::string(255, ')') + "}";
    // Only the prefix is compared. Its 28 characters cover "selector p 1:1@0\n" and "property a ",
    // which is enough to show the property arrived with no unrecoverable line before it.
    EXPECT_EQ(Body(deepest).substr(0, 28), "selector p 1:1@0\nproperty a ");
    // 256 media blocks open; the 257th block's '{' (at 9 * 256 + 8) is one too many.
    std::string media;
    // Each "@media m{" is 9 bytes, so block i starts at offset 9i and its '{' at 9i + 8. The 257th
    // '{' is therefore at 9 × 256 + 8 = 2312, column 2313.
    for (int i = 0; i < 300; ++i)
        media += "@media m{";
    std::string expected;
    for (int i = 0; i < 256; ++i)
        expected += "media m 1:" + std::to_string(9 * i + 1) + "@" + std::to_string(9 * i) + "\n";
    expected += "unrecoverable 1:2313@2312";
    // Each of the 256 opened media blocks still gets its end-media after the unrecoverable line.
    for (int i = 0; i < 256; ++i)
        expected += "\nend-media";
    EXPECT_EQ(Body(media), expected);
    // A thousand blocks skipped after a failed selector hit the same limit.
    EXPECT_EQ(Body(std::string(1000, '{')), "unrecoverable 1:257@256");
}

// The term count runs across the whole parse, not per declaration. A function counts when its ')'
// is read. Once past the limit, only the term-limit callback and the closing of open constructs
// follow.
TEST(CssParser, TheTermPastTheLimitEndsTheParseWithoutAnError)
{
    // Five terms: a's two, b's 3, and f's arguments; f itself is the sixth (the limit is met at
    // f's closing parenthesis). The declaration being read is dropped, the open rule set closed,
    // and nothing after it is read.
    const char* sheet = "p{a:1 2}q{b:3 f(4,5) 6;c:7}r{d:8}";
    // With a limit of 5: the terms 1, 2, 3, 4 and 5 fit, and f, finished at offset 19, is the
    // sixth. a's declaration was already complete, so it stays. b, c and the rule r never appear.
    EXPECT_EQ(Body(sheet, 5), "selector p 1:1@0\n"
                              "property a 1:3@2 number:1 number:2\n"
                              "end-selector\n"
                              "selector q 1:9@8\n"
                              "term-limit 1:20@19\n"
                              "end-selector");
    // The sheet has nine terms in all (1, 2, 3, f, 4, 5, 6, 7, 8), so a limit equal to that count
    // is never exceeded.
    EXPECT_EQ(Body(sheet, 9).find("term-limit"), std::string::npos) << "nine terms are all there are";
    EXPECT_EQ(Body(sheet, 0).find("term-limit"), std::string::npos) << "0: no bound";
    // A value of a million terms stops at the limit, which is all the memory it takes.
    std::string huge = "p{margin:";
    // "p{margin:" is 9 bytes and each " 1px" is 4, so the 1001st term's "1px" begins at 9 + 1000 ×
    // 4 + 1 = 4010.
    for (int i = 0; i < 1000000; ++i)
        huge += " 1px";
    EXPECT_EQ(Body(huge + "}", 1000), "selector p 1:1@0\nterm-limit 1:4011@4010\nend-selector");
}

// While a callback runs, CurrentLocation is the next token to be read. StartSelector fires after
// the '{' at offset 6 has been consumed, so it reports 'a' at 2:2@7. After Parse returns, it is
// the end of the 11-byte input, 2:6@11.
TEST(CssParser, CurrentLocationOutsideErrorsIsTheNextToken)
{
    struct Probe : css::Handler {
        // Points at the parser so the callback can ask for its position; it is assigned after the
        // parser has been created.
        const css::ParseContext* context = nullptr;
        std::vector<std::string> seen;
        void StartSelector(const css::SelectorList&) override
        {
            seen.push_back(css_test::FormatLocation(context->CurrentLocation()));
        }
    };
    auto parser = css::Parser::FromBuffer("p , q\n{a:b}");
    Probe probe;
    probe.context = parser.get();
    parser->Parse(probe);
    EXPECT_EQ(probe.seen, std::vector<std::string>{"2:2@7"});
    EXPECT_EQ(parser->CurrentLocation(), (css::Location{2, 6, 11}));
}

// Selector, simple-selector and extra locations point at their first character. For an extra that
// is its '.', ':', '#' or '['. A term's location includes its sign, so -1px is at 62. "#m[x]" has
// an empty type, so its simple selector starts at the '#' (47), the same place as its first extra.
TEST(CssParser, EveryRecordCarriesTheLocationOfItsFirstCharacter)
{
    struct Recorder : css::Handler {
        std::string out;
        void StartSelector(const css::SelectorList& selectors) override
        {
            for (const css::Selector& selector : selectors) {
                out += "selector " + css_test::FormatLocation(selector.loc) + "\n";
                for (const css::SimpleSelector& simple : selector.chain) {
                    out += " simple " + simple.type + " " + css_test::FormatLocation(simple.loc) + "\n";
                    for (const css::AdditionalSelector& extra : simple.additional)
                        out += "  extra " + extra.name + " " + css_test::FormatLocation(extra.loc) + "\n";
                }
            }
        }
        void Property(std::string_view name, const css::Location& loc, const std::vector<css::Term>& terms,
                      bool) override
        {
            out += "property " + std::string(name) + " " + css_test::FormatLocation(loc) + "\n";
            AddTerms(terms, " ");
        }
        // Prints each term, then its function arguments one blank deeper, so f's two arguments
        // appear under f.
        void AddTerms(const std::vector<css::Term>& terms, const std::string& indent)
        {
            for (const css::Term& term : terms) {
                out += indent + "term " + css_test::FormatLocation(term.loc) + "\n";
                AddTerms(term.args, indent + " ");
            }
        }
        void StartMedia(const css::MediaList&, const css::Location& loc) override
        {
            out += "media " + css_test::FormatLocation(loc) + "\n";
        }
        void ImportStyle(const css::MediaList&, std::string_view, std::string_view, const css::Location& loc) override
        {
            out += "import " + css_test::FormatLocation(loc) + "\n";
        }
    };
    auto parser = css::Parser::FromBuffer("@import 'x';\n@media m {\n ul  li>a.nav:hover,\r\n #m[x]\t{ margin:-1px f(a, 2) }}");
    Recorder recorder;
    parser->Parse(recorder);
    EXPECT_EQ(recorder.out, "import 1:1@0\n"
                            "media 2:1@13\n"
                            "selector 3:2@25\n"
                            " simple ul 3:2@25\n"
                            " simple li 3:6@29\n"
                            " simple a 3:9@32\n"
                            "  extra nav 3:10@33\n"
                            "  extra hover 3:14@37\n"
                            "selector 4:2@47\n"
                            " simple  4:2@47\n"
                            "  extra m 4:2@47\n"
                            "  extra x 4:4@49\n"
                            "property margin 4:10@55\n"
                            " term 4:17@62\n"
                            " term 4:22@67\n"
                            "  term 4:24@69\n"
                            "  term 4:27@72\n");
}

// FromFile strips the byte-order mark from Text, and returns null both for a missing path and for
// a directory.
TEST(CssParser, ReadsFilesAndRefusesUnreadableOnes)
{
    TempDir dir;
    std::string path = dir.Write("a.css", "\xEF\xBB\xBFp{color:red}");
    auto parser = css::Parser::FromFile(path);
    ASSERT_NE(parser, nullptr);
    EXPECT_EQ(parser->Text(), "p{color:red}");
    css_test::TraceHandler handler(*parser);
    parser->Parse(handler);
    // The second Parse adds nothing. The five lines are start-document, selector, property,
    // end-selector and end-document, all from the first Parse.
    parser->Parse(handler); // a parser parses once
    EXPECT_EQ(handler.lines.size(), 5u);
    EXPECT_EQ(css::Parser::FromFile(dir / "missing.css"), nullptr);
    EXPECT_EQ(css::Parser::FromFile(dir.Path().string()), nullptr);
}

// InputFrom and BytesLeft count bytes from an offset: BytesLeft(2) is 6 − 2 = 4. An offset at or
// past the end gives an empty string and 0, and a negative offset gives the whole text.
TEST(CssParser, InputFromAndBytesLeft)
{
    auto parser = css::Parser::FromBuffer("p{a:b}");
    EXPECT_EQ(parser->InputFrom(2), "a:b}");
    EXPECT_EQ(parser->BytesLeft(2), 4);
    EXPECT_EQ(parser->InputFrom(6), "");
    EXPECT_EQ(parser->InputFrom(99), "");
    EXPECT_EQ(parser->BytesLeft(99), 0);
    EXPECT_EQ(parser->InputFrom(-1), "p{a:b}");
}

// Parses on one thread share the value buffers one after the other; a parse started inside a
// callback has its own.
TEST(CssParser, AParseInsideACallbackLeavesTheOuterValueAlone)
{
    // Calls Trace from inside the first Property callback, which starts a second parser while the
    // outer one is still delivering its value.
    class Nesting : public css_test::TraceHandler {
    public:
        using TraceHandler::TraceHandler;
        std::string inner;
        void Property(std::string_view name, const css::Location& nameLoc, const std::vector<css::Term>& terms,
                      bool important) override
        {
            // Only the first property starts the inner parse; later properties find inner already
            // filled.
            if (inner.empty())
                inner = Trace("q{b:x y z w}");
            TraceHandler::Property(name, nameLoc, terms, important);
        }
    };
    auto parser = css::Parser::FromBuffer("p{a:1 2 3;c:4}");
    Nesting handler(*parser);
    parser->Parse(handler);
    EXPECT_EQ(handler.lines.at(2), "property a 1:3@2 number:1 number:2 number:3");
    EXPECT_EQ(handler.lines.at(3), "property c 1:11@10 number:4");
    EXPECT_NE(handler.inner.find("property b 1:3@2 ident:x ident:y ident:z ident:w"), std::string::npos);
    // A parse started after both have finished still begins from a clean state.
    EXPECT_EQ(Body("r{d:5}"), "selector r 1:1@0\nproperty d 1:3@2 number:5\nend-selector");
}

} // namespace
