// The body of the style-sheet engine's fuzz target, shared with the tests that replay its seeds
// and feed the engine hostile sheets: a handler that checks every callback against what the
// engine promises and keeps the first broken promise.
//
// Promises: StartDocument first and EndDocument last, once each; rule sets never nest and sit
// inside the open media blocks, every start paired with its end; every location has line and
// column of at least 1 and an offset within the text, where InputFrom and BytesLeft agree;
// property names arrive at strictly rising offsets, the parts of a selector list at rising
// offsets, every term at or after its property name; every text is valid UTF-8; at most one
// UnrecoverableError.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "checking/css/Handler.h"
#include "checking/css/Parser.h"
#include "foundation/Utf8.h"

namespace css_fuzz {

struct Counts {
    int64_t selectors = 0;
    int64_t properties = 0;
    int64_t terms = 0;
    int64_t media = 0;
    int64_t imports = 0;
    int64_t errors = 0;
    int64_t unrecoverable = 0;
};

class CheckingHandler : public css::Handler {
public:
    explicit CheckingHandler(const css::Parser& parser) : m_parser(parser) {}

    std::string fault; // the first broken promise; empty while all hold
    Counts counts;

    bool Finished() const { return m_ended; }

    void StartDocument() override
    {
        Require(!m_started && m_events == 0, "StartDocument is not first");
        m_started = true;
        Event();
    }
    void EndDocument() override
    {
        Event();
        Require(!m_selectorOpen && m_mediaDepth == 0, "EndDocument with a construct open");
        m_ended = true;
    }
    void ImportStyle(const css::MediaList& media, std::string_view uri, std::string_view defaultNs,
                     const css::Location& loc) override
    {
        Event();
        ++counts.imports;
        Require(!m_selectorOpen && m_mediaDepth == 0, "ImportStyle inside a block");
        Require(defaultNs.empty(), "default namespace given");
        Text(uri);
        for (const std::string& medium : media)
            Text(medium);
        At(loc);
    }
    void StartSelector(const css::SelectorList& selectors) override
    {
        Event();
        ++counts.selectors;
        Require(!m_selectorOpen, "rule sets nest");
        Require(!selectors.empty(), "empty selector list");
        m_selectorOpen = true;
        int64_t last = -1;
        for (const css::Selector& selector : selectors) {
            Require(!selector.chain.empty(), "empty selector");
            At(selector.loc);
            for (const css::SimpleSelector& simple : selector.chain) {
                At(simple.loc);
                Require(simple.loc.offset > last, "selector parts out of order");
                last = simple.loc.offset;
                Text(simple.type);
                for (const css::AdditionalSelector& extra : simple.additional) {
                    At(extra.loc);
                    Text(extra.name);
                }
            }
        }
    }
    void EndSelector(const css::SelectorList&) override
    {
        Event();
        Require(m_selectorOpen, "EndSelector without StartSelector");
        m_selectorOpen = false;
    }
    void Property(std::string_view name, const css::Location& nameLoc, const std::vector<css::Term>& terms,
                  bool) override
    {
        Event();
        ++counts.properties;
        At(nameLoc);
        Require(nameLoc.offset > m_lastProperty, "property offsets do not rise");
        m_lastProperty = nameLoc.offset;
        Text(name);
        Terms(terms, nameLoc.offset);
    }
    void StartMedia(const css::MediaList& media, const css::Location& loc) override
    {
        Event();
        ++counts.media;
        Require(!m_selectorOpen, "media inside a rule set");
        ++m_mediaDepth;
        At(loc);
        for (const std::string& medium : media)
            Text(medium);
    }
    void EndMedia(const css::MediaList&) override
    {
        Event();
        Require(!m_selectorOpen && m_mediaDepth > 0, "EndMedia out of order");
        --m_mediaDepth;
    }
    void Error() override
    {
        Event();
        ++counts.errors;
        At(m_parser.CurrentLocation());
    }
    void UnrecoverableError() override
    {
        Event();
        ++counts.unrecoverable;
        Require(counts.unrecoverable == 1, "a second UnrecoverableError");
        At(m_parser.CurrentLocation());
    }

private:
    void Require(bool condition, const char* what)
    {
        if (!condition && fault.empty())
            fault = what;
    }
    void Event()
    {
        Require(m_started && !m_ended, "a callback outside the document");
        ++m_events;
    }
    void At(const css::Location& loc)
    {
        Require(loc.line >= 1 && loc.column >= 1, "line or column below 1");
        auto size = static_cast<int64_t>(m_parser.Text().size());
        Require(loc.offset >= 0 && loc.offset <= size, "offset outside the text");
        std::string_view rest = m_parser.InputFrom(loc.offset);
        Require(static_cast<int64_t>(rest.size()) == m_parser.BytesLeft(loc.offset), "InputFrom and BytesLeft differ");
        Require(static_cast<int64_t>(rest.size()) == size - loc.offset, "InputFrom is not the rest of the text");
    }
    void Text(std::string_view text) { Require(IsValidUtf8(text), "text not valid UTF-8"); }
    void Terms(const std::vector<css::Term>& terms, int64_t notBefore)
    {
        for (const css::Term& term : terms) {
            ++counts.terms;
            At(term.loc);
            Require(term.loc.offset >= notBefore, "term before its property");
            Text(term.text);
            Text(term.number.numeral);
            Text(term.number.unit);
            Require(term.op == 0 || term.op == ',' || term.op == '/', "odd term operator");
            Require((term.type == css::TermType::RgbFunction) <= term.rgb.has_value(), "rgb() without a colour");
            Terms(term.args, term.loc.offset);
        }
    }

    const css::Parser& m_parser;
    bool m_started = false;
    bool m_ended = false;
    int64_t m_events = 0;
    bool m_selectorOpen = false;
    int m_mediaDepth = 0;
    int64_t m_lastProperty = -1;
};

// Parses the bytes with the checking handler; the broken promise, or "" when all held.
inline std::string CheckSheet(std::string_view bytes, Counts* counts = nullptr)
{
    auto parser = css::Parser::FromBuffer(bytes);
    CheckingHandler handler(*parser);
    parser->Parse(handler);
    if (handler.fault.empty() && !handler.Finished())
        handler.fault = "no EndDocument";
    if (counts != nullptr)
        *counts = handler.counts;
    return handler.fault;
}

inline int FuzzCss(const uint8_t* data, size_t size)
{
    if (!CheckSheet(std::string_view(reinterpret_cast<const char*>(data), size)).empty())
        std::abort();
    return 0;
}

} // namespace css_fuzz
