// UTF-8 helpers needed before the text-conversion module: the safe cut.
#include "foundation/Utf8.h"

std::string_view Utf8Truncate(std::string_view text, size_t maxBytes)
{
    if (text.size() <= maxBytes)
        return text;
    size_t cut = maxBytes;
    // Step back over continuation bytes to the start of the character that straddles the cut.
    size_t back = cut;
    while (back > 0 && (static_cast<unsigned char>(text[back]) & 0xC0) == 0x80 && cut - back < 4)
        --back;
    if (back != cut) {
        // text[back] starts a sequence that continues past the cut: drop it whole.
        cut = back;
    }
    return text.substr(0, cut);
}
