// CSwfValidator: the Flash checker (kind "swf"). A movie has no markup of its own, so it is
// converted into an HTML 4.01 Transitional page of its texts and of the address-like strings of
// its actions (Swf2HtmlConverter); the links of that page become links of the movie's page, and
// the page is mirrored by the markup checker under the element prefix "wsx-flash-", every element
// at the movie's position, with no markup message recorded (parse state 4).
#pragma once

#include <string>
#include <string_view>

#include "checking/HtmlValidator.h"

// The converter's extra lists (items separated by "|"): strings of these schemes pass as
// addresses, strings with these endings as names of pages.
inline constexpr std::string_view kSwfLinkSchemes = "file";
inline constexpr std::string_view kSwfLinkExtensions = "asp|aspx|php|pdf|png";

class CSwfValidator : public CHtmlValidator {
public:
    explicit CSwfValidator(CValidator& creator);

    std::string GetKind() const override { return "swf"; }
    // Movies are only read from files.
    void CheckBuffer(const char* /*data*/, size_t /*length*/, std::string_view /*mimeType*/) override {}
    // Converts the movie into a private temporary page, takes its links and mirrors it. A movie
    // that does not convert leaves the model, the page and the parse state as they were.
    void ParseMimeType(const std::string& path, std::string_view mimeType) override;
};

// Enters the checker's factory for "swf" in the checker registry.
void RegisterSwfValidator();
