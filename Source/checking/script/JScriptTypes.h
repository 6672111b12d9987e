// The value and location types of the script grammar, shared by the scanner, the parser class
// and the generated parser (which copies its stacks with memcpy: both must stay trivially
// copyable).
#pragma once

#include <cstdint>
#include <string_view>
#include <type_traits>

// Where a token or a grammar symbol lies. Columns are always 1: the script checker counts lines
// only. The member names are the generated parser's.
struct JsLocation {
    int first_line = 1;
    int first_column = 1;
    int last_line = 1;
    int last_column = 1;
};

// The value of a token or a grammar symbol: a token's text, which points into the scanner's list
// of token texts (a null text: no token read yet), and for a symbol that opened an element
// (function, block, statement, expression) the level of that element among the open ones.
struct JsValue {
    std::string_view text;
    int32_t level = 0;
};

static_assert(std::is_trivially_copyable_v<JsLocation> && std::is_trivially_copyable_v<JsValue>);
