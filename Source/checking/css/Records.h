// The records the style-sheet engine hands to its handler: source locations, selectors, value
// terms with their numbers and colours, media lists. Every record is valid only during the
// callback that receives it; a handler copies what it keeps.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace css {

// Where a construct begins: line and column counted from 1 (lines end at LF, columns count code
// points; both saturate at the 32-bit limit), offset in bytes from 0 into the engine's UTF-8 copy
// of the sheet.
struct Location {
    int32_t line = 1;
    int32_t column = 1;
    int64_t offset = 0;

    bool operator==(const Location&) const = default;
};

// An 8-bit colour.
struct Rgb {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;

    bool operator==(const Rgb&) const = default;

    // "rgb(r,g,b)": decimal, no blanks.
    std::string Print() const;
    // Exactly 3 or 6 hex digits (either case), as after a '#'; anything else gives none.
    static std::optional<Rgb> FromHex(std::string_view digits);
    // One of the 147 colour keywords, ASCII case-insensitive; "transparent", "inherit",
    // "currentcolor" and system colours are not colours.
    static std::optional<Rgb> FromName(std::string_view name);
};

struct NamedColor {
    std::string_view name; // lower case
    Rgb rgb;
};
// The colour keywords, sorted by name.
std::span<const NamedColor> NamedColors();

// A number, percentage or dimension of a value.
struct Number {
    std::string numeral; // as written, with its sign: "+.50"
    double value = 0;    // the numeral's value (infinite when out of range)
    std::string unit;    // "" for a plain number, "%" for a percentage, else the unit as written

    // The shortest decimal form and the unit: no '+', no leading zeros but a 0 before a bare
    // point, no trailing fraction zeros or point, '-' only when not zero, never an exponent.
    // Built from the numeral, so it never rounds: "+.50em" gives "0.5em", "-0.0" gives "0".
    std::string Print() const;
};

enum class TermType : uint8_t {
    Number,       // number, percentage or dimension: number
    String,       // text: the decoded string without quotes
    Ident,        // text: the decoded identifier
    Uri,          // text: the decoded address of url(...)
    Hash,         // text: the digits or name after '#'; rgb when they are 3 or 6 hex digits
    RgbFunction,  // rgb() of three integers or three percentages: rgb, args; text "rgb" as written
    Function,     // any other function: text its name, args its terms
    UnicodeRange, // text: the range as written
};

struct Term {
    TermType type = TermType::Ident;
    Location loc;
    char op = 0; // ',' or '/' written before the term, else 0
    std::string text;
    Number number;
    std::optional<Rgb> rgb;
    std::vector<Term> args;
};

enum class Combinator : uint8_t {
    None,       // the first simple selector of a selector
    Descendant, // white space
    Child,      // '>'
    Adjacent,   // '+'
    Sibling,    // '~'
};

enum class AdditionalKind : uint8_t { Class, Pseudo, Id, Attribute };

// ".name", ":name" or "::name" (also ":name(...)"), "#name", "[name ...]" (an attribute's
// operator and value are not kept).
struct AdditionalSelector {
    AdditionalKind kind = AdditionalKind::Class;
    std::string name;
    Location loc;
};

struct SimpleSelector {
    Combinator combinator = Combinator::None; // the combinator before it
    std::string type;                          // element name as written, "*", or "" for none
    std::vector<AdditionalSelector> additional;
    Location loc;
};

struct Selector {
    std::vector<SimpleSelector> chain; // never empty
    Location loc;
};

// The selectors of one rule set, never empty; the list begins where its first selector does.
using SelectorList = std::vector<Selector>;

// Media of "@media" or "@import": a medium as its identifier (as written), any other part of the
// list (a media query) as its text with runs of white space made one blank.
using MediaList = std::vector<std::string>;

} // namespace css
