// Parsing small pages through the real parser program, and the events they give as lines of
// text that tests compare.
#pragma once

#include <string>
#include <vector>

#include "platform/sgml/SgmlParserClient.h"
#include "platform/sgml/SgmlStream.h"
#include "support/TempDir.h"

namespace sgml_test {

// One line per event: "start P 3:7 align=center id~x", "data 3:10 x", "message 3:29 5 68 (3,28) text",
// "error 3:5 duplicate-attribute"...
class EventDump : public SgmlEventHandler {
public:
    void StartDtd(const SgmlStartDtdEvent& e) override;
    void StartElement(const SgmlStartElementEvent& e) override;
    void EndElement(const SgmlEndElementEvent& e) override;
    void Data(const SgmlDataEvent& e) override;
    void Pi(const SgmlPiEvent& e) override;
    void Comment(const SgmlCommentEvent& e) override;
    void Message(const SgmlMessageEvent& e) override;
    void Html5Error(const SgmlHtml5ErrorEvent& e) override;

    std::vector<std::string> lines;
    std::vector<SgmlMessage> messages;
};

struct Parsed {
    SgmlParseAnswer answer;
    SgmlReplayResult replay;
    std::vector<std::string> lines;
    std::vector<SgmlMessage> messages;
    // The lines that begin with prefix.
    std::vector<std::string> Lines(const std::string& prefix) const;
    // The message numbers, in order.
    std::vector<std::string> Numbers() const;
};

std::string Catalogue(SgmlParseMode mode);

// The one client of the test program, and the one of its HTML5 parser.
SgmlParserClient& Client();
SgmlParserClient& Html5Client();

// A request for a copy of text in a fresh folder of dir.
SgmlParseRequest Request(const TempDir& dir, const std::string& text, SgmlParseMode mode);
Parsed RunParse(SgmlParserClient& client, const SgmlParseRequest& request);
Parsed ParseText(const std::string& text, SgmlParseMode mode = SgmlParseMode::Sgml, bool keepDtd = false);
// The page through the HTML5 parser.
Parsed ParseHtml5(const std::string& text);

} // namespace sgml_test
