// The picture fact readers: GIF (giflib), PNG (libpng) and JPEG (libjpeg) headers and animation
// data, read without decoding pixels, and the order in which the picture checker tries them.
//
// Every reader takes a stream at its start and the facts gathered so far, which it never resets:
// a reader that fails leaves what it set (a GIF's screen size, corrupt = 1) for the next one.
// A reader returns true when the stream holds its format. Readers never throw for bad input and
// never write to stderr; a library error is logged (LOG_ERRORS).
#pragma once

#include <array>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

#include "checking/images/ImageFacts.h"
#include "foundation/FileHandle.h"

// giflib: open failures other than no memory set corrupt; then bit depth 8 and the logical
// screen; the records to the trailer or a read error. An image descriptor takes the image's size
// while a side is still 0 and sets corrupt 0; graphic control extensions add their delays and
// set transparent; a NETSCAPE2.0 application extension gives the loop count (0 = -1) and sets
// animated. Succeeds when an image was seen (actual type "GIF").
bool ReadGifFacts(FILE* file, ImageFacts& facts);

// libpng: the header's size and bits per pixel; for colour types with alpha a row-by-row scan
// for a pixel that is not opaque (at most kPngScanPixelBudget pixels); a palette with a tRNS
// chunk is transparent. Any libpng error sets corrupt and fails. Success: actual type "PNG".
bool ReadPngFacts(FILE* file, ImageFacts& facts);

// libjpeg, header only: size and components x 8. A fatal error sets corrupt and fails. Success:
// actual type "JPEG".
bool ReadJpegFacts(FILE* file, ImageFacts& facts);

// Pixels the PNG alpha scan looks at before it gives up (transparent stays 0; logged).
inline constexpr int64_t kPngScanPixelBudget = int64_t{1} << 28;

using PictureFactReader = bool (*)(FILE* file, ImageFacts& facts);

// A MIME type's expected type and its readers in the order they are tried.
struct PictureReaderOrder {
    std::string_view expectedType;
    std::array<PictureFactReader, 3> readers;
};

// The order for "image/gif", "image/png", "image/x-png", "image/jpeg", "image/pjpeg",
// "image/jpe" and "image/jpg" (exact comparison); null for every other type.
const PictureReaderOrder* FindPictureReaderOrder(std::string_view mimeType);

// Gives each reader of the order a fresh stream from open until one succeeds. A stream that
// cannot be opened (a null handle) fails that reader without changing the facts.
void RunPictureFactReaders(const PictureReaderOrder& order, const std::function<CFileHandle()>& open,
                           ImageFacts& facts);

// Adds to facts what the picture file at path served as mimeType shows: the expected type and
// the readers of its order; for other "image/" types the picture core's loader (size, bit depth
// 8 for a GIF or a palette picture, else 24, transparency; no actual type; nothing when it cannot
// load the file); for any other type nothing. Never throws for bad input; whatever was set stays
// in facts when something else leaves.
void ReadImageFacts(const std::string& path, std::string_view mimeType, ImageFacts& facts);
