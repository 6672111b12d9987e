// CHtmlCompiler: the actions of the link grammar. It drives the generated parser over a page
// file and turns what the parser recognises into the page's links, title, DOCTYPE and META
// instructions, honouring the robots META tag and the link settings.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "crawl/scan/HtmlScanner.h"
#include "crawl/scan/HtmlText.h"

class CLink;
class CPage;

// ParseError codes and the scanner's error tokens.
inline constexpr int kHtmlNoCloseTag = 290;
inline constexpr int kHtmlNoDocType = 291;
inline constexpr int kHtmlBrokenDocType = 292;
inline constexpr int kHtmlBrokenWordDoc = 293;
inline constexpr int kHtmlBrokenAttr = 294;
inline constexpr int kHtmlBrokenTag = 295;
inline constexpr int kHtmlUnexpectedToken = 296;
inline constexpr int kHtmlUnexpectedAttr = 297;
inline constexpr int kHtmlUnexpectedEquals = 298;
inline constexpr int kHtmlNotHtml = 299;

// The least time between two "Analyzing link" status texts of one parse.
inline constexpr int64_t kLinkStatusIntervalMs = 250;

class CHtmlCompiler {
public:
    // Parses input (opened by the caller) into page.
    CHtmlCompiler(FILE* input, CPage& page);
    ~CHtmlCompiler();
    CHtmlCompiler(const CHtmlCompiler&) = delete;
    CHtmlCompiler& operator=(const CHtmlCompiler&) = delete;

    // Runs the parser to the end of the input (or a stop request). A scanner failure ends the
    // parse and is thrown from here, after the generated parser has returned.
    void Parse();
    // After the parse: the pending anchor and META record are added.
    void AddUnusedLink();

    // Slots, in the order the grammar and the caller use them; Error and NextToken are the
    // parser's yyerror and yylex.
    void Error(const char* message);
    int NextToken();
    void AttrURL(int32_t type);
    void AttrISMAP();
    void AttrRel();
    void AttrRev();
    void AttrTitle();
    void MetaName();
    void MetaHttpEquiv();
    void MetaContent();
    void AddMeta();
    void ParamName();
    void ParamValue();
    void AddParam();
    // Closes the pending anchor.
    void AddURL();
    // A typed link from the current value; area tells an AREA href.
    void AddURL(int32_t type, bool area = false);
    void CountApplet() { ++m_applets; }
    void EndTitle();
    void SkipScript();
    void ParseError(int code);
    void ParseError(int code, std::string_view tokenText);
    void SetDocType();
    void NoteScript() {}
    void SetPosition(int32_t line, int32_t column);

    void SetXmlFlag();
    CPage& GetPage() { return m_page; }
    int32_t GetLinksSeen() const { return m_linksSeen; }
    int64_t GetTokensRead() const { return m_tokens; }
    int32_t GetLine() const { return m_line; }
    int32_t GetColumn() const { return m_column; }

private:
    struct PendingAnchor {
        std::string rel;
        std::unique_ptr<CLink> link;
    };
    struct PendingMeta {
        CHtmlText name;
        CHtmlText content;
        bool hasName = false;
        bool hasContent = false;
        bool httpEquiv = false;
    };
    struct PendingParam {
        CHtmlText name;
        CHtmlText value;
    };

    // A link text in UTF-8 with tabs and line ends removed, as browsers read addresses.
    std::string LinkText(const CHtmlText& text) const;
    std::string ToUtf8(const CHtmlText& text) const;
    // Makes a link of this page at the current position.
    std::unique_ptr<CLink> MakeLink(int32_t type, std::string_view text) const;
    bool MayAddLinks() const;
    void AddTypedLink(int32_t type, std::string_view text, bool area);
    void CountLink();
    PendingMeta& Meta();
    PendingParam& Param();
    std::string TokenText() const;

    int32_t m_line = 1;
    int32_t m_column = 1;
    CHtmlScanner m_scanner;
    CPage& m_page;
    PendingAnchor m_anchor;
    std::unique_ptr<PendingMeta> m_meta;
    std::unique_ptr<PendingParam> m_param;
    int32_t m_linksSeen = 0;
    int64_t m_startMs; // when the parse began
    int64_t m_lastStatusMs = 0;
    int32_t m_overrideLine = 0;
    int32_t m_overrideColumn = 0;
    int64_t m_tokens = 0;
    // The rel text of the tag being read: an anchor's rel may come before its href.
    std::string m_tagRel;
    int32_t m_applets = 0;
    bool m_stopped = false;
};
