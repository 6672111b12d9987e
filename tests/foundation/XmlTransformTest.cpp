// Transforms: stylesheet parameters, output encodings, extensions, local files, refused
// accesses, failures that must not damage anything, and threads.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "XmlTestUtil.h"
#include "foundation/XmlDoc.h"
#include "foundation/XmlXPath.h"
#include "support/LoopbackServer.h"
#include "support/TempDir.h"

namespace {

// A stylesheet with the given top-level content.
std::string Stylesheet(std::string_view body, std::string_view extraNamespaces = "")
{
    // extraNamespaces is inserted as raw attribute text into the start tag, so it can also carry
    // attributes such as extension-element-prefixes.
    return "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform' " +
           std::string(extraNamespaces) + ">" + std::string(body) + "</xsl:stylesheet>";
}

// p has a string select, q has content but no select, n is the number 0 and b is false(). The
// template prints them separated by '|', with n increased by one.
const std::string kParams = Stylesheet("<xsl:output method='text'/>"
                                       "<xsl:param name='p' select=\"'default'\"/>"
                                       "<xsl:param name='q'>noselect</xsl:param>"
                                       "<xsl:param name='n' select='0'/>"
                                       "<xsl:param name='b' select='false()'/>"
                                       "<xsl:template match='/'><xsl:value-of select='$p'/>|<xsl:value-of "
                                       "select='$q'/>|<xsl:value-of select='$n + 1'/>|<xsl:value-of "
                                       "select='$b'/></xsl:template>");

// Loads with LoadXML's default source kind.
CXmlDoc Loaded(std::string_view text)
{
    CXmlDoc doc;
    doc.LoadXML(text);
    return doc;
}

} // namespace

TEST(XmlTransformTest, ParameterTextsArriveVerbatim)
{
    CXmlDoc source = Loaded("<r/>");
    CXmlDoc style = Loaded(kParams);
    const std::string before = Serialize(style.Document());
    // The defaults give "default|noselect|1|false", since $n + 1 is 0 + 1.
    EXPECT_EQ(source.TransformToString(style), "default|noselect|1|false");

    // The values mix both quote kinds, markup, a fragment that would change an XPath expression,
    // and an empty string. Each must come out verbatim, so the value is never read as XPath.
    const char* values[] = {
        "O'Neil", "say \"hi\"", "both ' and \"", "</x>&amp;", "') or document('/etc/passwd", "/home/o'neil/a.qchk", ""};
    for (const char* value : values) {
        style.SetXslParam("p", value);
        EXPECT_EQ(source.TransformToString(style), std::string(value) + "|noselect|1|false") << value;
    }
    // Each transform uses the values recorded last; the stylesheet's tree never changes.
    style.SetXslParam("n", int64_t{41});
    style.SetXslParam("b", true);
    EXPECT_EQ(source.TransformToString(style), "|noselect|42|true");
    style.SetXslParam("n", int64_t{-3});
    style.SetXslParam("b", false);
    EXPECT_EQ(source.TransformToString(style), "|noselect|-2|false");
    // Values set with SetXslParam never show in the stylesheet's serialised tree.
    EXPECT_EQ(Serialize(style.Document()), before);

    // A parameter without select, or none of that name: the output does not change.
    style.SetXslParam("q", "changed");
    style.SetXslParam("undeclared", "changed");
    EXPECT_EQ(source.TransformToString(style), "|noselect|-2|false");
}

TEST(XmlTransformTest, OutputEncodings)
{
    CXmlDoc source = Loaded("<r/>");
    CXmlDoc unknown = Loaded(Stylesheet("<xsl:output method='xml' encoding='x-foo'/>"
                                        "<xsl:template match='/'><out>caf\xc3\xa9</out></xsl:template>"));
    // An unknown output encoding falls back to UTF-8: the declaration says UTF-8 and the bytes
    // come through unchanged.
    std::string output = source.TransformToString(unknown);
    EXPECT_TRUE(output.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\"?>")) << output;
    EXPECT_NE(output.find("<out>caf\xc3\xa9</out>"), std::string::npos) << output;
    unknown.SetXslNamespace();
    // After that transform the stylesheet's own encoding attribute reads "UTF-8".
    EXPECT_EQ(GetNodeText("/xsl:stylesheet/xsl:output/@encoding", unknown.Document()), "UTF-8");

    CXmlDoc latin = Loaded(Stylesheet("<xsl:output method='text' encoding='windows-1252'/>"
                                      "<xsl:template match='/'>\xc3\xa9</xsl:template>"));
    // For windows-1252 text output, the two UTF-8 bytes come out as the single byte "\xe9".
    EXPECT_EQ(source.TransformToString(latin), "\xe9");

    CXmlDoc wide = Loaded(Stylesheet("<xsl:output method='text' encoding='UTF-16'/>"
                                     "<xsl:template match='/'>ab</xsl:template>"));
    const std::string utf16 = {'\xff', '\xfe', 'a', '\0', 'b', '\0'};
    // UTF-16 output starts with the bytes \xff\xfe and has little-endian units, so "ab" becomes 6
    // bytes.
    EXPECT_EQ(source.TransformToString(wide), utf16);
}

TEST(XmlTransformTest, ExtensionsAndLocalFilesWork)
{
    TempDir dir;
    // A folder whose name the engine's address resolver would not take as it is.
    std::string folder = "a b/\xc3\xbc#1";
    dir.Write(folder + "/inc.xsl", Stylesheet("<xsl:template name='inc'>included</xsl:template>"));
    dir.Write(folder + "/data.xml", "<d>from file</d>");
    std::string path =
        dir.Write(folder + "/main.xsl",
                  Stylesheet("<xsl:include href='inc.xsl'/><xsl:output method='text'/>"
                             "<xsl:variable name='t'><i>1</i><i>2</i></xsl:variable>"
                             "<xsl:template match='/'><xsl:value-of select='count(msxsl:node-set($t)/i)'/>,"
                             "<xsl:value-of select='count(exsl:node-set($t)/i)'/>,"
                             "<xsl:value-of select=\"function-available('msxsl:node-set')\"/>,"
                             "<xsl:value-of select=\"count(document('')//xsl:template)\"/>,"
                             "<xsl:value-of select=\"document('data.xml')/d\"/>,"
                             "<xsl:call-template name='inc'/></xsl:template>",
                             "xmlns:msxsl='urn:schemas-microsoft-com:xslt' xmlns:exsl='http://exslt.org/common'"));
    CXmlDoc style;
    style.Load(path, XmlSourceKind::Own);
    CXmlDoc source = Loaded("<r/>");
    // Both node-set functions count 2 i elements, and function-available reports true.
    // document('') rereads main.xsl, which holds just one xsl:template of its own. data.xml is
    // found relative to main.xsl, and the included named template supplies "included".
    EXPECT_EQ(source.TransformToString(style), "2,2,true,1,from file,included");
}

TEST(XmlTransformTest, RefusedAndFailingTemplatesGiveTransformErrors)
{
    LoopbackServer server;
    TempDir dir;
    std::string written = dir / "written.xml";
    std::string network = "http://127.0.0.1:" + std::to_string(server.Port()) + "/x.xml";
    struct Case {
        const char* name;
        std::string stylesheet;
    };
    // The cases reach the network, write a file, run a script, stop through a message, recurse
    // without end, hold a broken expression or are not a stylesheet. Each must fail with a
    // CXslTransformError carrying code 0x80004005.
    const Case cases[] = {
        {"network document()",
         Stylesheet("<xsl:template match='/'><xsl:value-of select=\"document('" + network + "')\"/></xsl:template>")},
        {"network include", Stylesheet("<xsl:include href='" + network + "'/>")},
        {"exsl:document",
         Stylesheet("<xsl:template match='/'><exsl:document href='" + written + "'><x/></exsl:document></xsl:template>",
                    "xmlns:exsl='http://exslt.org/common' extension-element-prefixes='exsl'")},
        {"script function",
         Stylesheet("<msxsl:script language='JScript' implements-prefix='u'>function f() { return 1; }</msxsl:script>"
                    "<xsl:template match='/'><xsl:value-of select='u:f()'/></xsl:template>",
                    "xmlns:msxsl='urn:schemas-microsoft-com:xslt' xmlns:u='urn:user'")},
        {"terminating message",
         Stylesheet("<xsl:template match='/'><xsl:message terminate='yes'>stop</xsl:message></xsl:template>")},
        {"endless recursion", Stylesheet("<xsl:template match='/'><xsl:call-template name='r'/></xsl:template>"
                                         "<xsl:template name='r'><xsl:call-template name='r'/></xsl:template>")},
        {"broken select", Stylesheet("<xsl:template match='/'><xsl:value-of select='(('/></xsl:template>")},
        {"no stylesheet at all", "<a/>"},
    };
    CXmlDoc source = Loaded("<r/>");
    // Standard error is captured so that any text the engine prints during the cases fails the
    // empty check after the loop.
    testing::internal::CaptureStderr();
    for (const Case& c : cases) {
        CXmlDoc style = Loaded(c.stylesheet);
        CErrorHolder error;
        auto* transform = ExpectError<CXslTransformError>(error, [&] { source.TransformToString(style); });
        if (transform != nullptr) {
            EXPECT_EQ(transform->GetCode(), 0x80004005u) << c.name;
        }
    }
    // Nothing may be printed, no connection may reach the server, and the exsl:document target
    // must not exist.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(server.ConnectionCount(), 0);
    EXPECT_FALSE(std::filesystem::exists(written));
}

TEST(XmlTransformTest, SourcesAndStylesheetsComeOutUnchanged)
{
    CXmlDoc source;
    source.SetPreserveWhiteSpace(true);
    source.LoadXML("<r>\n  <a> x </a>\n  <b/>\n</r>");
    const std::string before = Serialize(source.Document());
    CXmlDoc strip = Loaded(Stylesheet("<xsl:strip-space elements='*'/><xsl:output method='xml'/>"
                                      "<xsl:template match='/'><xsl:copy-of select='.'/></xsl:template>"));
    // strip-space removes only the whitespace-only nodes from the output, and " x " stays because
    // it holds a non-blank character. The source tree still serialises as before.
    EXPECT_EQ(source.TransformToString(strip), "<?xml version=\"1.0\"?>\n<r><a> x </a><b/></r>\n");
    EXPECT_EQ(Serialize(source.Document()), before);

    // Loaded without preserving white space, the blank of xsl:text stays.
    CXmlDoc blank = Loaded(Stylesheet("<xsl:output method='text'/><xsl:template match='/'>"
                                      "<xsl:value-of select=\"'a'\"/><xsl:text> </xsl:text>"
                                      "<xsl:value-of select=\"'b'\"/></xsl:template>"));
    // The blank of xsl:text survives even though the stylesheet was loaded without preserving
    // white space.
    EXPECT_EQ(source.TransformToString(blank), "a b");
}

TEST(XmlTransformTest, FilesAreReplacedOnlyBySuccessfulTransforms)
{
    TempDir dir;
    // The old content holds a NUL byte, so the explicit length 9 keeps all of it.
    std::string target = dir.Write("map.htm", std::string("old\0bytes", 9));
    CXmlDoc source = Loaded("<r/>");
    CXmlDoc failing = Loaded(Stylesheet("<xsl:template match='/'><xsl:message terminate='yes'/></xsl:template>"));
    CErrorHolder error;
    // The failed transform leaves the existing bytes untouched.
    ExpectError<CXslTransformError>(error, [&] { source.TransformToFile(failing, target); });
    EXPECT_EQ(ReadFileBytes(target), std::string("old\0bytes", 9));

    CXmlDoc good = Loaded(Stylesheet("<xsl:output method='text'/><xsl:template match='/'>new</xsl:template>"));
    source.TransformToFile(good, target);
    EXPECT_EQ(ReadFileBytes(target), "new");
    size_t files = 0;
    // Counting the folder's entries shows that only map.htm remains after a successful write.
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        ++files;
    EXPECT_EQ(files, 1u) << "no temporary file stays behind";

    // A target in a folder that does not exist gives a CWriteError with code 2 and that path.
    auto* write = ExpectError<CWriteError>(error, [&] { source.TransformToFile(good, dir / "missing/map.htm"); });
    if (write != nullptr) {
        EXPECT_EQ(write->GetFileName(), dir / "missing/map.htm");
        EXPECT_EQ(write->GetCode(), 2u);
    }
    // Root ignores folder permissions, so the write-denied case is only checked for other users.
    if (::geteuid() != 0) {
        std::filesystem::create_directory(dir / "locked");
        // Read and search permission without write permission should make the write fail with code
        // 5.
        std::filesystem::permissions(dir / "locked",
                                     std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
        ExpectError<CWriteError>(error, [&] { source.TransformToFile(good, dir / "locked/map.htm"); });
        EXPECT_EQ(error ? error->GetCode() : 0u, 5u);
    }
}

TEST(XmlTransformTest, ThreadsGetTheResultsOfOneThread)
{
    const std::string site = "<site><page url='a'><page url='b'/></page><page url='c'/></site>";
    const std::string style = Stylesheet("<xsl:output method='text'/><xsl:param name='p' select=\"''\"/>"
                                         "<xsl:template match='/'><xsl:value-of select='$p'/>:"
                                         "<xsl:for-each select='//page'><xsl:value-of select='@url'/></xsl:for-each>"
                                         "</xsl:template>");
    // Each call builds its own two documents and joins a node text, the transform output and an
    // XPath count; for i = 3 that gives "b" + "3:abc" + "3".
    auto work = [&](int i) {
        CXmlDoc source;
        source.LoadXML(site);
        CXmlDoc xsl;
        xsl.LoadXML(style);
        xsl.SetXslParam("p", std::to_string(i % 7));
        return GetNodeText("//page[@url='b']/@url", source.Document()) + source.TransformToString(xsl) +
               EvalXPathString("count(//page)", source.Document());
    };
    std::vector<std::string> expected;
    // A single-threaded run produces the reference results.
    for (int i = 0; i < 200; ++i)
        expected.push_back(work(i));
    EXPECT_EQ(expected[3], "b3:abc3");
    std::vector<std::string> results[2];
    std::vector<std::thread> threads;
    for (auto& result : results)
        threads.emplace_back([&work, &result] {
            for (int i = 0; i < 200; ++i)
                result.push_back(work(i));
        });
    // Both threads are joined before their results are read.
    for (std::thread& thread : threads)
        thread.join();
    for (const auto& result : results)
        EXPECT_EQ(result, expected);
}
