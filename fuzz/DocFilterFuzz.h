// The body of the document filter fuzz target, shared with the replay test: the compound-file
// and plain-text filters over the input in memory. Every chunk is non-empty valid UTF-8, every
// property id a summary text's, and the pieces of each text hold at most 1,024 characters and
// join to the text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "engines/documents/DocumentFilter.h"
#include "engines/documents/TextChunks.h"
#include "foundation/Utf8.h"

namespace docfilter_fuzz {

inline void Require(bool condition)
{
    if (!condition)
        std::abort();
}

inline size_t CodePoints(std::string_view text)
{
    size_t count = 0;
    for (char c : text)
        count += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    return count;
}

inline int FuzzDocFilter(const uint8_t* data, size_t size)
{
    const struct {
        const char* mimeType;
        const char* charset;
    } kinds[] = {{"application/msword", ""}, {"text/plain", ""}, {"text/plain", "shift_jis"}};
    for (const auto& kind : kinds) {
        std::unique_ptr<DocumentFilter> filter =
            DocumentFilter::OpenBytes(std::vector<uint8_t>(data, data + size), kind.mimeType, kind.charset);
        if (!filter)
            continue;
        while (std::optional<DocumentChunk> chunk = filter->NextChunk()) {
            Require(!chunk->text.empty() && IsValidUtf8(chunk->text));
            if (chunk->IsProperty()) {
                Require(!SummaryPropertyName(chunk->propertyId).empty());
                continue;
            }
            std::string joined;
            for (std::string_view piece : CutTextPieces(chunk->text)) {
                Require(!piece.empty() && CodePoints(piece) <= kMaxPieceCharacters && IsValidUtf8(piece));
                joined += piece;
            }
            Require(joined == chunk->text);
        }
    }
    return 0;
}

} // namespace docfilter_fuzz
