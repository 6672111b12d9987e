// The body of the markup stream fuzz target, shared with the test that replays its seeds in the
// normal build: any bytes go through the stream reader, and every event it delivers must keep
// the reader's promises (texts are UTF-8 of XML characters, message numbers name rules).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/sgml/SgmlStream.h"
#include "platform/sgml/SgmlUtf8.h"

namespace markup_fuzz {

inline void Require(bool condition)
{
    if (!condition)
        std::abort();
}

inline bool IsRuleNamePart(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

inline void RequirePrintable(std::string_view text)
{
    for (char c : text)
        Require(c >= 0x20 && c <= 0x7E);
}

class CheckingHandler : public SgmlEventHandler {
public:
    void StartElement(const SgmlStartElementEvent& e) override
    {
        for (const SgmlAttribute& a : e.attributes)
            Require(a.kind == SgmlAttributeKind::Cdata || a.kind == SgmlAttributeKind::Tokenized ||
                    a.kind == SgmlAttributeKind::Name);
        ++events;
    }
    void Message(const SgmlMessageEvent& e) override
    {
        Require(e.split != nullptr);
        const SgmlMessage& m = *e.split;
        for (char c : m.number)
            Require(IsRuleNamePart(c));
        Require(m.entity == (m.number == "ValEntity"));
        RequirePrintable(m.text);
        RequirePrintable(m.type);
        for (const SgmlMessagePlace& place : m.places)
            RequirePrintable(place.text);
        ++events;
    }
    void Html5Error(const SgmlHtml5ErrorEvent& e) override
    {
        Require(!Html5ErrorName(e.kind).empty());
        ++events;
    }
    size_t events = 0;
};

inline void FuzzMarkupStream(const uint8_t* data, size_t size)
{
    std::string_view input(reinterpret_cast<const char*>(data), size);
    CheckingHandler handler;
    SgmlReplayResult result = ReplaySgmlStream(input, handler);
    Require(!(result.complete && result.damaged));
    Require(result.records >= handler.events);
    // The same bytes with a column shift: the reader must not care.
    CheckingHandler shifted;
    ReplaySgmlStream(input, shifted, SgmlColumnShift{1, 2, 1});
    Require(shifted.events == handler.events);
}

} // namespace markup_fuzz
