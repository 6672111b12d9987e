// CValidator: the checker framework. For now its static questions about MIME types, which the
// fetcher asks too; the table behind them lives with the fetcher, which this library builds on.
#pragma once

#include <string_view>

class CValidator {
public:
    // "html", "css", "jscript", "swf", "ifilter", "img", "media" or "unknown".
    static std::string_view GetKindFromMimeType(std::string_view mimeType);
    // A checker handles the type: its kind is not "unknown".
    static bool IsCheckableMimeType(std::string_view mimeType);
    // "text/" occurs in the type, or its kind is "html", "css" or "jscript".
    static bool IsTextMimeType(std::string_view mimeType);
};
