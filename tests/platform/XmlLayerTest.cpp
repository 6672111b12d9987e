// Start-up of the XML engine: parse options by source kind, the local-only loader, and the
// routing of every message away from stderr.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "platform/XmlErrors.h"
#include "platform/XmlLayer.h"
#include "platform/XmlParse.h"
#include "support/LoopbackServer.h"
#include "support/TempDir.h"
#include "support/XmlTestSupport.h"

QV_XML_LAYER_ENVIRONMENT();

namespace {

// One parse of the table: a label for failure output, the input, the source kind handed to
// ParseXmlMemory, whether UTF-8 is forced over the declared encoding, and whether a document is
// expected back.
struct ParseCase {
    const char* name;
    std::string text;
    XmlSourceKind kind;
    bool forceUtf8;
    bool parses;
};

} // namespace

TEST(XmlLayerTest, SourceKindsDecideLimitsAndEncodings)
{
    // The same 300-level nesting parses as Own but fails as Outside, and entity blow-up fails as
    // Outside, so outside input meets tighter limits. Forcing UTF-8 lets an unknown declared
    // encoding through, but a broken multibyte sequence still fails.
    const ParseCase cases[] = {
        {"plain", "<a><b/></a>", XmlSourceKind::Outside, false, true},
        {"mismatched tags", "<a><b></a>", XmlSourceKind::Own, false, false},
        {"empty text", "", XmlSourceKind::Own, true, false},
        {"binary junk", std::string("\x00\x01\xfe\xff<", 5), XmlSourceKind::Outside, false, false},
        {"300 levels, own", NestedPages(300), XmlSourceKind::Own, false, true},
        {"300 levels, outside", NestedPages(300), XmlSourceKind::Outside, false, false},
        {"billion laughs, outside", BillionLaughs(), XmlSourceKind::Outside, false, false},
        {"unknown encoding", "<?xml version='1.0' encoding='x-foo'?><a/>", XmlSourceKind::Outside, false, false},
        {"unknown encoding, forced UTF-8", "<?xml version='1.0' encoding='x-foo'?><a/>", XmlSourceKind::Own, true,
         true},
        {"invalid UTF-8, forced", "<a>\xc3\x28</a>", XmlSourceKind::Own, true, false},
        {"BOM against the declaration", "\xef\xbb\xbf<?xml version='1.0' encoding='UTF-16'?><a/>",
         XmlSourceKind::Outside, false, false},
    };
    // Stderr is captured around the whole loop, so a message from any case that slips past its
    // XmlErrorCapture fails the final check.
    testing::internal::CaptureStderr();
    for (const ParseCase& c : cases) {
        XmlErrorCapture capture;
        XmlDocPtr doc = ParseXmlMemory(c.text, nullptr, {c.kind, false, c.forceUtf8});
        EXPECT_EQ(doc != nullptr, c.parses) << c.name;
        // Every failed parse must leave a first error with a nonzero code and non-empty text.
        if (!c.parses) {
            ASSERT_NE(capture.FirstError(), nullptr) << c.name;
            EXPECT_NE(capture.FirstError()->code, 0) << c.name;
            EXPECT_FALSE(capture.FirstError()->text.empty()) << c.name;
        }
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(XmlLayerTest, ErrorsCarryTheirLineAndAddress)
{
    XmlErrorCapture capture;
    EXPECT_EQ(ParseXmlMemory("<a>\n<b>\n</a>", "file:///tmp/x.xml", {}), nullptr);
    const XmlMessage* error = capture.FirstError();
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->line, 3);
    EXPECT_EQ(error->file, "file:///tmp/x.xml");
    EXPECT_EQ(error->level, XmlMessage::Level::Fatal);
    EXPECT_FALSE(error->text.ends_with('\n'));
}

TEST(XmlLayerTest, NothingOutsideLocalFilesIsLoaded)
{
    // The loopback server counts connections, and the temporary file gives a local target. Every
    // case must still yield a document, and a connection count of zero at the end shows that
    // neither source kind fetched anything over the network.
    LoopbackServer server;
    TempDir dir;
    std::string secret = dir.Write("secret.txt", "top secret");
    std::string http = "http://127.0.0.1:" + std::to_string(server.Port()) + "/x";
    const ParseCase cases[] = {
        {"external DTD, outside", "<!DOCTYPE a SYSTEM '" + http + ".dtd'><a/>", XmlSourceKind::Outside, false, true},
        {"external DTD, own", "<!DOCTYPE a SYSTEM '" + http + ".dtd'><a/>", XmlSourceKind::Own, false, true},
        {"external entity over http, outside", "<!DOCTYPE a [<!ENTITY e SYSTEM '" + http + "'>]><a>&e;</a>",
         XmlSourceKind::Outside, false, true},
        {"parameter entity over http, outside", "<!DOCTYPE a [<!ENTITY % p SYSTEM '" + http + "'>%p;]><a/>",
         XmlSourceKind::Outside, false, true},
        {"local file entity, outside", "<!DOCTYPE a [<!ENTITY e SYSTEM 'file://" + secret + "'>]><a>&e;</a>",
         XmlSourceKind::Outside, false, true},
        {"local file entity, own", "<!DOCTYPE a [<!ENTITY e SYSTEM 'file://" + secret + "'>]><a>&e;</a>",
         XmlSourceKind::Own, false, true},
    };
    testing::internal::CaptureStderr();
    for (const ParseCase& c : cases) {
        XmlErrorCapture capture;
        XmlDocPtr doc = ParseXmlMemory(c.text, nullptr, {c.kind, false, false});
        EXPECT_EQ(doc != nullptr, c.parses) << c.name << "\n" << capture.Text();
    }
    {
        // The loader refuses a network entity that an own document would replace.
        XmlErrorCapture capture;
        // With default options, a network entity reaches the loader, whose refusal text "not a
        // local file" must show up in the capture.
        ParseXmlMemory("<!DOCTYPE a [<!ENTITY e SYSTEM '" + http + "'>]><a>&e;</a>", nullptr, {});
        EXPECT_NE(capture.Text().find("not a local file"), std::string::npos) << capture.Text();
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(server.ConnectionCount(), 0);
}

// With no capture alive, messages still reach no stream. This holds on the main thread and on a
// thread created after the layer was set up.
TEST(XmlLayerTest, MessagesWithoutACaptureReachNoStream)
{
    testing::internal::CaptureStderr();
    ParseXmlMemory("<a><b></a>", nullptr, {});
    // A thread started after the layer gets the same routing.
    std::thread([] { ParseXmlMemory("<a>&undefined;</b>", nullptr, {}); }).join();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(XmlLayerTest, FileUrlsRoundTripThroughTheLoadersPathRule)
{
    const char* paths[] = {"/tmp/a b/x.xsl", "/tmp/\xc3\xbc/x.xsl", "/tmp/a#b?c%41[d]/x.xsl", "/plain/path.xml"};
    for (const char* path : paths) {
        std::string url = MakeXmlFileUrl(path);
        EXPECT_TRUE(url.starts_with("file:///")) << url;
        EXPECT_EQ(url.find_first_of(" #?[]"), 8 <= url.size() ? std::string::npos : 0) << url;
        EXPECT_EQ(LocalPathFromXmlUrl(url), std::optional<std::string>(path)) << url;
    }
    struct Case {
        const char* url;
        std::optional<std::string> path;
    };
    // Relative and absolute paths pass through unchanged, the scheme matches in any case, and
    // "localhost" counts as no host. Another host, another scheme (including a nested jar: URL) or
    // an empty string gives no path.
    const Case cases[] = {
        {"relative/inc.xsl", "relative/inc.xsl"},
        {"/abs/inc.xsl", "/abs/inc.xsl"},
        {"FILE:///x/y.xml", "/x/y.xml"},
        {"file://localhost/x/y.xml", "/x/y.xml"},
        {"file://otherhost/x/y.xml", std::nullopt},
        {"http://127.0.0.1/x.dtd", std::nullopt},
        {"https://example.com/x.dtd", std::nullopt},
        {"ftp://example.com/x.dtd", std::nullopt},
        {"jar:file:///x!/y", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LocalPathFromXmlUrl(c.url), c.path) << c.url;
}
