// The callback trace of the style-sheet engine tests.
#include "CssTrace.h"

#include <gtest/gtest.h>

#include "checking/css/Parser.h"

namespace css_test {

// Prints line:column@offset; for example, Location{2, 6, 11} prints as "2:6@11".
std::string FormatLocation(const css::Location& loc)
{
    return std::to_string(loc.line) + ":" + std::to_string(loc.column) + "@" + std::to_string(loc.offset);
}

// Rebuilds a compact selector text. Selectors are joined by ','. Each simple selector is preceded
// by its combinator: a single blank for descendant, nothing for None. Then comes its type, which
// may be empty, then its extras. Attributes print by name only, so [href^="x"] becomes "[href]".
std::string FormatSelectors(const css::SelectorList& selectors)
{
    std::string out;
    for (const css::Selector& selector : selectors) {
        if (!out.empty())
            out += ',';
        for (const css::SimpleSelector& simple : selector.chain) {
            switch (simple.combinator) {
            case css::Combinator::None:
                break;
            case css::Combinator::Descendant:
                out += ' ';
                break;
            case css::Combinator::Child:
                out += '>';
                break;
            case css::Combinator::Adjacent:
                out += '+';
                break;
            case css::Combinator::Sibling:
                out += '~';
                break;
            }
            out += simple.type;
            for (const css::AdditionalSelector& extra : simple.additional) {
                switch (extra.kind) {
                case css::AdditionalKind::Class:
                    out += "." + extra.name;
                    break;
                case css::AdditionalKind::Id:
                    out += "#" + extra.name;
                    break;
                case css::AdditionalKind::Attribute:
                    out += "[" + extra.name + "]";
                    break;
                case css::AdditionalKind::Pseudo:
                    out += ":" + extra.name;
                    break;
                }
            }
        }
    }
    return out;
}

// Joins terms with a blank. A nonzero op character is printed before its term. A function prints
// its arguments recursively inside parentheses, so "f(4,5)" prints as "f(number:4 ,number:5)".
std::string FormatTerms(const std::vector<css::Term>& terms)
{
    std::string out;
    for (const css::Term& term : terms) {
        if (!out.empty())
            out += ' ';
        if (term.op != 0)
            out += term.op;
        switch (term.type) {
        case css::TermType::Number:
            out += "number:" + term.number.Print();
            break;
        case css::TermType::String:
            out += "string:" + term.text;
            break;
        case css::TermType::Ident:
            out += "ident:" + term.text;
            break;
        case css::TermType::Uri:
            out += "uri:" + term.text;
            break;
        case css::TermType::Hash:
            out += "hash:" + term.text;
            break;
        case css::TermType::RgbFunction:
            out += "rgb:" + term.rgb->Print();
            break;
        case css::TermType::Function:
            out += term.text + "(" + FormatTerms(term.args) + ")";
            break;
        case css::TermType::UnicodeRange:
            out += "range:" + term.text;
            break;
        }
    }
    return out;
}

namespace {

// Joins media with '|'. An empty list prints as nothing, which is why "@media {" traces as "media
// " with two blanks before the location.
std::string FormatMedia(const css::MediaList& media)
{
    std::string out;
    for (const std::string& medium : media)
        out += (out.empty() ? "" : "|") + medium;
    return out;
}

} // namespace

void TraceHandler::StartDocument()
{
    lines.push_back("start-document");
}

void TraceHandler::EndDocument()
{
    lines.push_back("end-document");
}

// Every sheet in these tests expects an empty default namespace. The uri and the media list are
// printed even when empty, so an import without media shows two blanks.
void TraceHandler::ImportStyle(const css::MediaList& media, std::string_view uri, std::string_view defaultNs,
                               const css::Location& loc)
{
    EXPECT_TRUE(defaultNs.empty());
    lines.push_back("import " + std::string(uri) + " " + FormatMedia(media) + " " + FormatLocation(loc));
}

// Uses the first selector's location for the whole list, which relies on the list being non-empty.
void TraceHandler::StartSelector(const css::SelectorList& selectors)
{
    lines.push_back("selector " + FormatSelectors(selectors) + " " + FormatLocation(selectors.front().loc));
}

void TraceHandler::EndSelector(const css::SelectorList&)
{
    lines.push_back("end-selector");
}

void TraceHandler::Property(std::string_view name, const css::Location& nameLoc, const std::vector<css::Term>& terms,
                            bool important)
{
    lines.push_back("property " + std::string(name) + " " + FormatLocation(nameLoc) + " " + FormatTerms(terms) +
                    (important ? " !important" : ""));
}

void TraceHandler::StartMedia(const css::MediaList& media, const css::Location& loc)
{
    lines.push_back("media " + FormatMedia(media) + " " + FormatLocation(loc));
}

void TraceHandler::EndMedia(const css::MediaList&)
{
    lines.push_back("end-media");
}

// Error callbacks carry no location. The line uses the parser's current location at the time of
// the call, which the parser tests show to be the offending token or the end of input.
void TraceHandler::Error()
{
    lines.push_back("error " + FormatLocation(m_context.CurrentLocation()));
}

void TraceHandler::UnrecoverableError()
{
    lines.push_back("unrecoverable " + FormatLocation(m_context.CurrentLocation()));
}

void TraceHandler::TermLimit()
{
    lines.push_back("term-limit " + FormatLocation(m_context.CurrentLocation()));
}

// Sets the term limit before parsing, where 0 means no bound. Joins the lines with '\n', without a
// trailing one.
std::string Trace(std::string_view sheet, size_t maxTerms)
{
    auto parser = css::Parser::FromBuffer(sheet);
    parser->SetMaxTerms(maxTerms);
    TraceHandler handler(*parser);
    parser->Parse(handler);
    std::string out;
    for (const std::string& line : handler.lines)
        out += (out.empty() ? "" : "\n") + line;
    return out;
}

// Strips the fixed frame. For "start-document\nX\nend-document" the length is 15 + 1 + 1 + 12 =
// 29, and 29 − 15 − 12 − 1 = 1 leaves "X"; the extra 1 is the '\n' before end-document. A trace
// that is only the frame returns empty. One that is not framed fails the expectations and is
// returned whole.
std::string Body(std::string_view sheet, size_t maxTerms)
{
    std::string trace = Trace(sheet, maxTerms);
    const std::string_view head = "start-document\n";
    const std::string_view tail = "end-document";
    if (trace == "start-document\nend-document")
        return "";
    EXPECT_TRUE(trace.starts_with(head)) << trace;
    EXPECT_TRUE(trace.ends_with("\n" + std::string(tail))) << trace;
    if (!trace.starts_with(head) || !trace.ends_with(tail))
        return trace;
    return trace.substr(head.size(), trace.size() - head.size() - tail.size() - 1);
}

} // namespace css_test
