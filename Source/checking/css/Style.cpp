// Applying declarations to the checker's style record.
#include "checking/css/Style.h"

#include <array>

#include "platform/AsciiCase.h"

namespace css {

namespace {

// Listed from smallest to largest. A match stores the entry itself, in lower case, whatever case
// was written.
constexpr std::array<std::string_view, 7> kSizeKeywords = {"xx-small", "x-small", "small", "medium",
                                                           "large",    "x-large", "xx-large"};

} // namespace

std::optional<Rgb> ColorOf(const Term& term)
{
    // Hash and rgb() terms carry the colour computed while parsing; it is unset for a hash that is
    // not 3 or 6 hex digits. Identifiers are looked up as colour keywords.
    switch (term.type) {
    case TermType::Hash:
    case TermType::RgbFunction:
        return term.rgb;
    case TermType::Ident:
        return Rgb::FromName(term.text);
    default:
        return std::nullopt;
    }
}

bool Style::Apply(std::string_view lowerName, const std::vector<Term>& terms)
{
    if (lowerName == "color" || lowerName == "background-color") {
        // Two terms ("red blue") or a term that is not a colour leave the style as it was and
        // return false.
        if (terms.size() != 1)
            return false;
        std::optional<Rgb> rgb = ColorOf(terms.front());
        if (!rgb)
            return false;
        (lowerName == "color" ? color : background) = rgb;
        return true;
    }
    if (lowerName == "background") {
        // Terms that are not colours are passed over: "url(x) #fff" sets the background to white.
        // Only the first colour counts.
        for (const Term& term : terms) {
            if (std::optional<Rgb> rgb = ColorOf(term)) {
                background = rgb;
                return true;
            }
        }
        return false;
    }
    if (lowerName == "font-size") {
        if (terms.size() != 1)
            return false;
        const Term& term = terms.front();
        if (term.type == TermType::Number) {
            // Any number, percentage or dimension applies as written; no unit or range is checked,
            // so "-3" and "12px" are both accepted.
            fontSize = FontSize{false, std::string(), term.number};
            return true;
        }
        if (term.type == TermType::Ident) {
            for (std::string_view keyword : kSizeKeywords) {
                if (EqualsNoCase(term.text, keyword)) {
                    fontSize = FontSize{true, std::string(keyword), Number{}};
                    return true;
                }
            }
        }
        return false;
    }
    return false;
}

} // namespace css
