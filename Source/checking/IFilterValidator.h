// CIFilterValidator: the document checker (kind "ifilter": Word, Excel and PowerPoint files, PDF
// and text types). It reads a document through the document filter (engines/documents) and
// mirrors it under the page's "doc" as
//   <body><title>...</title><meta name="author" value="..."/>...<div>paragraph</div>...</body>
// (every element at line 1, column 1); the summary title also becomes the page's title. PDF
// documents and files no filter takes add nothing.
//
// It derives from the markup checker, as the Flash checker does, but never runs its parse: it
// overrides ParseMimeType and CheckBuffer.
#pragma once

#include <string>
#include <string_view>

#include "checking/HtmlValidator.h"

class CIFilterValidator : public CHtmlValidator {
public:
    explicit CIFilterValidator(CValidator& creator) : CHtmlValidator(creator) {}

    std::string GetKind() const override { return "ifilter"; }
    // Documents are only read from files.
    void CheckBuffer(const char*, size_t, std::string_view) override {}
    // The filter reads the whole document when it opens: a damaged part ends what it gives, and
    // what came before is written. "body" is closed on every path.
    void ParseMimeType(const std::string& path, std::string_view mimeType) override;
};

// Enters the document checker for "ifilter" in the checker registry.
void RegisterIFilterValidator();
