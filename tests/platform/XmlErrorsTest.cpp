// The collectors of the XML engine's messages.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "platform/XmlErrors.h"
#include "platform/XmlParse.h"

// The innermost live capture on the calling thread takes the messages. A capture on another thread
// sees only that thread's parse. An outer capture gets nothing while an inner one lives, and
// receives messages again once the inner one is destroyed.
TEST(XmlErrorsTest, CapturesNestAndBelongToTheirThread)
{
    XmlErrorCapture outer;
    {
        XmlErrorCapture inner;
        ParseXmlMemory("<a><b></a>", nullptr, {});
        EXPECT_NE(inner.FirstError(), nullptr);
        std::string otherThreadText;
        std::thread([&] {
            XmlErrorCapture own;
            ParseXmlMemory("<x>&undefined;</x>", nullptr, {});
            otherThreadText = own.Text();
        }).join();
        EXPECT_NE(otherThreadText.find("undefined"), std::string::npos) << otherThreadText;
        EXPECT_EQ(inner.Text().find("undefined"), std::string::npos) << inner.Text();
    }
    EXPECT_TRUE(outer.Messages().empty()) << "the inner capture took them";
    ParseXmlMemory("<a><b></a>", nullptr, {});
    EXPECT_FALSE(outer.Messages().empty()) << "restored after the inner one ended";
}

// A Warning is stored, but FirstError passes over it. AddText joins pieces until a newline, and
// each newline closes one message. The empty line left by "\n\n" adds none, so three messages
// result, and Text() puts a newline after each.
TEST(XmlErrorsTest, WarningsAreNoErrorsAndPiecesMakeLines)
{
    XmlErrorCapture capture;
    capture.Add({XmlMessage::Level::Warning, 0, 0, 0, "", "just a warning"});
    EXPECT_EQ(capture.FirstError(), nullptr);
    capture.AddText("runtime error: ");
    capture.AddText("file x line 3\nsecond");
    capture.AddText(" part\n\n");
    ASSERT_EQ(capture.Messages().size(), 3u);
    EXPECT_EQ(capture.Messages()[1].text, "runtime error: file x line 3");
    EXPECT_EQ(capture.Messages()[2].text, "second part");
    EXPECT_EQ(capture.FirstError(), &capture.Messages()[1]);
    EXPECT_EQ(capture.Text(), "just a warning\nruntime error: file x line 3\nsecond part\n");
}

// A thousand oversized errors and one huge text piece must stop at kMaxXmlMessages entries of at
// most kMaxXmlMessageText bytes each. Text() must end with "..." to show that input was dropped.
TEST(XmlErrorsTest, HostileInputCannotGrowACapture)
{
    XmlErrorCapture capture;
    for (int i = 0; i < 1000; ++i)
        capture.Add({XmlMessage::Level::Error, 0, 0, 0, "", std::string(5000, 'x') + "\xc3\xa9"});
    capture.AddText(std::string(100000, 'y'));
    ASSERT_EQ(capture.Messages().size(), kMaxXmlMessages);
    for (const XmlMessage& message : capture.Messages())
        EXPECT_LE(message.text.size(), kMaxXmlMessageText);
    EXPECT_TRUE(capture.Text().ends_with("...\n"));
    EXPECT_LT(capture.Text().size(), (kMaxXmlMessages + 2) * (kMaxXmlMessageText + 1) + 4);

    // A cut never splits a character.
    XmlErrorCapture cut;
    // kMaxXmlMessageText - 1 bytes plus a two-byte character would exceed the limit by one byte.
    // The whole character is dropped, not left as a lone lead byte.
    cut.Add({XmlMessage::Level::Error, 0, 0, 0, "", std::string(kMaxXmlMessageText - 1, 'x') + "\xc3\xa9"});
    EXPECT_EQ(cut.Messages()[0].text, std::string(kMaxXmlMessageText - 1, 'x'));
}
