// What a rule set's declarations say about its look, as far as the style-sheet checker reads it:
// the text colour, the background colour and the font size. Names and values are otherwise not
// interpreted.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "checking/css/Records.h"

namespace css {

struct FontSize {
    bool predefined = false; // a keyword from xx-small to xx-large
    std::string keyword;     // that keyword, lower case
    Number number;           // else the number, percentage or dimension
};

// The colour a term names: a hash of 3 or 6 hex digits, rgb() or a colour keyword.
std::optional<Rgb> ColorOf(const Term& term);

class Style {
public:
    std::optional<Rgb> color;      // unset until a declaration sets it
    std::optional<Rgb> background; // unset until a declaration sets it
    std::optional<FontSize> fontSize;

    // Applies one declaration (name in lower case); true when it changed the style:
    //   color, background-color: one term that is a colour
    //   background: the first term that is a colour sets the background
    //   font-size: one term, a size keyword or a number, percentage or dimension
    // Any other declaration, or another form of these, does not apply.
    bool Apply(std::string_view lowerName, const std::vector<Term>& terms);
};

} // namespace css
