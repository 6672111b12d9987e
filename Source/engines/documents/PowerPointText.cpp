// PowerPoint text: a linear walk over the 8-byte record headers of the document stream.
#include "engines/documents/PowerPointText.h"

#include "engines/documents/CompoundFile.h"
#include "engines/documents/TextChunks.h"
#include "foundation/ByteOrder.h"

namespace {

// The low four bits of a record header's first word are its version; 0xF marks a container, whose
// body is a sequence of records.
constexpr uint16_t kContainerVersion = 0xF;
constexpr uint16_t kTextCharsAtom = 0x0FA0;
constexpr uint16_t kTextBytesAtom = 0x0FA8;

// CR ends a paragraph and 0x0B breaks a line; every other character goes through the builder's own
// filtering.
void PutCharacter(char16_t c, ParagraphBuilder& builder)
{
    if (c == u'\r')
        builder.EndParagraph();
    else if (c == 0x0B)
        builder.LineBreak();
    else
        builder.Add(c);
}

} // namespace

void ReadPowerPointText(const CompoundFile& file, std::vector<std::string>& chunks)
{
    const std::optional<StreamBytes> stream = file.ReadStream("PowerPoint Document");
    if (!stream)
        return;
    const std::vector<uint8_t>& bytes = stream->bytes;
    ParagraphBuilder builder(chunks);
    uint64_t position = 0;
    while (position + 8 <= bytes.size()) {
        const uint8_t* header = bytes.data() + position;
        const auto version = static_cast<uint16_t>(LoadLittleEndian(header, 2) & 0x000F);
        const auto type = static_cast<uint16_t>(LoadLittleEndian(header + 2, 2));
        const uint64_t length = LoadLittleEndian(header + 4, 4);
        const uint64_t body = position + 8;
        // This check comes before the container test, so a container whose declared length
        // overruns the stream also ends the walk.
        if (body + length > bytes.size())
            break;
        if (version == kContainerVersion) {
            // Steps into the container's body instead of over it, so atoms nested at any depth are
            // reached.
            position = body;
            continue;
        }
        if (type == kTextCharsAtom) {
            // Each character is two bytes, little-endian, and an odd trailing byte is ignored.
            // Each atom ends its own paragraph.
            for (uint64_t i = 0; i + 1 < length; i += 2)
                PutCharacter(static_cast<char16_t>(bytes[body + i] | (bytes[body + i + 1] << 8)), builder);
            builder.EndParagraph();
        } else if (type == kTextBytesAtom) {
            for (uint64_t i = 0; i < length; ++i)
                PutCharacter(static_cast<char16_t>(bytes[body + i]), builder);
            builder.EndParagraph();
        }
        // Atoms of other types are stepped over by their length.
        position = body + length;
    }
    builder.EndParagraph();
}
