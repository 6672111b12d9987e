// Colours of style sheets: the printed form, hex digits and the colour keywords.
#include <algorithm>
#include <array>

#include "checking/css/Records.h"
#include "platform/AsciiCase.h"

namespace css {

namespace {

// Builds one keyword entry; being constexpr, it lets the whole table below be made at compile
// time.
constexpr NamedColor C(std::string_view name, uint8_t r, uint8_t g, uint8_t b)
{
    return NamedColor{name, Rgb{r, g, b}};
}

// The keywords with both spellings of grey, sorted by name.
constexpr std::array kNamedColors = {
    C("aliceblue", 240, 248, 255),
    C("antiquewhite", 250, 235, 215),
    C("aqua", 0, 255, 255),
    C("aquamarine", 127, 255, 212),
    C("azure", 240, 255, 255),
    C("beige", 245, 245, 220),
    C("bisque", 255, 228, 196),
    C("black", 0, 0, 0),
    C("blanchedalmond", 255, 235, 205),
    C("blue", 0, 0, 255),
    C("blueviolet", 138, 43, 226),
    C("brown", 165, 42, 42),
    C("burlywood", 222, 184, 135),
    C("cadetblue", 95, 158, 160),
    C("chartreuse", 127, 255, 0),
    C("chocolate", 210, 105, 30),
    C("coral", 255, 127, 80),
    C("cornflowerblue", 100, 149, 237),
    C("cornsilk", 255, 248, 220),
    C("crimson", 220, 20, 60),
    C("cyan", 0, 255, 255),
    C("darkblue", 0, 0, 139),
    C("darkcyan", 0, 139, 139),
    C("darkgoldenrod", 184, 134, 11),
    C("darkgray", 169, 169, 169),
    C("darkgreen", 0, 100, 0),
    C("darkgrey", 169, 169, 169),
    C("darkkhaki", 189, 183, 107),
    C("darkmagenta", 139, 0, 139),
    C("darkolivegreen", 85, 107, 47),
    C("darkorange", 255, 140, 0),
    C("darkorchid", 153, 50, 204),
    C("darkred", 139, 0, 0),
    C("darksalmon", 233, 150, 122),
    C("darkseagreen", 143, 188, 143),
    C("darkslateblue", 72, 61, 139),
    C("darkslategray", 47, 79, 79),
    C("darkslategrey", 47, 79, 79),
    C("darkturquoise", 0, 206, 209),
    C("darkviolet", 148, 0, 211),
    C("deeppink", 255, 20, 147),
    C("deepskyblue", 0, 191, 255),
    C("dimgray", 105, 105, 105),
    C("dimgrey", 105, 105, 105),
    C("dodgerblue", 30, 144, 255),
    C("firebrick", 178, 34, 34),
    C("floralwhite", 255, 250, 240),
    C("forestgreen", 34, 139, 34),
    C("fuchsia", 255, 0, 255),
    C("gainsboro", 220, 220, 220),
    C("ghostwhite", 248, 248, 255),
    C("gold", 255, 215, 0),
    C("goldenrod", 218, 165, 32),
    C("gray", 128, 128, 128),
    C("green", 0, 128, 0),
    C("greenyellow", 173, 255, 47),
    C("grey", 128, 128, 128),
    C("honeydew", 240, 255, 240),
    C("hotpink", 255, 105, 180),
    C("indianred", 205, 92, 92),
    C("indigo", 75, 0, 130),
    C("ivory", 255, 255, 240),
    C("khaki", 240, 230, 140),
    C("lavender", 230, 230, 250),
    C("lavenderblush", 255, 240, 245),
    C("lawngreen", 124, 252, 0),
    C("lemonchiffon", 255, 250, 205),
    C("lightblue", 173, 216, 230),
    C("lightcoral", 240, 128, 128),
    C("lightcyan", 224, 255, 255),
    C("lightgoldenrodyellow", 250, 250, 210),
    C("lightgray", 211, 211, 211),
    C("lightgreen", 144, 238, 144),
    C("lightgrey", 211, 211, 211),
    C("lightpink", 255, 182, 193),
    C("lightsalmon", 255, 160, 122),
    C("lightseagreen", 32, 178, 170),
    C("lightskyblue", 135, 206, 250),
    C("lightslategray", 119, 136, 153),
    C("lightslategrey", 119, 136, 153),
    C("lightsteelblue", 176, 196, 222),
    C("lightyellow", 255, 255, 224),
    C("lime", 0, 255, 0),
    C("limegreen", 50, 205, 50),
    C("linen", 250, 240, 230),
    C("magenta", 255, 0, 255),
    C("maroon", 128, 0, 0),
    C("mediumaquamarine", 102, 205, 170),
    C("mediumblue", 0, 0, 205),
    C("mediumorchid", 186, 85, 211),
    C("mediumpurple", 147, 112, 219),
    C("mediumseagreen", 60, 179, 113),
    C("mediumslateblue", 123, 104, 238),
    C("mediumspringgreen", 0, 250, 154),
    C("mediumturquoise", 72, 209, 204),
    C("mediumvioletred", 199, 21, 133),
    C("midnightblue", 25, 25, 112),
    C("mintcream", 245, 255, 250),
    C("mistyrose", 255, 228, 225),
    C("moccasin", 255, 228, 181),
    C("navajowhite", 255, 222, 173),
    C("navy", 0, 0, 128),
    C("oldlace", 253, 245, 230),
    C("olive", 128, 128, 0),
    C("olivedrab", 107, 142, 35),
    C("orange", 255, 165, 0),
    C("orangered", 255, 69, 0),
    C("orchid", 218, 112, 214),
    C("palegoldenrod", 238, 232, 170),
    C("palegreen", 152, 251, 152),
    C("paleturquoise", 175, 238, 238),
    C("palevioletred", 219, 112, 147),
    C("papayawhip", 255, 239, 213),
    C("peachpuff", 255, 218, 185),
    C("peru", 205, 133, 63),
    C("pink", 255, 192, 203),
    C("plum", 221, 160, 221),
    C("powderblue", 176, 224, 230),
    C("purple", 128, 0, 128),
    C("red", 255, 0, 0),
    C("rosybrown", 188, 143, 143),
    C("royalblue", 65, 105, 225),
    C("saddlebrown", 139, 69, 19),
    C("salmon", 250, 128, 114),
    C("sandybrown", 244, 164, 96),
    C("seagreen", 46, 139, 87),
    C("seashell", 255, 245, 238),
    C("sienna", 160, 82, 45),
    C("silver", 192, 192, 192),
    C("skyblue", 135, 206, 235),
    C("slateblue", 106, 90, 205),
    C("slategray", 112, 128, 144),
    C("slategrey", 112, 128, 144),
    C("snow", 255, 250, 250),
    C("springgreen", 0, 255, 127),
    C("steelblue", 70, 130, 180),
    C("tan", 210, 180, 140),
    C("teal", 0, 128, 128),
    C("thistle", 216, 191, 216),
    C("tomato", 255, 99, 71),
    C("turquoise", 64, 224, 208),
    C("violet", 238, 130, 238),
    C("wheat", 245, 222, 179),
    C("white", 255, 255, 255),
    C("whitesmoke", 245, 245, 245),
    C("yellow", 255, 255, 0),
    C("yellowgreen", 154, 205, 50),
};

// Gives a hex digit's value in either case, or -1 for any other character: 'B' is lowered to 'b'
// and gives 11, while 'g' gives -1. Decimal digits are tested first because lowering does not
// apply to them.
int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    c = AsciiLower(c);
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

} // namespace

// Prints the channels in decimal with commas and no spaces, so Rgb{255, 165, 0} prints as
// "rgb(255,165,0)".
std::string Rgb::Print() const
{
    return "rgb(" + std::to_string(r) + "," + std::to_string(g) + "," + std::to_string(b) + ")";
}

// Reads the digits after the "#", so the caller strips it first. Only 3 or 6 digits are accepted,
// and any character that is not a hex digit gives none.
std::optional<Rgb> Rgb::FromHex(std::string_view digits)
{
    if (digits.size() != 3 && digits.size() != 6)
        return std::nullopt;
    // Six slots cover the longer form; the size check above keeps the index in range.
    int values[6];
    for (size_t i = 0; i < digits.size(); ++i) {
        values[i] = HexValue(digits[i]);
        if (values[i] < 0)
            return std::nullopt;
    }
    // In the short form each digit is repeated, which is the same as multiplying by 17: "f80"
    // gives 255, 136, 0. In the long form each pair is read as high digit times 16 plus low digit:
    // "ff8800" gives the same 255, 136, 0.
    auto channel = [&](size_t i) {
        return digits.size() == 3 ? static_cast<uint8_t>(values[i] * 17)
                                  : static_cast<uint8_t>(values[2 * i] * 16 + values[2 * i + 1]);
    };
    return Rgb{channel(0), channel(1), channel(2)};
}

// Matches keywords without regard to case by a binary search, so it relies on the table staying
// sorted by name in byte order. The length check comes before the lowered copy is made.
std::optional<Rgb> Rgb::FromName(std::string_view name)
{
    // No keyword is longer than 20 letters.
    if (name.empty() || name.size() > 20)
        return std::nullopt;
    std::string lower = LowerAsciiCopy(name);
    // lower_bound returns the first entry whose name is not less than the key. That entry can be a
    // near miss, such as "gray" for the key "gra".
    auto it = std::lower_bound(kNamedColors.begin(), kNamedColors.end(), lower,
                               [](const NamedColor& entry, const std::string& key) { return entry.name < key; });
    // Rejects the near miss found above. It also rejects a key that sorts after "yellowgreen", for
    // which the search returns end.
    if (it == kNamedColors.end() || it->name != lower)
        return std::nullopt;
    return it->rgb;
}

// Returns a view of the whole sorted table, both grey spellings included. The table has static
// storage, so the view stays valid for the program's lifetime.
std::span<const NamedColor> NamedColors()
{
    return kNamedColors;
}

} // namespace css
