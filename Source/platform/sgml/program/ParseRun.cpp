// The kit's options, the parse and the records of its events.
#include "ParseRun.h"

#include "Descriptors.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <unistd.h>

namespace sgml_program {

namespace {

// Written flushes once the buffer reaches this size; the constructor reserves twice as much.
constexpr size_t kFlushSize = 64 * 1024;

uint32_t Clamp(unsigned long value)
{
    return value > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(value);
}

} // namespace

// "/a/b.cat" gives "/a", "/b.cat" gives "/", "b.cat" gives ".".
std::string FolderOf(const std::string& path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

StreamApplication::StreamApplication(int out) : m_out(out), m_start(std::chrono::steady_clock::now())
{
    m_buffer.reserve(kFlushSize * 2);
    // The header goes into the buffer first, so a keeper holds it with the prolog's records.
    m_writer.Header();
}

uint32_t StreamApplication::Elapsed() const
{
    auto micros = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - m_start);
    // Capped one below kSgmlPhaseNotReached, so a reached phase never reads as not reached.
    return static_cast<uint32_t>(std::min<int64_t>(micros.count(), kSgmlPhaseNotReached - 1));
}

void StreamApplication::ContinueInto(int out)
{
    m_out = out;
    m_start = std::chrono::steady_clock::now();
    // A child's times count from its own start; the DTD phases happened in the keeper and read 0.
    m_times.generatorMade = m_times.startDtd = m_times.endDtd = 0;
}

SgmlPosition StreamApplication::Where(SGMLApplication::Position position) const
{
    unsigned long line = 1;
    unsigned long column = 1;
    // Without an open entity the position is 1:1.
    if (m_entity) {
        Location location(m_entity, position);
        line = location.lineNumber;
        column = location.columnNumber;
    }
    // The parser's unknown position; column 0 is where it puts the record start before a line.
    if (line == static_cast<unsigned long>(-1) || column == static_cast<unsigned long>(-1) || line == 0)
        line = column = 1;
    // Column 0 is raised to 1, so columns always start at 1.
    return {Clamp(line), std::max<uint32_t>(Clamp(column), 1)};
}

void StreamApplication::Position(SGMLApplication::Position position)
{
    SgmlPosition where = Where(position);
    m_writer.Position(where.line, where.column);
}

void StreamApplication::Written()
{
    m_writer.End();
    // Flushes only when a descriptor is set, so a keeper's records accumulate for HeldBytes.
    if (m_out >= 0 && m_buffer.size() >= kFlushSize)
        Flush();
}

void StreamApplication::Flush()
{
    // A failed write means the server stopped reading: it has given up on this parse.
    if (!WriteExact(m_out, m_buffer.data(), m_buffer.size()))
        ::_exit(3);
    m_buffer.clear();
}

void StreamApplication::FinishAndExit(unsigned errorCount, bool generatorMade)
{
    // In a keeper onFinish sends the refusal and exits here, so no end record is written.
    if (onFinish)
        onFinish();
    m_times.endOfRun = Elapsed();
    m_writer.EndRecord(errorCount, generatorMade, m_times);
    if (m_out >= 0)
        Flush();
    ::_exit(0);
}

void StreamApplication::openEntityChange(const OpenEntityPtr& entity)
{
    m_entity = entity;
}

void StreamApplication::startDtd(const StartDtdEvent& event)
{
    m_times.startDtd = Elapsed();
    m_sawStartDtd = true;
    m_writer.Begin(SgmlTag::StartDtd);
    Position(event.pos);
    Chars(event.name);
    // The identifiers hold garbage unless their flags say otherwise.
    const ExternalId& id = event.externalId;
    bool external = event.haveExternalId;
    uint8_t flags = 0;
    if (external && id.havePublicId)
        flags |= kSgmlHasPublicId;
    if (external && id.haveSystemId)
        flags |= kSgmlHasSystemId;
    if (external && id.haveGeneratedSystemId)
        flags |= kSgmlHasGeneratedSystemId;
    m_writer.Byte(flags);
    if (flags & kSgmlHasPublicId)
        Chars(id.publicId);
    if (flags & kSgmlHasSystemId)
        Chars(id.systemId);
    if (flags & kSgmlHasGeneratedSystemId) {
        // Skips the 4 bytes ahead of the text, so m_generatedSystemId holds the identifier as
        // written into the stream, compared with the catalogue prefix in InsideCatalogueFolder.
        size_t at = m_buffer.size() + 4;
        Chars(id.generatedSystemId);
        m_generatedSystemId.assign(m_buffer, at, m_buffer.size() - at);
    }
    Written();
}

void StreamApplication::endDtd(const EndDtdEvent& event)
{
    m_times.endDtd = Elapsed();
    // Recorded before onEndDtd, which reads it; in a keeper the hook does not return except in
    // children.
    m_endDtd = Where(event.pos);
    if (onEndDtd)
        onEndDtd(*this);
}

void StreamApplication::startElement(const StartElementEvent& event)
{
    m_writer.Begin(SgmlTag::StartElement);
    Position(event.pos);
    Chars(event.gi);
    // The count is written as 0 and patched after the loop, little-endian at this offset, once the
    // kept attributes are counted.
    size_t countAt = m_buffer.size();
    m_writer.Number(0);
    uint32_t count = 0;
    for (size_t i = 0; i < event.nAttributes; ++i) {
        const Attribute& attribute = event.attributes[i];
        // Only what the document itself specified; implied and defaulted values are the DTD's.
        // The parser sets `defaulted` for character-data and tokenized values alone (an implied
        // or invalid one leaves it unset), so the type is tested first.
        if (attribute.type != Attribute::cdata && attribute.type != Attribute::tokenized)
            continue;
        if (attribute.defaulted != Attribute::specified)
            continue;
        if (attribute.type == Attribute::cdata) {
            Chars(attribute.name);
            m_writer.Byte(static_cast<uint8_t>(SgmlAttributeKind::Cdata));
            m_writer.BeginText();
            // The character-data chunks are joined into one text value.
            for (size_t c = 0; c < attribute.nCdataChunks; ++c) {
                const CharString& chunk = attribute.cdataChunks[c].data;
                m_writer.AppendChars(reinterpret_cast<const uint32_t*>(chunk.ptr), chunk.len);
            }
            m_writer.EndText();
        } else {
            Chars(attribute.name);
            // A value from a name group is Tokenized; any other tokenized value is Name.
            m_writer.Byte(static_cast<uint8_t>(attribute.isGroup ? SgmlAttributeKind::Tokenized : SgmlAttributeKind::Name));
            Chars(attribute.tokens);
        }
        ++count;
    }
    for (int b = 0; b < 4; ++b)
        m_buffer[countAt + b] = static_cast<char>((count >> (8 * b)) & 0xFF);
    Written();
}

void StreamApplication::endElement(const EndElementEvent& event)
{
    m_writer.Begin(SgmlTag::EndElement);
    Position(event.pos);
    Chars(event.gi);
    Written();
}

void StreamApplication::data(const DataEvent& event)
{
    m_writer.Begin(SgmlTag::Data);
    Position(event.pos);
    Chars(event.data);
    Written();
}

void StreamApplication::sdata(const SdataEvent& event)
{
    m_writer.Begin(SgmlTag::Data);
    Position(event.pos);
    Chars(event.text);
    Written();
}

void StreamApplication::pi(const PiEvent& event)
{
    m_writer.Begin(SgmlTag::Pi);
    Position(event.pos);
    Chars(event.data);
    Written();
}

void StreamApplication::commentDecl(const CommentDeclEvent& event)
{
    m_writer.Begin(SgmlTag::Comment);
    Position(event.pos);
    m_writer.BeginText();
    for (size_t i = 0; i < event.nComments; ++i)
        m_writer.AppendChars(reinterpret_cast<const uint32_t*>(event.comments[i].ptr), event.comments[i].len);
    m_writer.EndText();
    Written();
}

void StreamApplication::error(const ErrorEvent& event)
{
    // Any message counted here makes ParkOrRefuse refuse the prolog.
    ++m_messages;
    m_writer.Begin(SgmlTag::Message);
    Position(event.pos);
    m_writer.Byte(static_cast<uint8_t>(event.type));
    Chars(event.message);
    Written();
}

void ParseAndExit(const ParseSetup& setup, StreamApplication& application)
{
    ParserEventGeneratorKit kit;
    kit.setOption(ParserEventGeneratorKit::showErrorNumbers);
    kit.setOption(ParserEventGeneratorKit::outputCommentDecls);
    kit.setOption(ParserEventGeneratorKit::restrictFileReading);
    kit.setOption(ParserEventGeneratorKit::addCatalog, setup.catalogue.c_str());
    for (const std::string& folder : setup.searchFolders)
        kit.setOption(ParserEventGeneratorKit::addSearchDir, folder.c_str());
    // Xml mode enables the parser's "xml" warning before the request's own.
    if (setup.mode == SgmlParseMode::Xml)
        kit.setOption(ParserEventGeneratorKit::enableWarning, "xml");
    for (const std::string& warning : setup.warnings)
        kit.setOption(ParserEventGeneratorKit::enableWarning, warning.c_str());
    std::string id = setup.storageId;
    char* files[] = {id.data()};
    // Neither the generator nor the kit is torn down: the process ends right after the run.
    EventGenerator* generator = kit.makeEventGenerator(1, files);
    // With no generator the end record carries 0 errors and generatorMade false.
    if (generator == nullptr)
        application.FinishAndExit(0, false);
    application.MarkGeneratorMade();
    generator->inhibitMessages(true);
    // run returns the parse's error count for the end record.
    unsigned errors = generator->run(application);
    application.FinishAndExit(errors, true);
}

} // namespace sgml_program
