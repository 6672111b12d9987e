// The scanner and grammar wiring, through the test grammar of nested parentheses: deep nesting,
// a read failure deep inside (no exception crosses yyparse, nothing leaks), the shared parser
// messages.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "ParenParser.h"
#include "foundation/Error.h"
#include "foundation/ParserMessage.h"
#include "support/FailingStream.h"
#include "support/LogCapture.h"

namespace {

using Stream = OwnedStream;

std::string Nested(int depth, const std::string& inner = "w")
{
    return std::string(static_cast<size_t>(depth), '(') + inner + std::string(static_cast<size_t>(depth), ')');
}

} // namespace

TEST(ParenParserTest, ParsesWordsAndGroups)
{
    Stream in = OpenTextStream("(a (b c)\r\n ((d)))  e");
    ParenParser parser(in.get());
    EXPECT_EQ(parser.Parse(), 0);
    EXPECT_EQ(parser.Words(), 5);
    EXPECT_EQ(parser.Groups(), 4);
    EXPECT_TRUE(parser.Messages().empty());
}

TEST(ParenParserTest, NestingBeyondTheFirstStackParses)
{
    // Past 200 entries the parser's stacks live on the heap; a normal return frees them.
    Stream in = OpenTextStream(Nested(3000));
    ParenParser parser(in.get());
    EXPECT_EQ(parser.Parse(), 0);
    EXPECT_EQ(parser.Groups(), 3000);
}

TEST(ParenParserTest, DeepNestingStopsAtTheStackLimitWithAMessage)
{
    LogCapture log;
    Stream in = OpenTextStream(Nested(100000));
    ParenParser parser(in.get());
    EXPECT_EQ(parser.Parse(), 2);
    EXPECT_EQ(parser.Messages(), std::vector<std::string>{"parser stack overflow"});
    EXPECT_NE(log.Read().find("parser stack overflow"), std::string::npos);
}

TEST(ParenParserTest, SyntaxErrorLogsParseError)
{
    LogCapture log;
    using namespace std::string_literals;
    for (const std::string& text : {"(a b"s, "a)"s, "(\0)"s}) {
        Stream in = OpenTextStream(text);
        ParenParser parser(in.get());
        EXPECT_EQ(parser.Parse(), 1) << text;
        EXPECT_EQ(parser.Messages(), std::vector<std::string>{"parse error"}) << text;
    }
    EXPECT_NE(log.Read().find("ParenParser: parse error\n"), std::string::npos);
}

TEST(ParenParserTest, ReadFailureDeepInsideReachesTheCaller)
{
    // 3,000 levels open (well past the first 200 stack entries) when the read fails.
    std::string text = Nested(20000);
    Stream in(OpenFailingStream(text, 3000));
    ParenParser parser(in.get());
    try {
        parser.Parse();
        FAIL() << "no error";
    } catch (CError* e) {
        CErrorHolder held(e);
        EXPECT_EQ(held->GetCode(), 0xE000Au);
        EXPECT_STREQ(held->GetSourceFile(), "ParenScan");
        EXPECT_EQ(held->GetText(), "YY_INPUT() in flex scanner failed\n");
    }
    // The forced end of input is no syntax error of the text.
    EXPECT_TRUE(parser.Messages().empty());
}

TEST(ParenParserTest, ParserMessagesMapToTheLoggedTexts)
{
    const struct {
        const char* bison;
        const char* logged;
    } cases[] = {
        {"syntax error", "parse error"},
        {"syntax error, unexpected ')'", "parse error, unexpected ')'"},
        {"memory exhausted", "parser stack overflow"},
        {"something else", "something else"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MapParserMessage(c.bison), c.logged);
}
