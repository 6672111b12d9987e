// The addresses of annotated source views: a view file's name ends in ".view.htm" (older views
// in ".anno.htm"), and the web view shows it with "?" and the page's address behind the name.
#pragma once

#include <string>
#include <string_view>

// Whether ".view.htm" or ".anno.htm" occurs after the first character (letter case counts).
bool IsSourceViewUrl(std::string_view address);

// The address cut right after the first ".view.htm?" (the "?" kept), so that the page address
// behind it is dropped; otherwise the address unchanged.
std::string StripSourceViewQuery(std::string_view address);
