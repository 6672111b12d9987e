// Text put into page scripts: every value goes in as a JSON string literal, never spliced.
#pragma once

#include <string>
#include <string_view>

// text (UTF-8) as a JSON string literal with its quotes. '<' and '>' are written as escapes so
// that no "</script>" appears, and U+2028 and U+2029 too, which older scripts do not accept in
// literals.
std::string JsonQuote(std::string_view text);
