// The entity table, built at compile time, and the decoding of numeric references.
#include "crawl/scan/HtmlEntities.h"

#include <algorithm>
#include <array>

#include "foundation/Utf8.h"
#include "platform/AsciiCase.h"

namespace {

// Each entry pairs a name with its code point. Names that differ only in case, such as Agrave and
// agrave, are separate entries.
constexpr std::array kEntities = {
    HtmlEntity{"lt", U'<'},
    HtmlEntity{"gt", U'>'},
    HtmlEntity{"amp", U'&'},
    HtmlEntity{"quot", U'"'},
    HtmlEntity{"nbsp", 160},
    HtmlEntity{"iexcl", 161},
    HtmlEntity{"cent", 162},
    HtmlEntity{"pound", 163},
    HtmlEntity{"curren", 164},
    HtmlEntity{"yen", 165},
    HtmlEntity{"brvbar", 166},
    HtmlEntity{"sect", 167},
    HtmlEntity{"uml", 168},
    HtmlEntity{"copy", 169},
    HtmlEntity{"ordf", 170},
    HtmlEntity{"laquo", 171},
    HtmlEntity{"not", 172},
    HtmlEntity{"shy", 173},
    HtmlEntity{"reg", 174},
    HtmlEntity{"macr", 175},
    HtmlEntity{"deg", 176},
    HtmlEntity{"plusmn", 177},
    HtmlEntity{"sup2", 178},
    HtmlEntity{"sup3", 179},
    HtmlEntity{"acute", 180},
    HtmlEntity{"micro", 181},
    HtmlEntity{"para", 182},
    HtmlEntity{"middot", 183},
    HtmlEntity{"cedil", 184},
    HtmlEntity{"sup1", 185},
    HtmlEntity{"ordm", 186},
    HtmlEntity{"raquo", 187},
    HtmlEntity{"frac14", 188},
    HtmlEntity{"frac12", 189},
    HtmlEntity{"frac34", 190},
    HtmlEntity{"iquest", 191},
    HtmlEntity{"Agrave", 192},
    HtmlEntity{"Aacute", 193},
    HtmlEntity{"Acirc", 194},
    HtmlEntity{"Atilde", 195},
    HtmlEntity{"Auml", 196},
    HtmlEntity{"Aring", 197},
    HtmlEntity{"AElig", 198},
    HtmlEntity{"Ccedil", 199},
    HtmlEntity{"Egrave", 200},
    HtmlEntity{"Eacute", 201},
    HtmlEntity{"Ecirc", 202},
    HtmlEntity{"Euml", 203},
    HtmlEntity{"Igrave", 204},
    HtmlEntity{"Iacute", 205},
    HtmlEntity{"Icirc", 206},
    HtmlEntity{"Iuml", 207},
    HtmlEntity{"ETH", 208},
    HtmlEntity{"Ntilde", 209},
    HtmlEntity{"Ograve", 210},
    HtmlEntity{"Oacute", 211},
    HtmlEntity{"Ocirc", 212},
    HtmlEntity{"Otilde", 213},
    HtmlEntity{"Ouml", 214},
    HtmlEntity{"times", 215},
    HtmlEntity{"Oslash", 216},
    HtmlEntity{"Ugrave", 217},
    HtmlEntity{"Uacute", 218},
    HtmlEntity{"Ucirc", 219},
    HtmlEntity{"Uuml", 220},
    HtmlEntity{"Yacute", 221},
    HtmlEntity{"THORN", 222},
    HtmlEntity{"szlig", 223},
    HtmlEntity{"agrave", 224},
    HtmlEntity{"aacute", 225},
    HtmlEntity{"acirc", 226},
    HtmlEntity{"atilde", 227},
    HtmlEntity{"auml", 228},
    HtmlEntity{"aring", 229},
    HtmlEntity{"aelig", 230},
    HtmlEntity{"ccedil", 231},
    HtmlEntity{"egrave", 232},
    HtmlEntity{"eacute", 233},
    HtmlEntity{"ecirc", 234},
    HtmlEntity{"euml", 235},
    HtmlEntity{"igrave", 236},
    HtmlEntity{"iacute", 237},
    HtmlEntity{"icirc", 238},
    HtmlEntity{"iuml", 239},
    HtmlEntity{"eth", 240},
    HtmlEntity{"ntilde", 241},
    HtmlEntity{"ograve", 242},
    HtmlEntity{"oacute", 243},
    HtmlEntity{"ocirc", 244},
    HtmlEntity{"otilde", 245},
    HtmlEntity{"ouml", 246},
    HtmlEntity{"divide", 247},
    HtmlEntity{"oslash", 248},
    HtmlEntity{"ugrave", 249},
    HtmlEntity{"uacute", 250},
    HtmlEntity{"ucirc", 251},
    HtmlEntity{"uuml", 252},
    HtmlEntity{"yacute", 253},
    HtmlEntity{"thorn", 254},
    HtmlEntity{"yuml", 255},
};

// The longest name is found at compile time, so MatchHtmlEntity never tries a prefix longer than
// any name. With this table that is six letters, as in "plusmn".
constexpr size_t kLongestName = [] {
    size_t longest = 0;
    for (const HtmlEntity& entity : kEntities)
        longest = entity.name.size() > longest ? entity.name.size() : longest;
    return longest;
}();

// Only ASCII capitals count, which is enough for the table's names.
bool IsUpper(char c)
{
    return c >= 'A' && c <= 'Z';
}

} // namespace

std::span<const HtmlEntity> GetHtmlEntities()
{
    return kEntities;
}

// Prefixes are tried from longest to shortest, stopping at the first length that matches. "notin"
// gives "not" with length 3, and "ampx" gives "amp".
HtmlEntityMatch MatchHtmlEntity(std::string_view letters)
{
    HtmlEntityMatch best;
    for (size_t length = std::min(letters.size(), kLongestName); length > 0 && best.length == 0; --length) {
        std::string_view name = letters.substr(0, length);
        // For "aGRAVE" the entry agrave is chosen, and for "AGRAVE" the entry Agrave; a name with
        // a single entry matches in any case.
        const HtmlEntity* caseless = nullptr;
        for (const HtmlEntity& entity : kEntities) {
            if (!EqualsNoCase(entity.name, name))
                continue;
            // Of a pair, the entry whose first letter has the written case; else the one entry.
            if (caseless == nullptr || IsUpper(entity.name[0]) == IsUpper(name[0]))
                caseless = &entity;
        }
        if (caseless != nullptr)
            best = {caseless->character, length};
    }
    return best;
}

char32_t DecodeNumericReference(std::string_view digits, bool hex)
{
    constexpr char32_t kReplacement = kReplacementCodePoint;
    constexpr uint32_t kTooLarge = 0x110000;
    uint32_t value = 0;
    for (char c : digits) {
        // The digits must already be valid. A letter maps through its lower-case form, so 'F' and
        // 'f' both give 15. Since value is below 0x110000 before each step, value * 16 + 15 stays
        // within 32 bits.
        uint32_t digit = c >= '0' && c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
        value = value * (hex ? 16 : 10) + digit;
        // Stops before the value can overflow: anything past the last code point is refused.
        if (value >= kTooLarge)
            return kReplacement;
    }
    // The allowed values are XML 1.0's character ranges. 0, other control codes, the surrogates
    // and FFFE and FFFF give U+FFFD. "&#128;" is allowed and returns U+0080 unchanged.
    bool allowed = value == 0x9 || value == 0xA || value == 0xD || (value >= 0x20 && value <= 0xD7FF) ||
                   (value >= 0xE000 && value <= 0xFFFD) || (value >= 0x10000 && value < kTooLarge);
    return allowed ? static_cast<char32_t>(value) : kReplacement;
}
