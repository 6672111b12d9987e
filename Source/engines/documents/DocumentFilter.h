// The document filter, standing in for the platform's document filters: the text and summary
// properties of a document as a sequence of chunks. Picked by the file's content, never by its
// name: compound files (Word, Excel and PowerPoint 97-2003 text; summary properties of any
// compound file) and, for text MIME types, plain text. PDF and every other format have no
// filter.
//
// Damaged input never throws: the chunks end where the damage was found.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A summary property (propertyId 2-9, see PropertySet.h) or a paragraph of text (propertyId 0).
// text is UTF-8 and never empty.
struct DocumentChunk {
    uint32_t propertyId = 0;
    std::string text;

    bool IsProperty() const { return propertyId != 0; }
    bool operator==(const DocumentChunk&) const = default;
};

class ByteSource;

class DocumentFilter {
public:
    // The filter for the file, or null when no filter takes it or it cannot be opened. mimeType
    // only lets plain text in ("text/..."); charset is the page's declared charset.
    static std::unique_ptr<DocumentFilter> Open(const std::string& path, std::string_view mimeType,
                                                std::string_view charset);
    // The same over bytes in memory.
    static std::unique_ptr<DocumentFilter> OpenBytes(std::vector<uint8_t> bytes, std::string_view mimeType,
                                                     std::string_view charset);

    // The summary properties first, in property-number order, then the text in document order;
    // nullopt after the last.
    std::optional<DocumentChunk> NextChunk();

private:
    DocumentFilter() = default;
    static std::unique_ptr<DocumentFilter> OpenSource(std::unique_ptr<ByteSource> source, std::string_view mimeType,
                                                      std::string_view charset);

    std::deque<DocumentChunk> m_chunks;
};

// Documents the checker leaves alone: ".pdf" in the path or "application/pdf" in the MIME type,
// both without case.
bool IsPdfDocument(std::string_view path, std::string_view mimeType);

// The model name of a summary property: "title" (2), "subject", "author", "keywords",
// "comments", "template", "lastauthor", "revnumber" (9); "" for other ids.
std::string_view SummaryPropertyName(uint32_t propertyId);
