// The character entity names the link extractor decodes: the four markup entities and the
// HTML 4 Latin-1 set. Names match without case; where a name exists in two cases (Agrave and
// agrave) the case of its first letter picks the character.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

struct HtmlEntity {
    std::string_view name;
    char32_t character;
};

// Every name the extractor knows, in table order.
std::span<const HtmlEntity> GetHtmlEntities();

struct HtmlEntityMatch {
    char32_t character = 0;
    size_t length = 0; // bytes of the name matched; 0 when no name matches
};

// The longest known name at the start of letters (the text after '&'), matched without case.
HtmlEntityMatch MatchHtmlEntity(std::string_view letters);

// The character a numeric reference stands for: U+FFFD for 0, surrogates, values above
// U+10FFFF and characters XML 1.0 does not allow. digits are decimal or (hex) hexadecimal digits
// of any length.
char32_t DecodeNumericReference(std::string_view digits, bool hex);
