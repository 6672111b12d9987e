// The event stream of the markup parser program: how it writes one record per parser event,
// and how the checking side reads the records back as decoded events. Both parsers of the
// program write it: OpenSP (pages with a document type definition) one record per event, and
// the HTML5 tree builder the tree it built, element by element in document order, with its
// parse errors as Html5Error records (it writes no Message records).
//
// Format: a header ("QVSG" and the 32-bit version 1), then records of a 1-byte tag and a
// little-endian 32-bit payload length. Inside a payload, numbers are little-endian 32-bit
// values or single bytes, and texts a 32-bit length followed by UTF-8 bytes. Positions are
// (line, column) pairs counted from 1, as the parser counts characters. The last record of a
// parse that ran to its end is the end record; a stream without one is a failed parse.
//
// Texts hold only characters that XML allows: the writer turns the others (C0 controls but tab,
// LF and CR; surrogates; U+FFFE, U+FFFF; values above U+10FFFF) into U+FFFD.
//
// The reader trusts nothing: every length is checked against what is left, an unknown tag, a
// malformed payload or a text that is not such UTF-8 ends the replay there (the records before
// it stay delivered), and an incomplete last record is dropped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/sgml/Html5Errors.h"
#include "platform/sgml/SgmlMessage.h"

inline constexpr char kSgmlStreamMagic[4] = {'Q', 'V', 'S', 'G'};
inline constexpr uint32_t kSgmlStreamVersion = 1;
inline constexpr size_t kSgmlStreamHeaderSize = 8;
inline constexpr size_t kSgmlRecordHeaderSize = 5;

enum class SgmlTag : uint8_t {
    StartDtd = 1,
    StartElement = 2,
    EndElement = 3,
    Data = 4, // character data and SDATA alike
    Pi = 5,
    Comment = 6, // a comment declaration, its comments joined
    Message = 7,
    End = 8,
    Html5Error = 9, // a parse error of the HTML5 tree builder: its kind at a position
};

// The parser's message types, in its own order.
enum class SgmlMessageType : uint8_t { Info = 0, Warning = 1, Quantity = 2, IdRef = 3, Capacity = 4, OtherError = 5 };

// StartDtd flags: which identifiers follow the name, in this order.
inline constexpr uint8_t kSgmlHasPublicId = 1;
inline constexpr uint8_t kSgmlHasSystemId = 2;
inline constexpr uint8_t kSgmlHasGeneratedSystemId = 4;

// Attribute kinds: only attributes specified in the document are written. A tokenized value of
// a name token group (a keyword such as "rect") is folded to the parser's case; the other
// tokenized values (ids, references to them, names, numbers) are folded too, but their case as
// written matters: Name marks them, so that the reader can take them from the page.
enum class SgmlAttributeKind : uint8_t { Cdata = 1, Tokenized = 2, Name = 3 };

// Phases of one parse, in microseconds from the start of that parse in its process; a phase
// not reached holds kSgmlPhaseNotReached. A parse that went on from a kept document type
// definition started at its end: the earlier phases read 0.
inline constexpr uint32_t kSgmlPhaseNotReached = 0xFFFFFFFF;
struct SgmlPhaseTimes {
    uint32_t generatorMade = kSgmlPhaseNotReached;
    uint32_t startDtd = kSgmlPhaseNotReached;
    uint32_t endDtd = kSgmlPhaseNotReached;
    uint32_t endOfRun = kSgmlPhaseNotReached;
};

// Builds a stream: the program writes one record per event; tests build damaged streams with it.
class SgmlStreamWriter {
public:
    explicit SgmlStreamWriter(std::string& out) : m_out(out) {}

    void Header();
    // A record: Begin, then its fields, then End, which fills in the payload length.
    void Begin(SgmlTag tag);
    void End();
    void Byte(uint8_t value) { m_out.push_back(static_cast<char>(value)); }
    void Number(uint32_t value)
    {
        const char bytes[4] = {static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF),
                               static_cast<char>((value >> 16) & 0xFF), static_cast<char>((value >> 24) & 0xFF)};
        m_out.append(bytes, 4);
    }
    void Position(uint32_t line, uint32_t column)
    {
        Number(line);
        Number(column);
    }
    // UTF-8 text, written as it is (the reader rejects it unless it is valid).
    void Text(std::string_view utf8);
    // UTF-8 text whose characters XML does not allow, and bytes that are no strict UTF-8,
    // become U+FFFD.
    void XmlText(std::string_view utf8);
    // The parser's 32-bit characters as UTF-8; characters XML does not allow become U+FFFD.
    void Chars(const uint32_t* chars, size_t count);
    // Texts written in pieces: BeginText, then any number of Chars or Text pieces, then EndText.
    void BeginText();
    void AppendChars(const uint32_t* chars, size_t count);
    void EndText();

    void EndRecord(uint32_t errorCount, bool generatorMade, const SgmlPhaseTimes& times);

    std::string& Buffer() { return m_out; }

private:
    std::string& m_out;
    size_t m_record = 0;
    size_t m_text = 0;
};

// Decoded events. Texts point into the stream and stay valid while it does; all are UTF-8.
struct SgmlPosition {
    uint32_t line = 1;
    uint32_t column = 1;
    bool operator==(const SgmlPosition&) const = default;
};

// Reads the fields of one payload. A field that is cut short, or a text that is not strict
// UTF-8 of characters XML allows, fails the reader: from then on every field reads as 0 or empty and Ok() is false.
class SgmlFieldReader {
public:
    explicit SgmlFieldReader(std::string_view payload) : m_rest(payload) {}

    bool Ok() const { return m_ok; }
    bool AtEnd() const { return m_rest.empty(); }
    uint8_t Byte();
    uint32_t Number();
    SgmlPosition Position();
    std::string_view Text();
    // The next length bytes as they are.
    std::string_view Bytes(uint32_t length);

private:
    uint8_t Fail();

    std::string_view m_rest;
    bool m_ok = true;
};

struct SgmlStartDtdEvent {
    SgmlPosition position;
    std::string_view name;
    std::optional<std::string_view> publicId;
    std::optional<std::string_view> systemId;
    std::optional<std::string_view> generatedSystemId;
};

struct SgmlAttribute {
    std::string_view name;
    std::string_view value; // a CDATA value's chunks joined, or a tokenized value's tokens
    SgmlAttributeKind kind = SgmlAttributeKind::Cdata;
};

struct SgmlStartElementEvent {
    SgmlPosition position;
    // As the parser reports it: upper case in SGML mode; from the HTML5 tree builder, HTML
    // names in lower case and foreign (SVG, MathML) names in their own case.
    std::string_view name;
    std::span<const SgmlAttribute> attributes;
};

struct SgmlEndElementEvent {
    SgmlPosition position;
    std::string_view name;
};

// Character data; record ends arrive as data holding CR, entity references split the data.
struct SgmlDataEvent {
    SgmlPosition position;
    std::string_view text;
};

// A processing instruction's whole text, target included.
struct SgmlPiEvent {
    SgmlPosition position;
    std::string_view text;
};

struct SgmlCommentEvent {
    SgmlPosition position;
    std::string_view text;
};

// A parser message: the event's position and type, the whole text and its split form.
struct SgmlMessageEvent {
    SgmlPosition position;
    SgmlMessageType type = SgmlMessageType::OtherError;
    std::string_view text;
    const SgmlMessage* split = nullptr;
};

struct SgmlHtml5ErrorEvent {
    SgmlPosition position;
    Html5ErrorKind kind = Html5ErrorKind::NoDtd;
};

class SgmlEventHandler {
public:
    virtual ~SgmlEventHandler() = default;
    virtual void StartDtd(const SgmlStartDtdEvent&) {}
    virtual void StartElement(const SgmlStartElementEvent&) {}
    virtual void EndElement(const SgmlEndElementEvent&) {}
    virtual void Data(const SgmlDataEvent&) {}
    virtual void Pi(const SgmlPiEvent&) {}
    virtual void Comment(const SgmlCommentEvent&) {}
    virtual void Message(const SgmlMessageEvent&) {}
    virtual void Html5Error(const SgmlHtml5ErrorEvent&) {}
};

struct SgmlReplayResult {
    bool complete = false;    // the end record came last: the parse ran to its end
    bool damaged = false;     // a bad record ended the replay early
    std::string problem;      // what was wrong with a stream that is not complete, for the log
    bool generatorMade = false;
    uint32_t errorCount = 0;  // the parser's own count of errors
    SgmlPhaseTimes times;
    size_t records = 0;       // event records replayed
    size_t droppedMessages = 0; // messages of the parser's URL access, never delivered
};

// Columns moved left on one line: for a copy whose document type declaration was replaced by
// a longer one (a page without a DTD parsed with a stand-in), so that the positions after it
// are those of the page again.
struct SgmlColumnShift {
    uint32_t line = 0;       // 0: nothing moves
    uint32_t fromColumn = 0; // the first column of the copy's line that moves
    uint32_t by = 0;         // how far
};

// Replays the stream's events through the handler, in order. Messages of the parser's URL
// access are dropped (they only say that a fetch was refused).
SgmlReplayResult ReplaySgmlStream(std::string_view stream, SgmlEventHandler& handler, const SgmlColumnShift& shift = {});
