// Writing and replaying the parser's event stream.
#include "platform/sgml/SgmlStream.h"

#include "platform/sgml/SgmlUtf8.h"

#include <cstring>
#include <vector>

namespace {

// Writes the value little-endian into four bytes that already exist at the offset: 0x01020304
// becomes 04 03 02 01. Used to patch length placeholders.
void PutNumber(std::string& out, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Decodes one record and hands it to the handler; false when its payload is malformed.
class RecordDecoder {
public:
    // One decoder serves the whole replay: it counts delivered records in the result, stores the
    // end record's figures there, and reuses m_attributes from one start tag to the next.
    RecordDecoder(SgmlEventHandler& handler, SgmlReplayResult& result, const SgmlColumnShift& shift)
        : m_handler(handler), m_result(result), m_shift(shift)
    {
    }

    // Each case reads its fields in the order the writer wrote them; a payload that is too short,
    // or that has bytes left over, is rejected in Deliver.
    bool Decode(SgmlTag tag, std::string_view payload)
    {
        SgmlFieldReader in(payload);
        switch (tag) {
        case SgmlTag::StartDtd:
            return StartDtd(in);
        case SgmlTag::StartElement:
            return StartElement(in);
        case SgmlTag::EndElement: {
            // A braced initializer list evaluates left to right, so the position is read before
            // the text, as both come from the same reader.
            SgmlEndElementEvent event{Position(in), in.Text()};
            return Deliver(in, [&] { m_handler.EndElement(event); });
        }
        case SgmlTag::Data: {
            SgmlDataEvent event{Position(in), in.Text()};
            return Deliver(in, [&] { m_handler.Data(event); });
        }
        case SgmlTag::Pi: {
            SgmlPiEvent event{Position(in), in.Text()};
            return Deliver(in, [&] { m_handler.Pi(event); });
        }
        case SgmlTag::Comment: {
            SgmlCommentEvent event{Position(in), in.Text()};
            return Deliver(in, [&] { m_handler.Comment(event); });
        }
        case SgmlTag::Message:
            return Message(in);
        case SgmlTag::End:
            return End(in);
        case SgmlTag::Html5Error:
            return Html5Error(in);
        }
        return false;
    }

private:
    void Shift(uint32_t line, uint32_t& column) const
    {
        if (line == m_shift.line && column >= m_shift.fromColumn && column > m_shift.by)
            column -= m_shift.by;
    }
    SgmlPosition Position(SgmlFieldReader& in) const
    {
        SgmlPosition position = in.Position();
        Shift(position.line, position.column);
        return position;
    }

    // The handler runs only when every field was read and nothing is left over; only these
    // delivered events count in records, not the end record or dropped messages.
    template <class Call> bool Deliver(const SgmlFieldReader& in, Call call)
    {
        if (!in.Ok() || !in.AtEnd())
            return false;
        call();
        ++m_result.records;
        return true;
    }

    // Unknown flag bits reject the record; the flagged identifiers follow in the fixed order
    // public, system, generated.
    bool StartDtd(SgmlFieldReader& in)
    {
        SgmlStartDtdEvent event;
        event.position = Position(in);
        event.name = in.Text();
        uint8_t flags = in.Byte();
        if (flags & ~(kSgmlHasPublicId | kSgmlHasSystemId | kSgmlHasGeneratedSystemId))
            return false;
        if (flags & kSgmlHasPublicId)
            event.publicId = in.Text();
        if (flags & kSgmlHasSystemId)
            event.systemId = in.Text();
        if (flags & kSgmlHasGeneratedSystemId)
            event.generatedSystemId = in.Text();
        return Deliver(in, [&] { m_handler.StartDtd(event); });
    }

    bool StartElement(SgmlFieldReader& in)
    {
        SgmlStartElementEvent event;
        event.position = Position(in);
        event.name = in.Text();
        uint32_t count = in.Number();
        m_attributes.clear();
        // Each attribute takes at least nine bytes, so a count beyond that is a lie.
        for (uint32_t i = 0; i < count && in.Ok(); ++i) {
            SgmlAttribute attribute;
            attribute.name = in.Text();
            uint8_t kind = in.Byte();
            attribute.value = in.Text();
            // Only kinds from Cdata to Name inclusive are accepted.
            if (kind < static_cast<uint8_t>(SgmlAttributeKind::Cdata) ||
                kind > static_cast<uint8_t>(SgmlAttributeKind::Name))
                return false;
            attribute.kind = static_cast<SgmlAttributeKind>(kind);
            m_attributes.push_back(attribute);
        }
        event.attributes = m_attributes;
        return Deliver(in, [&] { m_handler.StartElement(event); });
    }

    bool Message(SgmlFieldReader& in)
    {
        // Split at the copy's positions, then moved as a whole.
        SgmlMessageEvent event;
        event.position = in.Position();
        uint8_t type = in.Byte();
        event.text = in.Text();
        // The type byte is checked only after every field has been read, so a short payload and a
        // bad type both reject the record.
        if (!in.Ok() || !in.AtEnd() || type > static_cast<uint8_t>(SgmlMessageType::OtherError))
            return false;
        event.type = static_cast<SgmlMessageType>(type);
        SgmlMessage split = SplitSgmlMessage(event.text, event.position.line, event.position.column);
        Shift(event.position.line, event.position.column);
        Shift(split.line, split.column);
        for (SgmlMessagePlace& place : split.places)
            Shift(place.line, place.column);
        // URL access messages are counted and skipped: the replay goes on, and they are neither
        // delivered nor counted as records.
        if (IsUrlAccessMessage(split, event.text)) {
            ++m_result.droppedMessages;
            return true;
        }
        // The event points at the local split, which lives only for the handler call.
        event.split = &split;
        return Deliver(in, [&] { m_handler.Message(event); });
    }

    bool Html5Error(SgmlFieldReader& in)
    {
        SgmlHtml5ErrorEvent event;
        event.position = Position(in);
        uint8_t kind = in.Byte();
        // A kind at or beyond Count rejects the record.
        if (kind >= static_cast<uint8_t>(Html5ErrorKind::Count))
            return false;
        event.kind = static_cast<Html5ErrorKind>(kind);
        return Deliver(in, [&] { m_handler.Html5Error(event); });
    }

    // Reads the fields in the order EndRecord writes them; the flag byte must be 0 or 1, and the
    // handler is not called.
    bool End(SgmlFieldReader& in)
    {
        m_result.errorCount = in.Number();
        uint8_t made = in.Byte();
        m_result.times.generatorMade = in.Number();
        m_result.times.startDtd = in.Number();
        m_result.times.endDtd = in.Number();
        m_result.times.endOfRun = in.Number();
        if (!in.Ok() || !in.AtEnd() || made > 1)
            return false;
        m_result.generatorMade = made == 1;
        return true;
    }

    SgmlEventHandler& m_handler;
    SgmlReplayResult& m_result;
    SgmlColumnShift m_shift;
    std::vector<SgmlAttribute> m_attributes;
};

} // namespace

uint8_t SgmlFieldReader::Byte()
{
    // Every read returns 0 once the reader has failed, since Fail empties what is left.
    if (m_rest.empty())
        return Fail();
    auto value = static_cast<uint8_t>(m_rest.front());
    m_rest.remove_prefix(1);
    return value;
}

uint32_t SgmlFieldReader::Number()
{
    if (m_rest.size() < 4)
        return Fail();
    uint32_t value = 0;
    // Four bytes little-endian: 10 00 00 00 gives 16.
    for (int i = 0; i < 4; ++i)
        value |= static_cast<uint32_t>(static_cast<unsigned char>(m_rest[i])) << (8 * i);
    m_rest.remove_prefix(4);
    return value;
}

SgmlPosition SgmlFieldReader::Position()
{
    SgmlPosition position;
    position.line = Number();
    position.column = Number();
    return position;
}

std::string_view SgmlFieldReader::Bytes(uint32_t length)
{
    // Once the reader has failed it stays failed; the view points into the payload itself, so it
    // lives only as long as the stream's bytes.
    if (!m_ok || length > m_rest.size()) {
        Fail();
        return {};
    }
    std::string_view bytes = m_rest.substr(0, length);
    m_rest.remove_prefix(length);
    return bytes;
}

std::string_view SgmlFieldReader::Text()
{
    // A failed length read yields 0 and leaves the reader failed, so Bytes fails too; text that
    // IsXmlText rejects fails the whole record.
    std::string_view text = Bytes(Number());
    if (!sgml_utf8::IsXmlText(text)) {
        Fail();
        return {};
    }
    return text;
}

uint8_t SgmlFieldReader::Fail()
{
    // Emptying what is left makes every later read fail as well; the 0 returned serves as the
    // value for callers that return what Fail returns.
    m_ok = false;
    m_rest = {};
    return 0;
}

void SgmlStreamWriter::Header()
{
    // The magic and then the version, the header that ReplaySgmlStream checks before any record.
    m_out.append(kSgmlStreamMagic, sizeof kSgmlStreamMagic);
    Number(kSgmlStreamVersion);
}

void SgmlStreamWriter::Begin(SgmlTag tag)
{
    // The record header is the tag byte and a zero length placeholder that End patches; m_record
    // holds a single start, so records cannot nest.
    m_record = m_out.size();
    Byte(static_cast<uint8_t>(tag));
    Number(0);
}

void SgmlStreamWriter::End()
{
    // The length covers only the bytes written after the record header.
    PutNumber(m_out, m_record + 1, static_cast<uint32_t>(m_out.size() - m_record - kSgmlRecordHeaderSize));
}

void SgmlStreamWriter::Text(std::string_view utf8)
{
    // The bytes are written unchecked, but a reader's Text rejects any that IsXmlText refuses,
    // which makes the whole record malformed on replay.
    Number(static_cast<uint32_t>(utf8.size()));
    m_out.append(utf8);
}

void SgmlStreamWriter::XmlText(std::string_view utf8)
{
    BeginText();
    for (size_t at = 0; at < utf8.size();) {
        // Printable ASCII goes as it is, a run at a time.
        size_t run = at;
        // Bytes 0x20 to 0x7F are copied in runs; control characters and non-ASCII go through the
        // decoder one character at a time.
        while (run < utf8.size() && static_cast<unsigned char>(utf8[run]) >= 0x20 &&
               static_cast<unsigned char>(utf8[run]) < 0x80)
            ++run;
        if (run > at) {
            m_out.append(utf8.data() + at, run - at);
            at = run;
            continue;
        }
        uint32_t c = 0;
        size_t length = sgml_utf8::Decode(utf8, at, c);
        // A byte that does not start a valid sequence becomes U+FFFD and is passed one byte at a
        // time: "a\xFFb" gives a, U+FFFD, b.
        sgml_utf8::AppendXmlChar(m_out, length == 0 ? 0xFFFD : c);
        at += length == 0 ? 1 : length;
    }
    EndText();
}

void SgmlStreamWriter::Chars(const uint32_t* chars, size_t count)
{
    BeginText();
    AppendChars(chars, count);
    EndText();
}

void SgmlStreamWriter::BeginText()
{
    // A zero length placeholder that EndText patches; between the two, AppendChars may build one
    // text from several pieces, and m_text holds a single start, so texts cannot nest.
    m_text = m_out.size();
    Number(0);
}

void SgmlStreamWriter::AppendChars(const uint32_t* chars, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        if (chars[i] < 0x80 && chars[i] >= 0x20)
            m_out += static_cast<char>(chars[i]);
        else
            sgml_utf8::AppendXmlChar(m_out, chars[i]);
    }
}

void SgmlStreamWriter::EndText()
{
    // The length is the bytes appended after the four-byte placeholder.
    PutNumber(m_out, m_text, static_cast<uint32_t>(m_out.size() - m_text - 4));
}

void SgmlStreamWriter::EndRecord(uint32_t errorCount, bool generatorMade, const SgmlPhaseTimes& times)
{
    // Writes its fields in the order RecordDecoder::End reads them.
    Begin(SgmlTag::End);
    Number(errorCount);
    Byte(generatorMade ? 1 : 0);
    Number(times.generatorMade);
    Number(times.startDtd);
    Number(times.endDtd);
    Number(times.endOfRun);
    End();
}

SgmlReplayResult ReplaySgmlStream(std::string_view stream, SgmlEventHandler& handler, const SgmlColumnShift& shift)
{
    SgmlReplayResult result;
    if (stream.size() < kSgmlStreamHeaderSize || std::memcmp(stream.data(), kSgmlStreamMagic, 4) != 0) {
        result.damaged = true;
        result.problem = "no stream header";
        return result;
    }
    SgmlFieldReader header(stream.substr(4, 4));
    // The version is read at offset 4, just after the four magic bytes compared above.
    if (header.Number() != kSgmlStreamVersion) {
        result.damaged = true;
        result.problem = "unknown stream version";
        return result;
    }
    stream.remove_prefix(kSgmlStreamHeaderSize);
    RecordDecoder decoder(handler, result, shift);
    bool ended = false;
    while (!stream.empty()) {
        if (ended) {
            result.damaged = true;
            result.problem = "data after the end record";
            return result;
        }
        // A tail too short for a record header ends the replay undamaged but incomplete.
        if (stream.size() < kSgmlRecordHeaderSize)
            break;
        auto tag = static_cast<uint8_t>(stream[0]);
        SgmlFieldReader lengthField(stream.substr(1, 4));
        uint32_t length = lengthField.Number();
        // The tag is checked before the length, so an unknown tag is reported even in a truncated
        // record.
        if (tag < static_cast<uint8_t>(SgmlTag::StartDtd) || tag > static_cast<uint8_t>(SgmlTag::Html5Error)) {
            result.damaged = true;
            result.problem = "unknown record tag " + std::to_string(tag);
            return result;
        }
        // A record longer than what remains ends the replay undamaged but incomplete; the
        // subtraction cannot wrap, since at least a header remains.
        if (length > stream.size() - kSgmlRecordHeaderSize)
            break; // the incomplete last record
        if (!decoder.Decode(static_cast<SgmlTag>(tag), stream.substr(kSgmlRecordHeaderSize, length))) {
            result.damaged = true;
            result.problem = "malformed record (tag " + std::to_string(tag) + ")";
            return result;
        }
        ended = tag == static_cast<uint8_t>(SgmlTag::End);
        stream.remove_prefix(kSgmlRecordHeaderSize + length);
    }
    // Complete only when the last record read was the end record; damage always returns earlier
    // with its own problem.
    result.complete = ended;
    if (!ended)
        result.problem = "the stream ends before its end record";
    return result;
}
