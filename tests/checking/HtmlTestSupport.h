// The markup checker's fixture: pages of the site model's test doubles checked by the real
// CHtmlValidator with the build's parser program and catalogues, under a small rule base whose
// "W3cHtmlError" rule is on, so every parser message becomes an issue.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "ValidatorTestSupport.h"
#include "checking/HtmlValidator.h"
#include "crawl/Page.h"

namespace checking_test {

// What a page's check left: the mirrored content, the markup issues and the root's state.
struct CheckedMarkup {
    std::unique_ptr<CValidator> root; // the root of the check, with its model
    std::string dump; // the children of "doc" the checker made, in model-dump form
    // Rule id -> positions "(line,column)" joined by blanks.
    std::map<std::string, std::string> issues;
    int32_t parseState = 0;
    std::string kind;
    std::string Ids() const
    {
        std::string ids;
        for (const auto& [id, positions] : issues)
            ids += (ids.empty() ? "" : " ") + id;
        return ids;
    }
};

// The markup checker parses with the build's parser program and catalogues (the settings hold
// the catalogue folder, so call this after the settings are set up).
inline void UseBuiltMarkupParser()
{
    GetGlobalPrefs().schemasFolder = QV_BUILD_INSTALL_FOLDER "Schemas/";
    GetGlobalPrefs().schemasLocation = 1;
    SetMarkupParserSetup(MarkupParserSetup{QV_SGML_PROGRAM});
}

class HtmlValidatorTest : public ValidatorTest {
protected:
    void SetUp() override
    {
        ValidatorTest::SetUp();
        UseBuiltMarkupParser();
        CRule& model = MakeRule("W3cHtmlError");
        model.kind = RuleKindParser;
        model.help = "general help";
    }
    void TearDown() override
    {
        SetMarkupParserSetup(MarkupParserSetup{QV_SGML_PROGRAM});
        ValidatorTest::TearDown();
    }

    // Checks text as the download of a new page of http://h.test/ with that status, content
    // type, charset, flags and document type text; LastPage() is that page.
    CheckedMarkup Check(const std::string& text, const std::string& contentType = "text/html",
                        int32_t status = HttpOk, const std::string& charset = "", uint32_t flags = 0,
                        const std::string& docType = "")
    {
        if (m_start == nullptr)
            m_start = CheckedStart("http://h.test/");
        CPage* page = Found(m_start, "p" + std::to_string(++m_pages) + ".html");
        m_lastPage = page;
        page->GetHeaders().status = status;
        page->GetHeaders().SetContentType(contentType + (charset.empty() ? "" : "; charset=" + charset));
        if (charset.empty())
            page->GetHeaders().charset = PooledString();
        page->SetFlag(kPageXml, (flags & kPageXml) != 0);
        page->SetDocType(docType);
        WriteDownload(*page, text);
        auto root = std::make_unique<CValidator>();
        root->ParsePage(*page);
        CheckedMarkup result = Result(*root);
        result.root = std::move(root);
        return result;
    }

    static CheckedMarkup Result(const CValidator& root)
    {
        CheckedMarkup result;
        for (XmlNode child = FirstChild(root.GetModel().DocumentElement()); child; child = NextSibling(child)) {
            std::string name = Name(child);
            if (name != "wsx-http-headers" && name != "wsx-linksin" && name != "wsx-linksout")
                result.dump += DumpModel(child);
        }
        for (const auto& [id, issue] : root.GetPendingIssues()) {
            std::string& positions = result.issues[id];
            for (const IssuePosition& p : issue.positions)
                positions += (positions.empty() ? "(" : " (") + std::to_string(p.line) + "," +
                             std::to_string(p.column) + ")";
        }
        result.parseState = root.GetParseState();
        result.kind = root.GetKind();
        return result;
    }

    CPage* LastPage() const { return m_lastPage; }

    CPage* m_start = nullptr;
    CPage* m_lastPage = nullptr;
    int m_pages = 0;
    ScopedChecker m_html{"html", [](CValidator& creator) -> std::unique_ptr<CValidator> {
                             return std::make_unique<CHtmlValidator>(creator);
                         }};
};

// A checker that records the buffers handed to it (the style-sheet and script checkers' stand-in).
struct RecordedBuffer {
    std::string mimeType;
    std::string text;
    int32_t line = 0;
};

class CRecordingChecker : public CValidator {
public:
    CRecordingChecker(CValidator& creator, std::vector<RecordedBuffer>& out) : CValidator(creator), m_out(out) {}
    std::string GetKind() const override { return "recording"; }
    void CheckBuffer(const char* data, size_t length, std::string_view mimeType) override
    {
        m_out.push_back({std::string(mimeType), std::string(data, length), GetLineOffset()});
    }

private:
    std::vector<RecordedBuffer>& m_out;
};

// The page text of a fixture in tests/data/markup.
std::string MarkupFixture(const std::string& name);
// Compares a dump with the golden file tests/data/markup/<name>.
void ExpectMarkupGolden(const std::string& name, const std::string& dump);

} // namespace checking_test
