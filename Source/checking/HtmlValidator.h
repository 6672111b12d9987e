// CHtmlValidator: the markup checker (kind "html"). It validates a page against its document
// type definition and mirrors the document into the page model: every element with its
// specified attributes and position, the document type declaration ("wsx-doctype"), comments
// ("wsx-comment"), character data and the XML declaration ("wsx-xml"). Every parser message
// becomes an issue of a rule whose id is "W3cHtml" followed by the message number and its
// quoted arguments. The texts of style and script elements go to the style-sheet and script
// checkers through CheckBuffer.
//
// The parse runs in the sandboxed parser program (platform/sgml). A page is decoded to UTF-8 and
// takes one of two paths:
//   - served as HTML and naming no document type definition (<!DOCTYPE html>, or no declaration
//     at all): the HTML5 tree builder reads it and the tree a browser builds comes back, with the
//     HTML5 parse errors as rules "W3cHtml5-<kind>" and the note W3cHtml188;
//   - otherwise (HTML 4.01, XHTML 1.x or another declared definition, or a page served as XML):
//     OpenSP validates a private copy against its definition in SGML or XML mode.
// Either way the events of the whole parse come back as one stream that is replayed through
// this checker's handlers, one per parser callback. The Flash and document checkers derive
// from this class and reuse its parse.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "checking/MarkupCopy.h"
#include "checking/Validator.h"
#include "crawl/ModelHooks.h"
#include "platform/sgml/SgmlStream.h"
#include "platform/sgml/SgmlWire.h"

class CRule;

// Rules MessageToRule may make during one page check; beyond it an unknown id is recorded
// under "W3cHtmlError".
inline constexpr int kMaxNewMarkupRules = 100;
// Longest rule id MessageToRule makes.
inline constexpr size_t kMaxMarkupRuleId = 200;
// The parser's message 188, which a page gets that names no document type definition.
inline constexpr std::string_view kNoDtdMessage =
    "no internal or external document type declaration subset; will parse without validation";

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
    // Whether the root's page, decoded, goes to the HTML5 tree builder: it is not served as XML
    // and its declaration names no document type definition.
    bool IsHtml5Document(std::string_view decoded) const;
    // The same decisions from the facts themselves.
    static bool IsXmlMarkup(std::string_view doctype, bool xmlFlag, std::string_view contentType);
    static bool IsHtml5Markup(std::string_view decoded, std::string_view contentType);
    // On a worker thread ahead of a page's check: the parse the check is expected to ask for,
    // made with the thread's own parser programs and kept until a check asks for exactly it.
    static void PrepareParse(const FetchedPageFacts& facts);
    static void ForgetPreparedParses();
    // How many prepared pages are kept mirrored (a root built ahead holding the page's model)
    // rather than as the parser's answer: the checking threads while there are more than one.
    static void SetPreparedModels(size_t models);
    // 0 (inline), 1 (block) or 2 (not prose) for an element name in lower case.
    static uint32_t GetElementTextType(std::string_view name);
    // The rule for a parser message: found in the rule base, or made after "W3cHtmlError".
    // Never null.
    CRule* MessageToRule(std::string_view number, std::string_view text, bool entity);
    // The rule of an HTML5 parse error: "W3cHtml5-" + its kind's name ("W3cHtml188" for the
    // note that the page names no definition), found or made as MessageToRule makes rules.
    CRule* Html5ErrorToRule(Html5ErrorKind kind);

    // Replays an event stream of the parser program through the handlers. A copy made with a
    // stand-in declaration replays with its shift and the page's own declaration; lineCount
    // bounds the line breaks the model takes from positions (the copy's lines: a stream can
    // claim any line). source: the parsed text (SGML mode), where ids and other name tokens
    // that the parser folded to upper case are read back as written.
    struct ReplayOptions {
        SgmlColumnShift shift;
        bool standIn = false;
        std::string doctypeName;
        SgmlPosition declarationEnd;
        SgmlParseMode mode = SgmlParseMode::Sgml;
        uint32_t lineCount = UINT32_MAX;
        std::string_view source;
    };
    SgmlReplayResult Replay(std::string_view stream, const ReplayOptions& options);

    // One parse of a decoded page: its request, how to replay its answer, and the copy it reads.
    struct MarkupParse {
        SgmlParseRequest request;
        ReplayOptions options;
        MarkupCopy copy;

        // The request for the page (xml: whether it is read as XML when it has a definition),
        // with the limits of the parser setup.
        void Build(std::string decoded, std::string_view contentType, bool xml, const std::string& schemas);
        // The text the parser reads.
        std::string_view Parsed() const;
        // Runs it with the loop's parser programs, or with the calling worker's own; once
        // stopped says true the parse (and its program) is ended, outcome Stopped.
        SgmlParseAnswer Run(bool onWorker, const std::function<bool()>& stopped);
    };

private:
    // Mirrors the completed answer of a prepared parse into a root of its own, as the page's
    // check would; null when that root cannot stand for the check's (name: the page's file).
    static std::unique_ptr<CValidator> MirrorAhead(MarkupParse& parse, const SgmlParseAnswer& answer,
                                                   const std::string& name);
    // The replay of a parse's answer and what its outcome leaves in the model (url: for the log).
    void ReplayAnswer(MarkupParse& parse, const SgmlParseAnswer& answer, const char* url);
    // The parser's callbacks.
    void StartDtd(const SgmlStartDtdEvent& event) override;
    void StartElement(const SgmlStartElementEvent& event) override;
    void EndElement(const SgmlEndElementEvent& event) override;
    void Data(const SgmlDataEvent& event) override;
    void Pi(const SgmlPiEvent& event) override;
    void Comment(const SgmlCommentEvent& event) override;
    void Message(const SgmlMessageEvent& event) override;
    void Html5Error(const SgmlHtml5ErrorEvent& event) override;

    // The issue of the rule find gives at the position, unless the rule is none, ignored or
    // filtered.
    void Raise(const RuleFinder& find, uint32_t line, uint32_t column);
    // A made rule modelled on "W3cHtmlError" (class, certainty, first category), entered into
    // the rule base; beyond kMaxNewMarkupRules per page, "W3cHtmlError" itself.
    CRule* MakeMarkupRule(std::string id, std::string_view description, const CRule* base);
    // The page was not parsed: the program could not be run. Its issue names the cause.
    void RaiseNotParsed(const std::string& cause);
    // The value of a name token as the page wrote it, when the start tag at the position holds
    // the attribute with that value in another case; the parser's value otherwise.
    std::string WrittenNameToken(const SgmlStartElementEvent& event, std::string_view attribute,
                                 std::string_view folded);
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
    // Where each line of the replay's source begins, made when first needed.
    std::vector<size_t> m_sourceLines;
};

// Enters the checker's factory for "html" in the checker registry.
void RegisterHtmlValidator();

// The markup parser program of this installation: quorvale-sgml in the install folder (the
// settings' installFolder), else beside this program's executable. Every program and tool that
// checks pages finds it here; the start-up check refuses to run without it.
std::string FindMarkupParserProgram();

// How the checker runs the parser program. Tests and developer tools name the program they
// built; tests lower the limits.
struct MarkupParserSetup {
    std::string program; // "" for FindMarkupParserProgram()
    uint32_t timeLimitMs = kSgmlDefaultTimeLimitMs;
    uint32_t streamCap = kSgmlDefaultStreamCap;
    bool keepDtd = true; // parse from kept document type definitions where the page allows
};
MarkupParserSetup GetMarkupParserSetup();
// Takes effect for the next parse; a changed program is started then.
void SetMarkupParserSetup(MarkupParserSetup setup);
