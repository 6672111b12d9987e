// Loading XML documents: files, text, source kinds and parse-error texts.
#include <gtest/gtest.h>

#include <algorithm>

#include <sys/stat.h>
#include <unistd.h>

#include "XmlTestUtil.h"
#include "foundation/XmlDoc.h"
#include "foundation/XmlXPath.h"
#include "support/LoopbackServer.h"
#include "support/TempDir.h"
#include "support/XmlTestSupport.h"

QV_XML_LAYER_ENVIRONMENT();

namespace {

bool IsParseCode(uint32_t code)
{
    // The bounds are strict: kXmlParseErrorBase itself and anything from kXmlParseErrorBase +
    // 0x10000 upward do not count as parse codes.
    return code > kXmlParseErrorBase && code < kXmlParseErrorBase + 0x10000;
}

size_t CountLines(const std::string& text)
{
    // Only '\n' is counted, so three lines that each end in a line feed give 3, and a last line
    // without one would give 2.
    return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

} // namespace

TEST(XmlDocLoadTest, MissingFilesGiveFileNotFound)
{
    TempDir dir;
    CXmlDoc doc;
    CErrorHolder error;
    // A path that does not exist throws a CReadError that carries code 2 and the exact path passed
    // in.
    auto* missing = ExpectError<CReadError>(error, [&] { doc.Load(dir / "missing.xml", XmlSourceKind::Own); });
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(missing->GetCode(), 2u);
    EXPECT_EQ(missing->GetFileName(), dir / "missing.xml");
}

TEST(XmlDocLoadTest, FilesWithoutReadPermissionGiveAccessDenied)
{
    // A process with effective uid 0 can still read a mode-0 file, so the permission failure
    // cannot happen and the test skips.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    TempDir dir;
    CXmlDoc doc;
    CErrorHolder error;
    std::string locked = dir.Write("locked.xml", "<a/>");
    ::chmod(locked.c_str(), 0);
    auto* denied = ExpectError<CReadError>(error, [&] { doc.Load(locked, XmlSourceKind::Own); });
    ASSERT_NE(denied, nullptr);
    EXPECT_EQ(denied->GetCode(), 5u);
}

TEST(XmlDocLoadTest, SyntaxErrorsGiveThreeLineParseTexts)
{
    TempDir dir;
    std::string path = dir.Write("bad.xml", "<a><b></a>");
    CXmlDoc doc;
    CErrorHolder error;
    auto* parse = ExpectError<CMsgError>(error, [&] { doc.Load(path, XmlSourceKind::Own); });
    ASSERT_NE(parse, nullptr);
    EXPECT_TRUE(IsParseCode(parse->GetCode())) << std::hex << parse->GetCode();
    std::string text = parse->GetText();
    ASSERT_EQ(CountLines(text), 3u) << text;
    size_t first = text.find('\n');
    // A first line feed at index 0 would mean an empty reason line.
    EXPECT_GT(first, 0u) << "a reason";
    EXPECT_EQ(text.substr(first + 1), "<a><b></a>\n" + path + " line 1\n");
    // The report shows the parse text alone: no table holds a text for the code.
    EXPECT_EQ(parse->FormatReportText(), text);

    std::string again;
    // GetParseErrorText returns the code of the last failed load and fills in the same three-line
    // text.
    EXPECT_EQ(doc.GetParseErrorText(again), parse->GetCode());
    EXPECT_EQ(again, text);
    // A later good load clears it.
    doc.LoadXML("<ok/>");
    // A later successful load resets the code to 0.
    EXPECT_EQ(doc.GetParseErrorText(again), 0u);
}

TEST(XmlDocLoadTest, ParseTextsStayShortAndInsideTheInput)
{
    // 5 MiB of 'x' on a single line, ending in an unfinished '<' so parsing fails at the end of
    // that line.
    std::string longLine = "<a>" + std::string(5 * 1024 * 1024, 'x') + "<";
    struct Case {
        const char* name;
        std::string text;
        std::string source; // the expected second line
    };
    // The second line shows the input line the parser stopped on. CR LF and a lone CR both end a
    // line, a failure after the last line feed shows an empty line, and the 5 MiB line is cut to
    // 200 bytes ("<a>" plus 197 'x'). An invalid byte appears as the replacement sequence.
    const Case cases[] = {
        {"empty", "", ""},
        {"end of input", "<a>", "<a>"},
        {"after the last line end", "<a>\n", ""},
        {"CR LF lines", "<a/>\r\n<b>\r\n</c>", "<b>"},
        {"lone CR lines", "\r\r<a></b>", "<a></b>"},
        {"5 MB line", longLine, "<a>" + std::string(197, 'x')},
        {"invalid UTF-8 shown repaired", "<a>\xff</b>", "<a>\xef\xbf\xbd</b>"},
    };
    for (const Case& c : cases) {
        CXmlDoc doc;
        CErrorHolder error = CatchError([&] { doc.LoadXML(c.text); });
        ASSERT_NE(dynamic_cast<CMsgError*>(error.get()), nullptr) << c.name;
        std::string text = error->GetText();
        EXPECT_EQ(CountLines(text), 3u) << c.name;
        // The whole text stays under 2000 bytes even for the 5 MiB input.
        EXPECT_LT(text.size(), 2000u) << c.name;
        size_t first = text.find('\n');
        size_t second = text.find('\n', first + 1);
        EXPECT_EQ(text.substr(first + 1, second - first - 1), c.source) << c.name;
        // A text load has no file name, so the third line starts directly with " line ".
        EXPECT_EQ(text.substr(second + 1, 6), " line ") << c.name << ": text has no address";
    }
}

TEST(XmlDocLoadTest, TextIsUtf8WhateverItDeclares)
{
    CXmlDoc doc;
    // LoadXMLUtf8 reads the bytes as UTF-8 despite the ISO-8859-1 declaration; GetNodeTextW
    // returns the same text as UTF-16.
    doc.LoadXMLUtf8("<?xml version='1.0' encoding='ISO-8859-1'?><t>caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac</t>");
    EXPECT_EQ(GetNodeText("/t", doc.Document()), "caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac");
    EXPECT_EQ(GetNodeTextW("/t", doc.Document()), u"caf\u00e9 \u65e5\u672c");

    // A malformed two-byte sequence, an empty text and a text that starts with a NUL byte all fail
    // with parse codes. The explicit length 5 keeps the NUL in the string.
    const std::string bad[] = {"<t>\xc3\x28</t>", "", std::string("\0<t/>", 5)};
    for (const std::string& text : bad) {
        CErrorHolder error = CatchError([&] { doc.LoadXMLUtf8(text); });
        ASSERT_NE(dynamic_cast<CMsgError*>(error.get()), nullptr) << text;
        EXPECT_TRUE(IsParseCode(error->GetCode()));
    }
}

TEST(XmlDocLoadTest, FilesKeepTheirOwnEncoding)
{
    TempDir dir;
    struct Case {
        const char* name;
        std::string bytes;
        const char* text;
    };
    // Each file is decoded by its declaration or BOM, and the node text always comes back as
    // UTF-8. The explicit length 18 keeps the embedded NUL bytes of the UTF-16 case.
    const Case cases[] = {
        {"declared ISO-8859-1", "<?xml version='1.0' encoding='ISO-8859-1'?><t>caf\xe9</t>", "caf\xc3\xa9"},
        {"UTF-16 by its BOM", std::string("\xff\xfe<\0t\0>\0\xe9\0<\0/\0t\0>\0", 18), "\xc3\xa9"},
        {"UTF-8 with a BOM", "\xef\xbb\xbf<t>\xc3\xa9</t>", "\xc3\xa9"},
    };
    CXmlDoc doc;
    for (const Case& c : cases) {
        // Every case rewrites the same file and loads it into the same CXmlDoc, so each check sees
        // only that case's tree.
        doc.Load(dir.Write("file.xml", c.bytes), XmlSourceKind::Outside);
        EXPECT_EQ(GetNodeText("/t", doc.Document()), c.text) << c.name;
    }
    // A declared encoding the parser does not know fails the load with a CMsgError.
    std::string unknown = dir.Write("unknown.xml", "<?xml version='1.0' encoding='x-foo'?><t/>");
    CErrorHolder error = CatchError([&] { doc.Load(unknown, XmlSourceKind::Own); });
    EXPECT_NE(dynamic_cast<CMsgError*>(error.get()), nullptr);
}

TEST(XmlDocLoadTest, OutsideInputReadsNothingBeyondItself)
{
    LoopbackServer server;
    TempDir dir;
    std::string secret = dir.Write("secret.txt", "top secret");
    // The external entity names a local file. Loaded as Outside it expands to nothing, giving
    // "[]"; loaded as Own it is read, giving "[top secret]".
    std::string entity = "<!DOCTYPE a [<!ENTITY e SYSTEM 'file://" + secret + "'>]><a>[&e;]</a>";
    CXmlDoc doc;
    doc.LoadXMLUtf8(entity, XmlSourceKind::Outside);
    EXPECT_EQ(GetNodeText("/a", doc.Document()), "[]");
    // The same text from the program's own files is trusted.
    doc.LoadXMLUtf8(entity, XmlSourceKind::Own);
    EXPECT_EQ(GetNodeText("/a", doc.Document()), "[top secret]");

    std::string dtd = "<!DOCTYPE a SYSTEM 'http://127.0.0.1:" + std::to_string(server.Port()) + "/x.dtd'><a/>";
    doc.LoadXMLUtf8(dtd, XmlSourceKind::Outside);
    // An external DTD in outside input must not open any connection to the loopback server.
    EXPECT_EQ(server.ConnectionCount(), 0);

    // Internal entities stay references whose text XPath still reads.
    doc.LoadXMLUtf8("<!DOCTYPE a [<!ENTITY n 'named'>]><a x='1'>&n;</a>", XmlSourceKind::Outside);
    // An internal entity in outside input is still expanded when its text is read through XPath.
    EXPECT_EQ(GetNodeText("/a", doc.Document()), "named");
}

TEST(XmlDocLoadTest, LimitsHoldForOutsideInputOnly)
{
    CXmlDoc doc;
    // The text from BillionLaughs() must fail to load as outside input.
    CErrorHolder error = CatchError([&] { doc.LoadXMLUtf8(BillionLaughs(), XmlSourceKind::Outside); });
    EXPECT_NE(dynamic_cast<CMsgError*>(error.get()), nullptr);

    // The same NestedPages(300) text loads fully as Own but is refused as Outside, so this limit
    // applies only to outside input.
    doc.LoadXMLUtf8(NestedPages(300), XmlSourceKind::Own);
    EXPECT_EQ(doc.SelectNodes("//page").size(), 300u);
    error = CatchError([&] { doc.LoadXMLUtf8(NestedPages(300), XmlSourceKind::Outside); });
    EXPECT_NE(dynamic_cast<CMsgError*>(error.get()), nullptr);
}

TEST(XmlDocLoadTest, FailedTextLoadsAreLogged)
{
    ScopedErrorLog log;
    CXmlDoc doc;
    CErrorHolder error = CatchError([&] { doc.LoadXML("<a><b></a>"); });
    ASSERT_NE(error, nullptr);
    std::string text = log.Text();
    // The log line names CXmlMap::LoadXML() and gives the error code as a signed decimal; the
    // parse text is logged as well.
    EXPECT_NE(text.find("CXmlMap::LoadXML() failed err=" + std::to_string(static_cast<int>(error->GetCode()))),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(error->GetText()), std::string::npos) << text;
}

TEST(XmlDocLoadTest, NamespaceErrorsOfWellFormedDocumentsAreOnlyLogged)
{
    ScopedErrorLog log;
    CXmlDoc doc;
    // The undeclared prefix x does not fail the load: the root keeps its prefixed name, no parse
    // error is recorded, and only the log records the namespace message.
    doc.LoadXML("<x:a><b/></x:a>");
    EXPECT_EQ(Name(doc.DocumentElement()), "x:a");
    std::string text;
    EXPECT_EQ(doc.GetParseErrorText(text), 0u);
    EXPECT_NE(log.Text().find("Namespace prefix x on a is not defined"), std::string::npos) << log.Text();
}
