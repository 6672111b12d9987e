// Choosing the filter by content and gathering its chunks.
#include "engines/documents/DocumentFilter.h"

#include <cstring>

#include "engines/documents/ByteSource.h"
#include "engines/documents/CompoundFile.h"
#include "engines/documents/ExcelText.h"
#include "engines/documents/PlainTextFilter.h"
#include "engines/documents/PowerPointText.h"
#include "engines/documents/PropertySet.h"
#include "engines/documents/WordText.h"
#include "foundation/MiscUtil.h"
#include "platform/AsciiCase.h"

namespace {

// The text of the compound file's own format; other compound files have properties only.
std::vector<std::string> CompoundFileText(const CompoundFile& file)
{
    std::vector<std::string> text;
    // The first stream found decides: a file holding both WordDocument and Workbook gives only the
    // Word text, and one with none of the three gives an empty list.
    if (file.HasStream("WordDocument"))
        ReadWordText(file, text);
    else if (file.HasStream("Workbook"))
        ReadExcelText(file, text);
    else if (file.HasStream("PowerPoint Document"))
        ReadPowerPointText(file, text);
    return text;
}

} // namespace

std::unique_ptr<DocumentFilter> DocumentFilter::Open(const std::string& path, std::string_view mimeType,
                                                     std::string_view charset)
{
    // A file that cannot be opened gives a null source, which OpenSource turns into a null filter.
    return OpenSource(OpenFileSource(path), mimeType, charset);
}

std::unique_ptr<DocumentFilter> DocumentFilter::OpenBytes(std::vector<uint8_t> bytes, std::string_view mimeType,
                                                          std::string_view charset)
{
    return OpenSource(MakeMemorySource(std::move(bytes)), mimeType, charset);
}

std::unique_ptr<DocumentFilter> DocumentFilter::OpenSource(std::unique_ptr<ByteSource> source,
                                                           std::string_view mimeType, std::string_view charset)
{
    if (!source)
        return nullptr;
    // Only these 8 bytes decide whether the input is a compound file; a shorter input cannot match
    // and goes on to the other tests.
    const std::vector<uint8_t> start = ReadPrefix(*source, sizeof kCompoundFileSignature);
    std::unique_ptr<DocumentFilter> filter(new DocumentFilter());
    if (start.size() == sizeof kCompoundFileSignature &&
        std::memcmp(start.data(), kCompoundFileSignature, sizeof kCompoundFileSignature) == 0) {
        // The source moves into the compound file here, so if that fails there is no fallback to
        // plain text and the filter is null.
        std::unique_ptr<CompoundFile> file = CompoundFile::Open(std::move(source));
        if (!file)
            return nullptr;
        // Summary properties come first, each under its own id, and the paragraphs follow under id
        // 0; a missing summary stream adds nothing.
        if (std::optional<StreamBytes> summary = file->ReadStream(kSummaryInformationStream))
            for (auto& [id, value] : ReadSummaryProperties(summary->bytes))
                filter->m_chunks.push_back({id, std::move(value)});
        for (std::string& paragraph : CompoundFileText(*file))
            filter->m_chunks.push_back({0, std::move(paragraph)});
        return filter;
    }
    const std::vector<uint8_t> pdf = ReadPrefix(*source, 5);
    // PDF content gives null whatever the MIME type claims.
    if (pdf.size() == 5 && std::memcmp(pdf.data(), "%PDF-", 5) == 0)
        return nullptr;
    // Any other input must be declared as a text/ type, compared without case; otherwise the
    // result is null.
    if (!StartsWithNoCase(mimeType, "text/"))
        return nullptr;
    // The whole input is read into memory at once, sized by Size(); a short read shrinks the
    // string to what arrived.
    std::string bytes(static_cast<size_t>(source->Size()), '\0');
    bytes.resize(source->ReadAt(0, reinterpret_cast<uint8_t*>(bytes.data()), bytes.size()));
    std::vector<std::string> paragraphs;
    ReadPlainText(bytes, charset, paragraphs);
    for (std::string& paragraph : paragraphs)
        filter->m_chunks.push_back({0, std::move(paragraph)});
    return filter;
}

std::optional<DocumentChunk> DocumentFilter::NextChunk()
{
    if (m_chunks.empty())
        return std::nullopt;
    // Chunks come out in the order OpenSource queued them, and once they are drained every call
    // gives nullopt.
    DocumentChunk chunk = std::move(m_chunks.front());
    m_chunks.pop_front();
    return chunk;
}

bool IsPdfDocument(std::string_view path, std::string_view mimeType)
{
    // Both tests are caseless substring searches, so ".pdf" anywhere in the path matches, as in
    // "a.PDF.txt".
    return FindNoCase(path, ".pdf").has_value() || FindNoCase(mimeType, "application/pdf").has_value();
}

std::string_view SummaryPropertyName(uint32_t propertyId)
{
    static constexpr std::string_view kNames[] = {"title",    "subject",  "author",     "keywords",
                                                  "comments", "template", "lastauthor", "revnumber"};
    // Ids outside the range give an empty name. Inside it, the name is kNames[propertyId -
    // kPropertyTitle], so kPropertyTitle gives "title" and each following id gives the next name.
    if (propertyId < kPropertyTitle || propertyId > kPropertyRevisionNumber)
        return {};
    return kNames[propertyId - kPropertyTitle];
}
