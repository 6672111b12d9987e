// Hostile pages and a failing parser program through the markup checker: nothing reaches the
// network or another file, runaway parses end with parse state 2 and the next page parses,
// rules and names stay bounded, and the model stays well-formed.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "HtmlTestSupport.h"
#include "support/LoopbackServer.h"
#include "support/TempDir.h"

namespace checking_test {

namespace {

// Marker text: finding it in a dump would mean a file's or a fetched entity's content reached the
// model.
constexpr const char* kSecret = "TOP-SECRET-7f3a";
// An HTML 4.01 doctype with no system identifier, put in front of pages that should parse with no
// issues.
constexpr const char* kStrict = "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\">\n";

using HtmlContainmentTest = HtmlValidatorTest;

TEST_F(HtmlContainmentTest, DefinitionsNamingTheNetworkAreNeverFetched)
{
    LoopbackServer server;
    // The server holds both a DTD and an entity text, so any fetch of either would be counted as a
    // connection.
    server.SetRoute(LoopbackServer::kDefaultHost, "/x.dtd", LoopbackResponse::Html("<!ELEMENT html - - ANY>"));
    server.SetRoute(LoopbackServer::kDefaultHost, "/e.ent", LoopbackResponse::Html(kSecret));
    const std::string port = std::to_string(server.Port());
    // Each scheme points at the running server; each doctype must give W3cHtmlBadDocType once, and
    // the parse is given up.
    for (const char* scheme : {"http://127.0.0.1:", "https://127.0.0.1:", "ftp://127.0.0.1:", "http://localhost:"}) {
        CheckedMarkup unknown = Check(std::string("<!DOCTYPE html SYSTEM \"") + scheme + port + "/x.dtd\">\n<html><p>x</html>\n");
        EXPECT_EQ(unknown.issues.count("W3cHtmlBadDocType"), 1u) << scheme << unknown.Ids();
        EXPECT_EQ(unknown.parseState, ParseMarkupGivenUp) << scheme;
    }
    CheckedMarkup entity = Check("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\" [\n<!ENTITY e SYSTEM \"http://127.0.0.1:" +
                                 port + "/e.ent\">\n]>\n<title>t</title><p>&e;</p>\n");
    EXPECT_EQ(entity.dump.find(kSecret), std::string::npos);
    // Zero connections shows that neither the DTD nor the entity was requested, not just that
    // their text was left out.
    EXPECT_EQ(server.ConnectionCount(), 0);
}

TEST_F(HtmlContainmentTest, NoOtherFileOrDescriptorReachesTheModel)
{
    TempDir dir;
    std::string secret = dir.Write("secret.txt", kSecret);
    // Open in this process without close-on-exec: the parser must still not see it.
    int open = ::open(secret.c_str(), O_RDONLY);
    ASSERT_GE(open, 0);
    // The entities name a system file, the secret's absolute path, a relative path to it and an
    // <OSFILE> form.
    std::string page = std::string("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\" [\n") +
                       "<!ENTITY host SYSTEM \"/etc/hostname\">\n<!ENTITY abs SYSTEM \"" + secret + "\">\n" +
                       "<!ENTITY up SYSTEM \"../secret.txt\">\n<!ENTITY osfile SYSTEM \"<OSFILE>" + secret + "\">\n";
    std::string references = "&host; &abs; &up; &osfile;";
    // Descriptors 0 to 9 are named through <OSFD>, which covers the standard streams.
    for (int fd = 0; fd <= 9; ++fd) {
        page += "<!ENTITY fd" + std::to_string(fd) + " SYSTEM \"<OSFD>" + std::to_string(fd) + "\">\n";
        references += " &fd" + std::to_string(fd) + ";";
    }
    page += "]>\n<title>t</title><p>" + references + "</p>\n";
    CheckedMarkup result = Check(page);
    ::close(open);
    EXPECT_EQ(result.dump.find(kSecret), std::string::npos);
    // The refusals are recorded like any other message.
    int refusals = 0;
    // A true comparison adds 1; at least three of the references must be refused with a recorded
    // W3cHtml2201 or W3cHtml2208 message.
    for (const auto& [id, positions] : result.issues)
        refusals += id.starts_with("W3cHtml2208") || id.starts_with("W3cHtml2201");
    EXPECT_GE(refusals, 3) << result.Ids();
    // A charset label never reaches the parser: the page is decoded before.
    CheckedMarkup label = Check(std::string(kStrict) + "<title>t</title><p>fine\n", "text/html", HttpOk,
                                "utf-8'>" + secret + "<OSFILE encoding='utf-8");
    EXPECT_EQ(label.dump.find(kSecret), std::string::npos);
    EXPECT_NE(label.dump.find("\"fine\""), std::string::npos) << label.dump;
    EXPECT_TRUE(label.issues.empty()) << label.Ids();
}

// A page whose entities double forty times over.
std::string ExpansionPage()
{
    // e0 is "expand " (7 characters), and each e(i) is two copies of e(i-1), so e40 would be 7 ×
    // 2^40, about 7.7 trillion characters.
    std::string page = "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\" [\n<!ENTITY e0 \"expand \">\n";
    for (int i = 1; i <= 40; ++i)
        page += "<!ENTITY e" + std::to_string(i) + " \"&e" + std::to_string(i - 1) + ";&e" + std::to_string(i - 1) + ";\">\n";
    return page + "]>\n<title>t</title><p>&e40;</p>\n";
}

TEST_F(HtmlContainmentTest, ARunawayParseIsGivenUpAndTheNextPageParses)
{
    MarkupParserSetup setup = GetMarkupParserSetup();
    setup.timeLimitMs = 1000;
    // 2 << 20 is 2,097,152 bytes; the expansion is far beyond both this cap and the one-second
    // limit.
    setup.streamCap = 2 << 20;
    SetMarkupParserSetup(setup);
    CheckedMarkup runaway = Check(ExpansionPage());
    EXPECT_EQ(runaway.parseState, ParseMarkupGivenUp);
    // What came before the limit is mirrored, and the elements are closed.
    EXPECT_NE(runaway.dump.find("\"expand expand "), std::string::npos);
    // The changed limits stay in force, so a normal parse here shows the given-up parse left
    // nothing behind.
    CheckedMarkup next = Check(std::string(kStrict) + "<title>t</title><p>fine\n");
    EXPECT_EQ(next.parseState, ParseNormal);
    EXPECT_TRUE(next.issues.empty()) << next.Ids();
    EXPECT_NE(next.dump.find("\"fine\""), std::string::npos);
}

TEST_F(HtmlContainmentTest, AFailingProgramGivesUpThePageNeverTheCheck)
{
    // An answer whose stream stops in the middle of its third record.
    std::string stream;
    // The records are a P start tag, then the data "kept", then the data "lost".
    SgmlStreamWriter w(stream);
    w.Header();
    w.Begin(SgmlTag::StartElement);
    w.Position(1, 1);
    w.Text("P");
    w.Number(0);
    w.End();
    w.Begin(SgmlTag::Data);
    w.Position(1, 4);
    w.Text("kept");
    w.End();
    w.Begin(SgmlTag::Data);
    w.Position(1, 8);
    w.Text("lost");
    w.End();
    SgmlParseAnswer cut;
    cut.outcome = SgmlParseOutcome::Completed;
    cut.exitStatus = 0;
    // The three bytes taken off fall inside the last record, so "kept", a whole record, is
    // mirrored and "lost" is not.
    cut.stream = stream.substr(0, stream.size() - 3);
    std::string frame = EncodeSgmlAnswer(cut);
    // Each byte becomes a three-digit octal escape, so printf writes any byte, NUL included,
    // unchanged; the script then reads its input to the end before exiting.
    std::string octal = "printf '";
    for (unsigned char c : frame) {
        char buffer[8];
        std::snprintf(buffer, sizeof buffer, "\\%03o", c);
        octal += buffer;
    }
    octal += "'\nwhile read line; do :; done\n";
    struct Case {
        const char* what;
        std::string script;
        const char* kept;
    };
    const Case cases[] = {
        {"crashes", "kill -SEGV $$\n", nullptr},
        {"stops mid-record", octal, "\"kept\""},
    };
    for (const Case& c : cases) {
        TempDir dir;
        std::string program = dir.Write("stand-in", "#!/bin/sh\n" + c.script);
        ASSERT_EQ(::chmod(program.c_str(), 0700), 0);
        SetMarkupParserSetup(MarkupParserSetup{program});
        CheckedMarkup failed = Check(std::string(kStrict) + "<title>t</title><p>x\n");
        EXPECT_EQ(failed.parseState, ParseMarkupGivenUp) << c.what;
        if (c.kept != nullptr) {
            EXPECT_NE(failed.dump.find(c.kept), std::string::npos) << c.what << failed.dump;
        }
        EXPECT_EQ(failed.dump.find("lost"), std::string::npos) << c.what;
        // The real program is restored before the next page, which must parse normally: one
        // failure does not end the check.
        SetMarkupParserSetup(MarkupParserSetup{QV_SGML_PROGRAM});
        CheckedMarkup next = Check(std::string(kStrict) + "<title>t</title><p>fine\n");
        EXPECT_EQ(next.parseState, ParseNormal) << c.what;
    }
}

TEST_F(HtmlContainmentTest, AMissingCatalogueIsRecorded)
{
    TempDir data;
    // With the schemas folder set to an empty temporary folder and schemasLocation 2, the check
    // records a W3cHtml2208- issue.
    Prefs().dataSchemasFolder = data.Path().string() + "/";
    Prefs().schemasLocation = 2;
    CheckedMarkup result = Check(std::string(kStrict) + "<title>t</title><p>x\n");
    bool catalogue = false;
    for (const auto& [id, positions] : result.issues)
        catalogue = catalogue || id.starts_with("W3cHtml2208-");
    EXPECT_TRUE(catalogue) << result.Ids();
}

TEST_F(HtmlContainmentTest, ManyUndefinedNamesMakeBoundedRules)
{
    std::string page = std::string(kStrict) + "<title>t</title><p>";
    // 150 undefined names plus one of 300 characters: the rule set grows by exactly
    // kMaxNewMarkupRules, W3cHtmlError appears once and no id is longer than kMaxMarkupRuleId.
    for (int i = 0; i < 150; ++i)
        page += "<x" + std::to_string(i) + ">";
    page += "<" + std::string(300, 'n') + ">\n";
    size_t before = GetRuleSet().GetRuleCount();
    CheckedMarkup result = Check(page);
    EXPECT_EQ(GetRuleSet().GetRuleCount() - before, static_cast<size_t>(kMaxNewMarkupRules));
    EXPECT_EQ(result.issues.count("W3cHtmlError"), 1u);
    for (const auto& [id, positions] : result.issues)
        EXPECT_LE(id.size(), kMaxMarkupRuleId) << id;
}

TEST_F(HtmlContainmentTest, OddNamesAndCharactersKeepTheModelWellFormed)
{
    struct Case {
        const char* what;
        std::string page;
        const char* contentType;
        std::string charset;
    };
    const std::string xhtml = "<?xml version=\"1.0\"?>\n<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" "
                              "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\">\n"
                              "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>t</title></head><body>";
    // Following each character with NUL gives UTF-16LE with no byte order mark; the page is then
    // labelled utf-8.
    std::string utf16;
    for (char c : std::string(kStrict) + "<title>t</title><p>x\n")
        utf16 += std::string(1, c) + '\0';
    const Case cases[] = {
        {"names", xhtml + "<wsx-line a=\"1\">a</wsx-line><p xmlns:fb=\"x\" fb:like=\"1\">b</p><:1>c</:1></body></html>\n",
         "application/xhtml+xml", ""},
        {"characters",
         std::string(kStrict) + "<title>t</title><p title=\"&#0;&#xD800;\">a\x01\xC2\x85&#xD800;&#xFFFE;&#x110000;"
                                "&#1;\xEF\xBF\xBF" + std::string(1, '\0') + "b</p>\n",
         "text/html", ""},
        {"UTF-16 labelled utf-8", utf16, "text/html", "utf-8"},
    };
    for (const Case& c : cases) {
        CheckedMarkup result = Check(c.page, c.contentType, HttpOk, c.charset);
        const CValidator& root = *result.root;
        std::string text = Serialize(root.GetModel().DocumentElement());
        CXmlDoc again;
        // The serialised model must load again as XML, whatever the page held.
        EXPECT_NO_THROW(again.LoadXMLUtf8(text)) << c.what << text;
        if (std::string_view(c.what) == "names") {
            // The clashing element is kept as wsx-element with wsx-name, and the xmlns:fb
            // attribute does not reach p.
            EXPECT_EQ(Select(root, "//wsx-element[@wsx-name='wsx-line']").size(), 1u) << result.dump;
            EXPECT_TRUE(Select(root, "//p/@*[name()='xmlns:fb']").empty()) << result.dump;
        }
    }
}

TEST_F(HtmlContainmentTest, DeepAndLongPagesStayWithinTheModelsBounds)
{
    // The parser's own time grows with the square of the depth (10,000 levels take seconds, far
    // more reach the time limit); 2,000 levels pass the model's cap.
    std::string deep = std::string(kStrict) + "<title>t</title>";
    for (int i = 0; i < 2000; ++i)
        deep += "<div>";
    CheckedMarkup nested = Check(deep + "x\n");
    // No element lies at depth kMaxModelDepth or below, and exactly one, the deepest kept, lies
    // just above it; W3cHtml75100 is recorded once.
    EXPECT_EQ(Select(*nested.root, "//*[count(ancestor::*) >= " + std::to_string(kMaxModelDepth) + "]").size(), 0u);
    EXPECT_EQ(Select(*nested.root, "//*[count(ancestor::*) = " + std::to_string(kMaxModelDepth - 1) + "]").size(), 1u);
    EXPECT_EQ(nested.issues.count("W3cHtml75100"), 1u) << nested.Ids().substr(0, 200);
    // Without a DTD the stand-in knows br is empty: siblings, not 100,000 levels.
    std::string brs = "<!DOCTYPE html>\n<title>t</title><p>";
    for (int i = 0; i < 100000; ++i)
        brs += "<br>";
    CheckedMarkup flat = Check(brs + "\n");
    // All 100,000 br elements are children of p, and W3cHtml188 is the only issue id.
    EXPECT_EQ(Select(*flat.root, "/doc/html/body/p/br").size(), 100000u);
    EXPECT_EQ(flat.Ids(), "W3cHtml188");
}

} // namespace

} // namespace checking_test
