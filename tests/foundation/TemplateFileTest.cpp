// CTemplateFile with a fake provider: header and footer around the map marker, replacements,
// escaping, failures passed on (not-open, unseekable, read and write errors), threads and the
// shipped template against its golden header and footer.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "foundation/Error.h"
#include "foundation/MiscUtil.h"
#include "foundation/Prefs.h"
#include "foundation/ProductVersion.h"
#include "foundation/TemplateFile.h"
#include "foundation/TemplateProvider.h"
#include "support/FailingStream.h"
#include "support/LogCapture.h"
#include "support/ScopedEnv.h"
#include "support/SettingsSandbox.h"
#include "support/TempDir.h"

using namespace std::string_literals;

namespace {

// Answers the three provider questions with fixed values, so the output does not depend on any
// real site or build.
class FakeProvider : public CTemplateProvider {
public:
    FakeProvider(bool hasSite, std::string title, std::string product = "Fake 9.9")
        : m_hasSite(hasSite), m_title(std::move(title)), m_product(std::move(product))
    {}
    bool HasCurrentSite() const override { return m_hasSite; }
    std::string GetCurrentSiteTitle() const override { return m_title; }
    std::string GetProductNameAndVersion() const override { return m_product; }

private:
    bool m_hasSite;
    std::string m_title;
    std::string m_product;
};

// Installs a fake provider for one test and puts the default back.
class ScopedProvider {
public:
    // Installs the fake for the lifetime of this object. The destructor passes nullptr, which puts
    // the default provider back.
    explicit ScopedProvider(bool hasSite, std::string title = "Site", std::string product = "Fake 9.9")
    {
        SetTemplateProvider(std::make_shared<FakeProvider>(hasSite, std::move(title), std::move(product)));
    }
    ~ScopedProvider() { SetTemplateProvider(nullptr); }
};

struct Rendered {
    std::string header;
    std::string footer;
};

// Header or footer written into a memory stream.
template <class Write> std::string Capture(Write write)
{
    char* buffer = nullptr;
    size_t size = 0;
    // open_memstream grows its own buffer. buffer and size are final only after fclose, so the
    // text is copied after closing, and the buffer is then freed here.
    FILE* out = open_memstream(&buffer, &size);
    write(out);
    std::fclose(out);
    std::string text(buffer, size);
    std::free(buffer);
    return text;
}

Rendered Render(CTemplateFile& file)
{
    // Header and footer come from the same file object, so each output call has to work on its own
    // and can be repeated.
    return {Capture([&](FILE* out) { file.OutputHeader(out); }), Capture([&](FILE* out) { file.OutputFooter(out); })};
}

CTemplateFile FromStream(FILE* file)
{
    return CTemplateFile(CFileHandle(file));
}

CTemplateFile FromText(const std::string& text)
{
    // release hands the stream over to the template file without it being closed here.
    return FromStream(OpenTextStream(text).release());
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs call and answers the code of the CError it throws (0 when none).
template <class Call> uint32_t ErrorCode(Call call, std::string* source = nullptr)
{
    try {
        call();
    } catch (CError* e) {
        // The holder owns and frees the thrown error, even though the code is read from it before
        // returning.
        CErrorHolder held(e);
        if (source)
            *source = held->GetSourceFile();
        return held->GetCode();
    }
    return 0;
}

} // namespace

// From the cases: the marker matches in any letter case, and spaces, line breaks and extra dashes
// inside the comment are ignored. A near-miss stays plain text. CRLF and lone CR become LF except
// inside a tag. Without a marker the template is not valid, all its text is the header and the
// footer is empty. NUL and high bytes pass through.
TEST(TemplateFileTest, HeaderAndFooterAroundTheMarker)
{
    ScopedProvider provider(false);
    const struct {
        std::string text;
        bool valid;
        std::string header;
        std::string footer;
    } cases[] = {
        {"a\r\nb<!--WENDLESCOPE MAP-->c\rd\n", true, "a\nb", "c\nd\n"},
        {"no marker\r\nat all", false, "no marker\nat all", ""},
        {"", false, "", ""},
        {"1<!--wendlescope map-->2<!--WENDLESCOPE-->3", true, "1", "2<!--WENDLESCOPE-->3"},
        {"x<!--\r\n WendleScope\r\n--\r\nMap\r\n-->y", true, "x", "y"},
        {"<!--WENDLESCOPE MAP->x", false, "<!--WENDLESCOPE MAP->x", ""},
        {"<HEAD lang=x\r\n>\r\n<!--WENDLESCOPE MAP-->", true, "<HEAD lang=x\r\n>\n", ""},
        {"a\0b<!--WENDLESCOPE MAP-->\xFF\xFE"s, true, "a\0b"s, "\xFF\xFE"},
    };
    for (const auto& c : cases) {
        CTemplateFile file = FromText(c.text);
        EXPECT_EQ(file.CheckValid(), c.valid) << c.text;
        Rendered out = Render(file);
        EXPECT_EQ(out.header, c.header) << c.text;
        EXPECT_EQ(out.footer, c.footer) << c.text;
    }
}

TEST(TemplateFileTest, TitleMarkerInItsThreeStates)
{
    // The lower-case title marker with spaces in the footer matches as well, so every title marker
    // in both parts is treated the same way.
    const std::string text = "<title><!--WENDLESCOPE TITLE--></title><!--WENDLESCOPE MAP--><!-- wendlescope title -->";
    const struct {
        bool hasSite;
        std::string title;
        std::string header;
        std::string footer;
    } cases[] = {
        {false, "ignored", "<title><!--WENDLESCOPE TITLE--></title>", "<!-- wendlescope title -->"},
        {true, "", "<title></title>", ""},
        {true, "Home", "<title>Home</title>", "Home"},
        {true, "</title><script>alert(1)</script> & \"x\" 'y'",
         "<title>&#60;/title&#62;&#60;script&#62;alert(1)&#60;/script&#62; &#38; &#34;x&#34; &#39;y&#39;</title>",
         "&#60;/title&#62;&#60;script&#62;alert(1)&#60;/script&#62; &#38; &#34;x&#34; &#39;y&#39;"},
    };
    for (const auto& c : cases) {
        // Without a site the markers stay as written. With a site, an empty title removes them,
        // and any other title replaces them with <, >, &, " and ' written as decimal character
        // references.
        ScopedProvider provider(c.hasSite, c.title);
        CTemplateFile file = FromText(text);
        Rendered out = Render(file);
        EXPECT_EQ(out.header, c.header) << c.title;
        EXPECT_EQ(out.footer, c.footer) << c.title;
    }
}

TEST(TemplateFileTest, VersionMarkerGivesTheProductTextEscaped)
{
    ScopedProvider provider(false, "", "Fake <1.0> & \"more\"");
    // The version marker with no space also matches. The CRLF after the map marker reaches the
    // footer as a single LF.
    CTemplateFile file = FromText("v=<!--WENDLESCOPE VERSION--><!--WENDLESCOPE MAP-->\r\n<!--WENDLESCOPEVERSION-->");
    Rendered out = Render(file);
    EXPECT_EQ(out.header, "v=Fake &#60;1.0&#62; &#38; &#34;more&#34;");
    EXPECT_EQ(out.footer, "\nFake &#60;1.0&#62; &#38; &#34;more&#34;");
}

TEST(TemplateFileTest, DefaultProviderAsksTheSiteAndTheBuild)
{
    const std::string text = "<!--WENDLESCOPE TITLE-->|<!--WENDLESCOPE VERSION--><!--WENDLESCOPE MAP-->";
    // By default the version comes from the build, and the title marker stays as written while no
    // site has been set.
    EXPECT_EQ(GetProductNameAndVersion(), "Quorvale 3.0");
    CTemplateFile file = FromText(text);
    EXPECT_EQ(Render(file).header, "<!--WENDLESCOPE TITLE-->|Quorvale 3.0");
    // The same file rendered again picks up the new site. The provider is asked at output time,
    // not when the file is read.
    SetSiteProvider({[] { return std::string("A&B"); }, [] { return true; }});
    EXPECT_EQ(Render(file).header, "A&#38;B|Quorvale 3.0");
    SetSiteProvider({});
}

TEST(TemplateFileTest, NotOpenIsAnInternalError)
{
    CTemplateFile file;
    EXPECT_FALSE(file.IsOpen());
    // A file that was never opened throws the same code from all three calls.
    EXPECT_EQ(ErrorCode([&] { file.CheckValid(); }), 0xE000Au);
    EXPECT_EQ(ErrorCode([&] { file.OutputHeader(stdout); }), 0xE000Au);
    EXPECT_EQ(ErrorCode([&] { file.OutputFooter(stdout); }), 0xE000Au);
    TempDir dir;
    EXPECT_FALSE(file.Open(dir / "missing.htm"));
    // Open answers false for a missing file and true once the file exists. Write answers the path
    // it wrote.
    EXPECT_TRUE(file.Open(dir.Write("t.htm", "<!--WENDLESCOPE MAP-->")));
    EXPECT_TRUE(file.CheckValid());
}

TEST(TemplateFileTest, TemplateNotFoundError)
{
    try {
        ThrowTemplateNotFound();
    } catch (CError* e) {
        CErrorHolder held(e);
        EXPECT_NE(dynamic_cast<CTemplateError*>(e), nullptr);
        EXPECT_EQ(held->GetCode(), 0xE0019u);
        EXPECT_EQ(held->GetSeverity(), 0);
        EXPECT_STREQ(held->GetSourceFile(), "TemplateFile");
    }
}

TEST(TemplateFileTest, PipeCannotBeRewound)
{
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ASSERT_EQ(::write(fds[1], "a<!--WENDLESCOPE MAP-->b", 24), 24);
    ::close(fds[1]);
    // A pipe opens but cannot seek. The template is reported as not valid, and each output call
    // throws its own code.
    CTemplateFile file = FromStream(::fdopen(fds[0], "rb"));
    ASSERT_TRUE(file.IsOpen());
    EXPECT_FALSE(file.CheckValid());
    EXPECT_EQ(ErrorCode([&] { file.OutputHeader(stdout); }), 0xE000Du);
    EXPECT_EQ(ErrorCode([&] { file.OutputFooter(stdout); }), 0xE000Du);
}

TEST(TemplateFileTest, ReadFailureIsLoggedAndPassedOn)
{
    // The failing stream stops at 20000 bytes, before the marker at byte 30000 is reached.
    std::string text = std::string(30000, 'x') + "<!--WENDLESCOPE MAP-->";
    {
        LogCapture log;
        CTemplateFile file = FromStream(OpenFailingStream(text, 20000));
        // CheckValid catches the read error, logs it and answers false instead of throwing.
        EXPECT_FALSE(file.CheckValid());
        EXPECT_NE(log.Read().find("CTemplateFile::CheckValid caught unexpected error\n"), std::string::npos);
    }
    for (bool footer : {false, true}) {
        LogCapture log;
        CTemplateFile file = FromStream(OpenFailingStream(text, 20000));
        std::string source;
        Capture([&](FILE* out) {
            EXPECT_EQ(ErrorCode([&] { footer ? file.OutputFooter(out) : file.OutputHeader(out); }, &source),
                      0xE000Au);
        });
        // Output calls log the error and then throw it on, with its source set to "TplScan".
        EXPECT_EQ(source, "TplScan");
        EXPECT_NE(log.Read().find(footer ? "CTemplateFile::OutputFooter caught unexpected error\n"
                                         : "CTemplateFile::OutputHeader caught unexpected error\n"),
                  std::string::npos);
    }
}

TEST(TemplateFileTest, WriteFailureIsAWriteError)
{
    ScopedProvider provider(false);
    // Every write to /dev/full fails, so even a small page cannot be written.
    FILE* full = std::fopen("/dev/full", "wb");
    ASSERT_NE(full, nullptr);
    CTemplateFile file = FromText("small<!--WENDLESCOPE MAP-->page");
    for (bool footer : {false, true}) {
        try {
            footer ? file.OutputFooter(full, "/out/map.htm") : file.OutputHeader(full, "/out/map.htm");
            ADD_FAILURE() << "no error";
        } catch (CError* e) {
            CErrorHolder held(e);
            auto* written = dynamic_cast<CWriteError*>(e);
            ASSERT_NE(written, nullptr);
            // The error names the path passed as the second argument, not the stream it failed on.
            EXPECT_EQ(written->GetFileName(), "/out/map.htm");
            EXPECT_EQ(held->GetCode(), 112u); // disk full
        }
        // The error flag is cleared so that the footer attempt starts from a clean stream.
        std::clearerr(full);
    }
    std::fclose(full);
}

TEST(TemplateFileTest, ThreadsRenderTheSameBytes)
{
    ScopedProvider provider(true, "T & t");
    TempDir dir;
    std::string text;
    for (int i = 0; i < 300; ++i)
        text += "line <!--WENDLESCOPE TITLE--> " + std::to_string(i) + "\r\n";
    // 300 lines, each with a title marker, are repeated on both sides of the map marker, so header
    // and footer are both long and full of replacements.
    text += "<!--WENDLESCOPE MAP-->" + text;
    std::string path = dir.Write("t.htm", text);
    std::vector<Rendered> results(8);
    std::vector<std::thread> threads;
    for (Rendered& result : results) {
        // Each thread opens its own file object from the same path. A thread that fails to open or
        // validate leaves an empty result, which then fails to match the others.
        threads.emplace_back([&path, &result] {
            CTemplateFile file;
            if (file.Open(path) && file.CheckValid())
                result = Render(file);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    // An empty first header would mean no thread rendered anything, and the comparisons below
    // would then prove nothing.
    ASSERT_FALSE(results[0].header.empty());
    for (const Rendered& result : results) {
        EXPECT_EQ(result.header, results[0].header);
        EXPECT_EQ(result.footer, results[0].footer);
    }
}

TEST(TemplateFileTest, ShippedTemplateMatchesItsGoldenFiles)
{
    SettingsSandbox sandbox;
    // Settings are kept inside a sandbox, and QUORVALE_HOME points at the build's install folder
    // so that CPrefs finds the shipped templates. The folder path is joined directly to the file
    // name, so it must end with a separator.
    ScopedEnv home("QUORVALE_HOME", QV_BUILD_INSTALL_FOLDER);
    CPrefs prefs("");
    CTemplateFile file;
    ASSERT_TRUE(file.Open(prefs.templatesFolder + "Template.htm")) << prefs.templatesFolder;
    EXPECT_TRUE(file.CheckValid());

    // The title holds <, > and &, so the golden files also check the escaping. Comparisons are
    // byte for byte.
    ScopedProvider provider(true, "Golden <Site> & Co", "Quorvale 3.0");
    Rendered out = Render(file);
    const std::string golden = std::string(QV_SOURCE_DIR) + "/tests/foundation/golden/";
    EXPECT_EQ(out.header, ReadFile(golden + "Template.header.htm"));
    EXPECT_EQ(out.footer, ReadFile(golden + "Template.footer.htm"));
    // No current site: the title comments stay and the page is still whole.
    ScopedProvider none(false);
    Rendered bare = Render(file);
    EXPECT_NE(bare.header.find("<title><!--WENDLESCOPE TITLE--></title>"), std::string::npos);
    EXPECT_NE(bare.footer.find("</html>"), std::string::npos);
}
