// Fuzz target: the UTF-8 cut never splits a character and never grows the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "foundation/Utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    size_t limit = data[0];
    std::string_view cut = Utf8Truncate(text, limit);
    if (cut.size() > limit || cut.data() != text.data())
        std::abort();
    if (cut.size() < text.size() && cut.size() + 4 < limit && (static_cast<unsigned char>(text[cut.size()]) & 0xC0) != 0x80)
        std::abort();
    return 0;
}
