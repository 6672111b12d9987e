// The checker kind of a MIME type, and the two questions the fetcher asks of it: whether a
// checker handles the type (so the body is worth downloading) and whether it is text (so line
// ends are normalised in the stored file). The checking library answers the same questions
// through these functions.
#pragma once

#include <string_view>

// "html", "css", "jscript", "swf", "ifilter", "img", "media" or "unknown"; exact comparison.
std::string_view GetMimeKind(std::string_view mimeType);
// The kind is not "unknown".
bool IsCheckableMime(std::string_view mimeType);
// "text/" occurs in the type, or the kind is "html", "css" or "jscript".
bool IsTextMime(std::string_view mimeType);
