// Test support for the parser program.
#include "SgmlTestSupport.h"

#include <atomic>
#include <filesystem>

namespace sgml_test {

namespace {

// Gives "line:column", the form used in every dump line.
std::string At(SgmlPosition p)
{
    return std::to_string(p.line) + ":" + std::to_string(p.column);
}

} // namespace

void EventDump::StartDtd(const SgmlStartDtdEvent& e)
{
    // Each optional identifier is added only when present, in the order public, system, generated,
    // each after its own label.
    lines.push_back("doctype " + At(e.position) + " " + std::string(e.name) +
        (e.publicId ? " public=" + std::string(*e.publicId) : "") + (e.systemId ? " system=" + std::string(*e.systemId) : "") +
        (e.generatedSystemId ? " generated=" + std::string(*e.generatedSystemId) : ""));
}

void EventDump::StartElement(const SgmlStartElementEvent& e)
{
    std::string line = "start " + std::string(e.name) + " " + At(e.position);
    // Only Cdata values get "="; every other kind gets "~", so tests can tell the kinds apart in
    // the line.
    for (const SgmlAttribute& a : e.attributes)
        line += " " + std::string(a.name) + (a.kind == SgmlAttributeKind::Cdata ? "=" : "~") + std::string(a.value);
    lines.push_back(line);
}

void EventDump::EndElement(const SgmlEndElementEvent& e)
{
    lines.push_back("end " + std::string(e.name) + " " + At(e.position));
}

void EventDump::Data(const SgmlDataEvent& e)
{
    lines.push_back("data " + At(e.position) + " " + std::string(e.text));
}

void EventDump::Pi(const SgmlPiEvent& e)
{
    lines.push_back("pi " + At(e.position) + " " + std::string(e.text));
}

void EventDump::Comment(const SgmlCommentEvent& e)
{
    lines.push_back("comment " + At(e.position) + " " + std::string(e.text));
}

void EventDump::Message(const SgmlMessageEvent& e)
{
    // The split form gives the number, type, first place and text. Any further places are added to
    // the same line, each after " | ".
    const SgmlMessage& m = *e.split;
    lines.push_back("message " + At(e.position) + " " + std::to_string(static_cast<int>(e.type)) + " " + m.number + " " +
        m.type + " (" + std::to_string(m.line) + "," + std::to_string(m.column) + ") " + m.text);
    for (const SgmlMessagePlace& place : m.places)
        lines.back() += " | (" + std::to_string(place.line) + "," + std::to_string(place.column) + ") " + place.text;
    // The split message is also kept whole for tests that check its fields, such as a place's
    // column.
    messages.push_back(m);
}

void EventDump::Html5Error(const SgmlHtml5ErrorEvent& e)
{
    lines.push_back("error " + At(e.position) + " " + std::string(Html5ErrorName(e.kind)));
}

std::vector<std::string> Parsed::Lines(const std::string& prefix) const
{
    std::vector<std::string> found;
    for (const std::string& line : lines) {
        // A compare of the first prefix.size() characters is a starts-with test; an empty prefix
        // matches every line.
        if (line.compare(0, prefix.size(), prefix) == 0)
            found.push_back(line);
    }
    return found;
}

std::vector<std::string> Parsed::Numbers() const
{
    std::vector<std::string> numbers;
    for (const SgmlMessage& m : messages)
        numbers.push_back(m.number);
    return numbers;
}

std::string Catalogue(SgmlParseMode mode)
{
    // Xml mode gets xml.soc; every other mode, Html5 included, gets sgml.soc.
    return std::string(QV_SGML_CATALOGUES) + (mode == SgmlParseMode::Xml ? "/xml.soc" : "/sgml.soc");
}

SgmlParserClient& Client()
{
    // A function-local static, created on the first call and then shared by every test in the
    // process.
    static SgmlParserClient client(QV_SGML_PROGRAM);
    return client;
}

SgmlParserClient& Html5Client()
{
    // Kept apart from Client() because it is built with an answer margin and the Html5 server
    // kind.
    static SgmlParserClient client(QV_SGML_PROGRAM, kSgmlAnswerMargin, SgmlServerKind::Html5);
    return client;
}

SgmlParseRequest Request(const TempDir& dir, const std::string& text, SgmlParseMode mode)
{
    // The atomic counter gives each request its own folder (copy1, copy2, ...) so that copies
    // written into one TempDir never overwrite each other.
    static std::atomic<int> counter{0};
    std::string folder = "copy" + std::to_string(++counter);
    SgmlParseRequest request;
    request.mode = mode;
    request.catalogue = Catalogue(mode);
    // The path Write returns becomes the copy, and the wire decoder accepts only an absolute copy
    // path.
    request.copy = dir.Write(folder + "/page.html", text);
    request.keepDtd = false;
    return request;
}

Parsed RunParse(SgmlParserClient& client, const SgmlParseRequest& request)
{
    Parsed parsed;
    parsed.answer = client.Parse(request);
    EventDump dump;
    parsed.replay = ReplaySgmlStream(parsed.answer.stream, dump);
    // The copy's folder differs from parse to parse.
    std::string folder = request.copy.substr(0, request.copy.rfind('/') + 1);
    for (std::string& line : dump.lines) {
        if (folder.empty())
            break;
        // Every occurrence in a line becomes "<copy>/", so the expected lines do not depend on the
        // folder name of a given run.
        for (size_t at = line.find(folder); at != std::string::npos; at = line.find(folder, at))
            line.replace(at, folder.size(), "<copy>/");
    }
    parsed.lines = std::move(dump.lines);
    parsed.messages = std::move(dump.messages);
    return parsed;
}

Parsed ParseText(const std::string& text, SgmlParseMode mode, bool keepDtd)
{
    // The folder exists only for this call, which returns after the answer has been replayed.
    TempDir dir;
    SgmlParseRequest request = Request(dir, text, mode);
    request.keepDtd = keepDtd;
    return RunParse(Client(), request);
}

} // namespace sgml_test

namespace sgml_test {

Parsed ParseHtml5(const std::string& text)
{
    // No copy or catalogue is set, since the decoder refuses an HTML5 request with a copy; the
    // page travels in text.
    SgmlParseRequest request;
    request.mode = SgmlParseMode::Html5;
    request.text = text;
    return RunParse(Html5Client(), request);
}

} // namespace sgml_test
