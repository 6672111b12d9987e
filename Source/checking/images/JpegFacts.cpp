// The JPEG fact reader over libjpeg: the header only. A fatal error jumps back into the one
// small function that holds the setjmp; the library's messages are logged, never printed.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h> // needs size_t and FILE first

#include <csetjmp>
#include <cstring>

#include "checking/images/PictureFactReaders.h"
#include "foundation/DebugLog.h"

namespace {

struct JpegErrors {
    jpeg_error_mgr base; // first: libjpeg hands this pointer to the callbacks
    std::jmp_buf jump;
};

void OnFatal(j_common_ptr info)
{
    char text[JMSG_LENGTH_MAX] = {};
    (*info->err->format_message)(info, text);
    LogPrintf(LOG_ERRORS, "libjpeg: %s\n", text);
    std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1);
}

void OnMessage(j_common_ptr /*info*/) {}

bool ReadHeader(jpeg_decompress_struct* decompressor, JpegErrors* errors, FILE* file)
{
    if (setjmp(errors->jump))
        return false;
    jpeg_create_decompress(decompressor);
    jpeg_stdio_src(decompressor, file);
    jpeg_read_header(decompressor, TRUE);
    return true;
}

} // namespace

bool ReadJpegFacts(FILE* file, ImageFacts& facts)
{
    if (file == nullptr)
        return false;
    jpeg_decompress_struct decompressor;
    std::memset(&decompressor, 0, sizeof decompressor);
    JpegErrors errors;
    decompressor.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = OnFatal;
    errors.base.output_message = OnMessage;
    const bool read = ReadHeader(&decompressor, &errors, file);
    if (read) {
        facts.width = static_cast<int32_t>(decompressor.image_width);
        facts.height = static_cast<int32_t>(decompressor.image_height);
        facts.bitDepth = decompressor.num_components * 8;
        facts.transparent = 0;
        facts.animated = 0;
        facts.actualType = "JPEG";
        facts.corrupt = 0;
    } else {
        facts.corrupt = 1;
    }
    jpeg_destroy_decompress(&decompressor);
    return read;
}
