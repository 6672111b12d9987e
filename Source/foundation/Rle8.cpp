// The RLE8 encoder and decoder.
#include "foundation/Rle8.h"

#include <algorithm>
#include <cstddef>

namespace {

// Counts are single bytes, so neither a run nor a stretch may exceed 255.
constexpr size_t kMaxCount = 255;

void EncodeRow(const uint8_t* row, size_t width, std::vector<uint8_t>& out)
{
    size_t x = 0;
    while (x < width) {
        size_t run = 1;
        // A run counts repeats of row[x], up to 255: the pixels 7 7 7 9 give a run of 3.
        while (x + run < width && run < kMaxCount && row[x + run] == row[x])
            ++run;
        // Two equal pixels are already cheaper as a run: (2, index) takes two bytes, against four
        // for two lone pixels.
        if (run >= 2) {
            out.push_back(static_cast<uint8_t>(run));
            out.push_back(row[x]);
            x += run;
            continue;
        }
        // A stretch ends before a pixel that starts a run of its own.
        size_t stretch = 1;
        // The stretch grows while the next pixel differs from the one after it, or is the last in
        // the row; for 1 2 3 3 it stops at 2, so 3 3 is left to be a run.
        while (x + stretch < width && stretch < kMaxCount &&
               (x + stretch + 1 == width || row[x + stretch] != row[x + stretch + 1]))
            ++stretch;
        // Absolute mode needs at least 3 pixels, because 00 00, 00 01 and 00 02 are escape codes.
        if (stretch >= 3) {
            out.push_back(0);
            out.push_back(static_cast<uint8_t>(stretch));
            out.insert(out.end(), row + x, row + x + stretch);
            // The pad keeps codes on even offsets: 3 pixels take 00 03 a b c 00.
            if (stretch % 2 != 0)
                out.push_back(0);
        } else {
            for (size_t i = 0; i < stretch; ++i) {
                out.push_back(1);
                out.push_back(row[x + i]);
            }
        }
        x += stretch;
    }
    out.push_back(0);
    out.push_back(0);
}

} // namespace

std::vector<uint8_t> EncodeRle8(std::span<const uint8_t> pixels, int32_t width, int32_t height)
{
    std::vector<uint8_t> out;
    // A size that is not positive, or too few pixels, gives empty output and nothing is read from
    // the span.
    if (width <= 0 || height <= 0 || pixels.size() < static_cast<size_t>(width) * static_cast<size_t>(height))
        return out;
    // This is only a capacity hint; the vector still grows when runs compress poorly.
    out.reserve(pixels.size() / 2 + 2 * static_cast<size_t>(height) + 2);
    for (int32_t y = 0; y < height; ++y)
        EncodeRow(pixels.data() + static_cast<size_t>(y) * width, static_cast<size_t>(width), out);
    // 00 01 marks the end of the picture after the last row's 00 00.
    out.push_back(0);
    out.push_back(1);
    return out;
}

void DecodeRle8(std::span<const uint8_t> data, int32_t width, int32_t height, std::span<uint8_t> pixels)
{
    // The decoder uses the same guard as the encoder: nothing is written when pixels cannot hold
    // the picture.
    if (width <= 0 || height <= 0 || pixels.size() < static_cast<size_t>(width) * static_cast<size_t>(height))
        return;
    const size_t w = static_cast<size_t>(width);
    const size_t h = static_cast<size_t>(height);
    size_t x = 0;
    size_t y = 0;
    size_t i = 0;
    // Writes count pixels from source (or count copies of value) at the current place,
    // clipped to the row.
    auto put = [&](const uint8_t* source, uint8_t value, size_t count) {
        // Once x has passed the row end, the rest of that row is counted but not written.
        if (x < w) {
            size_t n = std::min(count, w - x);
            uint8_t* target = pixels.data() + y * w + x;
            if (source)
                std::copy(source, source + n, target);
            else
                std::fill(target, target + n, value);
        }
        // x moves by the full count even when the write is clipped, so later codes on the row also
        // fall outside it.
        x += count;
    };
    // A single trailing byte cannot form a code and is ignored.
    while (i + 1 < data.size()) {
        uint8_t first = data[i];
        uint8_t second = data[i + 1];
        i += 2;
        if (first != 0) {
            // A nonzero first byte is the count and the second is the index: 05 0A writes five
            // pixels of index 10.
            put(nullptr, second, first);
            continue;
        }
        switch (second) {
        case 0: // end of line
            x = 0;
            if (++y >= h)
                return;
            break;
        case 1: // end of picture
            return;
        case 2: // move right and up
            if (i + 1 >= data.size())
                return;
            // The move's offsets are unsigned bytes, so x and y only grow; an x beyond the row is
            // clipped by put.
            x += data[i];
            y += data[i + 1];
            i += 2;
            if (y >= h)
                return;
            break;
        default: { // absolute run, padded to an even length
            // An absolute run cut short by the end of the data writes the bytes that are present
            // and then stops.
            size_t available = std::min<size_t>(second, data.size() - i);
            put(data.data() + i, 0, available);
            if (available < second)
                return;
            // An odd count also skips the pad byte: for 00 03 a b c 00, i moves 3 + 1 = 4 bytes
            // past the 00 03.
            i += second + (second % 2);
            break;
        }
        }
    }
}
