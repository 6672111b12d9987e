// The body of the picture fact fuzz target, shared with the replay test that runs its seeds in
// the normal build: the three readers over the input in memory, in each MIME type's order, and
// the facts they leave within their ranges.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "FuzzInput.h"
#include "checking/images/PictureFactReaders.h"

namespace picture_facts_fuzz {

inline void Require(bool condition)
{
    if (!condition)
        std::abort();
}

inline void RequireSane(const ImageFacts& facts, std::string_view expectedType)
{
    Require(facts.expectedType == expectedType);
    Require(facts.actualType.empty() || facts.actualType == "GIF" || facts.actualType == "PNG" ||
            facts.actualType == "JPEG");
    Require(facts.width >= 0 && facts.height >= 0 && facts.bitDepth >= 0 && facts.bitDepth <= 64);
    Require(facts.transparent <= 1 && facts.animated <= 1 && facts.corrupt <= 1);
    Require(facts.loopCount >= -1 && facts.loopCount <= 65535);
    Require(facts.duration >= 0);
    Require(TotalDuration(facts) >= -1);
    Require(facts.actualType.empty() || facts.corrupt == 0);
}

inline int FuzzPictureFacts(const uint8_t* data, size_t size)
{
    for (const char* mimeType : {"image/gif", "image/png", "image/jpeg"}) {
        const PictureReaderOrder* order = FindPictureReaderOrder(mimeType);
        Require(order != nullptr);
        ImageFacts facts;
        facts.expectedType = order->expectedType;
        std::vector<char> buffer;
        RunPictureFactReaders(*order, [&] { return CFileHandle(OpenBytes(buffer, data, size)); }, facts);
        RequireSane(facts, order->expectedType);
    }
    return 0;
}

} // namespace picture_facts_fuzz
