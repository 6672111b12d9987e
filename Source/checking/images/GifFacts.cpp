// The GIF fact reader over giflib: walks the records, skipping image data without LZW decoding.
#include <gif_lib.h>

#include <cstring>
#include <memory>

#include "checking/images/PictureFactReaders.h"
#include "foundation/DebugLog.h"

namespace {

// giflib's input callback: the FILE given to DGifOpen as user data is read here, and the count
// returned is what fread delivered, short at the end of the file or on an error.
int ReadFromStream(GifFileType* gif, GifByteType* out, int length)
{
    if (length <= 0)
        return 0;
    return static_cast<int>(std::fread(out, 1, static_cast<size_t>(length), static_cast<FILE*>(gif->UserData)));
}

// Lets the unique_ptr in ReadGifFacts close the giflib handle on every return path; the close
// error is dropped.
struct GifCloser {
    void operator()(GifFileType* gif) const
    {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};

constexpr int kGraphicControl = GRAPHICS_EXT_FUNC_CODE;   // 249
constexpr int kApplication = APPLICATION_EXT_FUNC_CODE;  // 255

// The remaining sub-blocks of an extension. False on a read error.
bool SkipSubBlocks(GifFileType* gif, GifByteType* block)
{
    while (block != nullptr)
        if (DGifGetExtensionNext(gif, &block) == GIF_ERROR)
            return false;
    return true;
}

// One extension record. False on a read error.
bool ReadExtension(GifFileType* gif, ImageFacts& facts, int64_t& duration)
{
    int code = 0;
    GifByteType* block = nullptr;
    if (DGifGetExtension(gif, &code, &block) == GIF_ERROR)
        return false;
    // block[0] is the sub-block length; a graphic control block needs at least 4 bytes: flags (bit
    // 0 marks a transparent colour), then a delay in hundredths of a second, low byte first. For
    // example, 44 and 1 give (44 + 256) * 10 = 3000 ms, added to the running 64-bit sum and
    // clamped again on each frame.
    if (code == kGraphicControl && block != nullptr && block[0] >= 4) {
        if ((block[1] & 0x01) != 0)
            facts.transparent = 1;
        duration += (int64_t{block[2]} + 256 * int64_t{block[3]}) * 10;
        facts.duration = ClampToInt32(duration);
    } else if (code == kApplication && block != nullptr && block[0] == 11 &&
               std::memcmp(block + 1, "NETSCAPE2.0", 11) == 0) {
        // The loop count is in the next sub-block, low byte first at block[2]; 3, 0 gives 3 loops,
        // and 0 means for ever (-1).
        if (DGifGetExtensionNext(gif, &block) == GIF_ERROR)
            return false;
        if (block != nullptr && block[0] >= 3) {
            const int loops = block[2] | (block[3] << 8);
            facts.loopCount = loops == 0 ? -1 : loops;
            facts.animated = 1;
        }
    }
    // Consumes whatever sub-blocks remain, so the next record type is read at a record boundary.
    return SkipSubBlocks(gif, block);
}

// An image descriptor and its data, skipped code block by code block. False on a read error.
bool SkipImage(GifFileType* gif, ImageFacts& facts, bool& imageSeen)
{
    if (DGifGetImageDesc(gif) == GIF_ERROR)
        return false;
    // The first image's size is used only when the logical screen had a zero side.
    if (facts.width == 0 || facts.height == 0) {
        facts.width = gif->Image.Width;
        facts.height = gif->Image.Height;
    }
    imageSeen = true;
    facts.corrupt = 0;
    int codeSize = 0;
    GifByteType* block = nullptr;
    // The compressed code blocks are fetched raw and dropped until giflib returns a null block.
    if (DGifGetCode(gif, &codeSize, &block) == GIF_ERROR)
        return false;
    while (block != nullptr)
        if (DGifGetCodeNext(gif, &block) == GIF_ERROR)
            return false;
    return true;
}

} // namespace

bool ReadGifFacts(FILE* file, ImageFacts& facts)
{
    if (file == nullptr)
        return false;
    int error = 0;
    std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(file, ReadFromStream, &error));
    if (!gif) {
        if (error != D_GIF_ERR_NOT_ENOUGH_MEM)
            facts.corrupt = 1;
        return false;
    }
    facts.bitDepth = 8;
    facts.width = gif->SWidth;
    facts.height = gif->SHeight;

    bool imageSeen = false;
    // Delays are added on top of the duration already in facts.
    int64_t duration = facts.duration;
    for (;;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        // A read error ends the walk like the trailer does; success then rests only on whether an
        // image was seen.
        if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR || type == TERMINATE_RECORD_TYPE)
            break;
        bool ok = true;
        if (type == IMAGE_DESC_RECORD_TYPE)
            ok = SkipImage(gif.get(), facts, imageSeen);
        else if (type == EXTENSION_RECORD_TYPE)
            ok = ReadExtension(gif.get(), facts, duration);
        if (!ok)
            break;
    }
    if (!imageSeen) {
        LogPrintf(LOG_ERRORS, "GIF facts: no image (%s)\n", GifErrorString(gif->Error) ? GifErrorString(gif->Error) : "");
        return false;
    }
    facts.actualType = "GIF";
    return true;
}
