// Sample movies made with the builder: the movies of the golden pages in tests/data/swf, the
// seeds of the fuzz target and the benchmark's large movie.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "SwfBuilder.h"

namespace swf {

// A text record of font showing text, each character a glyph of the font whose code it is.
TextRecord TextOf(uint16_t font, const std::vector<uint16_t>& codes, std::u16string_view text,
                  std::optional<int16_t> y = std::nullopt);

struct GoldenMovie {
    const char* name; // the golden page is tests/data/swf/<name>.htm
    std::string movie;
    bool hook; // converted by the hook converter with the checker's lists, else by the plain one
};
std::vector<GoldenMovie> GoldenMovies();

// Tags of every kind the converter reads, a little of each (no End tag).
std::string RichTags();

// A version 8 movie of about size bytes: text of every kind, fonts and actions, over and over.
std::string BusyMovie(size_t size, bool compressed);

} // namespace swf
