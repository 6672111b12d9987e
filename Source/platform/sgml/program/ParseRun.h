// One parse with OpenSP's event generator kit, its events written as a stream record each.
#pragma once

#include <OpenSP/config.h>
#include <OpenSP/ParserEventGeneratorKit.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/sgml/SgmlStream.h"
#include "platform/sgml/SgmlWire.h"

namespace sgml_program {

static_assert(sizeof(SGMLApplication::Char) == sizeof(uint32_t), "the parser's characters are 32-bit");

struct ParseSetup {
    SgmlParseMode mode = SgmlParseMode::Sgml;
    std::string catalogue;
    std::vector<std::string> searchFolders; // without a trailing "/"
    std::string storageId;
    std::vector<std::string> warnings;
};

// The folder part of a path, without a trailing "/".
std::string FolderOf(const std::string& path);

// The parser application: every event becomes a record in a buffer that goes out to the
// descriptor in pieces. Until a descriptor is set (-1) the records are held.
class StreamApplication : public SGMLApplication {
public:
    explicit StreamApplication(int out);

    // Called inside endDtd, before the parse goes on into the document.
    std::function<void(StreamApplication&)> onEndDtd;
    // Called when the run has ended, before the end record is written; may end the process.
    std::function<void()> onFinish;

    // A forked child goes on with what was written so far, into its own descriptor; its
    // phase times start now, the earlier phases read 0.
    void ContinueInto(int out);
    // Writes the end record and everything held, then ends the process.
    [[noreturn]] void FinishAndExit(unsigned errorCount, bool generatorMade);

    // What a parse that may be kept needs to know at endDtd.
    unsigned MessagesSoFar() const { return m_messages; }
    const std::string& GeneratedSystemId() const { return m_generatedSystemId; }
    bool SawStartDtd() const { return m_sawStartDtd; }
    size_t HeldBytes() const { return m_buffer.size(); }
    const SgmlPosition& EndDtdPosition() const { return m_endDtd; }

    void startDtd(const StartDtdEvent& event) override;
    void endDtd(const EndDtdEvent& event) override;
    void startElement(const StartElementEvent& event) override;
    void endElement(const EndElementEvent& event) override;
    void data(const DataEvent& event) override;
    void sdata(const SdataEvent& event) override;
    void pi(const PiEvent& event) override;
    void commentDecl(const CommentDeclEvent& event) override;
    void error(const ErrorEvent& event) override;
    void openEntityChange(const OpenEntityPtr& entity) override;

    void MarkGeneratorMade() { m_times.generatorMade = Elapsed(); }

private:
    SgmlPosition Where(Position position) const;
    void Position(Position position);
    void Chars(const CharString& text) { m_writer.Chars(reinterpret_cast<const uint32_t*>(text.ptr), text.len); }
    void Written();
    void Flush();
    uint32_t Elapsed() const;

    std::string m_buffer;
    SgmlStreamWriter m_writer{m_buffer};
    int m_out;
    OpenEntityPtr m_entity;
    std::chrono::steady_clock::time_point m_start;
    SgmlPhaseTimes m_times;
    unsigned m_messages = 0;
    bool m_sawStartDtd = false;
    std::string m_generatedSystemId;
    SgmlPosition m_endDtd;
};

// Runs the kit over the setup's storage id with the application, then ends the process
// through FinishAndExit. A parse kept at its document type definition returns from endDtd
// only in the children that go on.
[[noreturn]] void ParseAndExit(const ParseSetup& setup, StreamApplication& application);

} // namespace sgml_program
