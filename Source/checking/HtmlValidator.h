// CHtmlValidator: the markup checker (kind "html"). It validates a page against its document
// type definition and mirrors the document into the page model: every element with its
// specified attributes and position, the document type declaration ("wsx-doctype"), comments
// ("wsx-comment"), character data and the XML declaration ("wsx-xml"). Every parser message
// becomes an issue of a rule whose id is "W3cHtml" followed by the message number and its
// quoted arguments. The texts of style and script elements go to the style-sheet and script
// checkers through CheckBuffer.
//
// The parse runs in the sandboxed parser program (platform/sgml): the page is decoded to UTF-8
// into a private copy, parsed there, and the events of the whole parse come back as a stream
// that is replayed through this checker's handlers, one per parser callback. The Flash and
// document checkers derive from this class and reuse its parse.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "checking/Validator.h"
#include "platform/sgml/SgmlStream.h"
#include "platform/sgml/SgmlWire.h"

class CRule;

// Rules MessageToRule may make during one page check; beyond it an unknown id is recorded
// under "W3cHtmlError".
inline constexpr int kMaxNewMarkupRules = 100;
// Longest rule id MessageToRule makes.
inline constexpr size_t kMaxMarkupRuleId = 200;

class CHtmlValidator : public CValidator, private SgmlEventHandler {
public:
    explicit CHtmlValidator(CValidator& creator);

    std::string GetKind() const override { return "html"; }
    // Validates the file and fills the model. Nothing is recorded when the root's parse state
    // is not 0 (the Flash checker sets 4 before it runs this parse).
    void ParseMimeType(const std::string& path, std::string_view mimeType) override;

    // Whether the root's page is parsed as XML: by its XML flag, its document type text, its
    // content type.
    bool IsXmlDocument() const;
    // 0 (inline), 1 (block) or 2 (not prose) for an element name in lower case.
    static uint32_t GetElementTextType(std::string_view name);
    // The rule for a parser message: found in the rule base, or made after "W3cHtmlError".
    // Never null.
    CRule* MessageToRule(std::string_view number, std::string_view text, bool entity);

    // Replays an event stream of the parser program through the handlers. A copy made with a
    // stand-in declaration replays with its shift and the page's own declaration; lineCount
    // bounds the line breaks the model takes from positions (the copy's lines: a stream can
    // claim any line).
    struct ReplayOptions {
        SgmlColumnShift shift;
        bool standIn = false;
        std::string doctypeName;
        SgmlPosition declarationEnd;
        SgmlParseMode mode = SgmlParseMode::Sgml;
        uint32_t lineCount = UINT32_MAX;
    };
    SgmlReplayResult Replay(std::string_view stream, const ReplayOptions& options);

private:
    // The parser's callbacks.
    void StartDtd(const SgmlStartDtdEvent& event) override;
    void StartElement(const SgmlStartElementEvent& event) override;
    void EndElement(const SgmlEndElementEvent& event) override;
    void Data(const SgmlDataEvent& event) override;
    void Pi(const SgmlPiEvent& event) override;
    void Comment(const SgmlCommentEvent& event) override;
    void Message(const SgmlMessageEvent& event) override;

    // The rule's issue at the position, unless the rule is ignored or filtered.
    void Raise(CRule* rule, uint32_t line, uint32_t column);
    // The message the stand-in declaration hides: the page's own declaration has no DTD.
    void RaiseNoDtdMessage();
    // Line of the last element start or end, document type declaration or character data.
    uint32_t m_lastLine = 0;
    ReplayOptions m_replay;
    // Line breaks the model may still take from positions in this replay.
    uint64_t m_breaksLeft = 0;
    // The open elements as mirrored (none for those beyond the depth cap), innermost last.
    std::vector<XmlNode> m_open;
    int m_newRules = 0;
};

// Enters the checker's factory for "html" in the checker registry.
void RegisterHtmlValidator();

// How the checker runs the parser program. Tests and developer tools name the program they
// built; tests lower the limits.
struct MarkupParserSetup {
    std::string program; // "" for quorvale-sgml beside this program
    uint32_t timeLimitMs = kSgmlDefaultTimeLimitMs;
    uint32_t streamCap = kSgmlDefaultStreamCap;
    bool keepDtd = true; // parse from kept document type definitions where the page allows
};
MarkupParserSetup GetMarkupParserSetup();
// Takes effect for the next parse; a changed program is started then.
void SetMarkupParserSetup(MarkupParserSetup setup);
