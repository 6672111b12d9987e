// The document checker: a document's summary properties and paragraphs as model elements.
#include "checking/IFilterValidator.h"

#include <memory>
#include <optional>

#include "checking/CheckerRegistry.h"
#include "crawl/Page.h"
#include "engines/documents/DocumentFilter.h"
#include "engines/documents/PropertySet.h"
#include "engines/documents/TextChunks.h"
#include "foundation/DebugLog.h"
#include "foundation/Error.h"

namespace {

// Closes the element opened before it also when a DOM operation throws on the way; the normal
// path closes it with Close().
class ElementScope {
public:
    // Holds the checker only until Close() runs. A null pointer afterwards tells the destructor
    // that the element is already closed.
    explicit ElementScope(CValidator& checker) : m_checker(&checker) {}
    ~ElementScope()
    {
        if (m_checker == nullptr)
            return;
        // The error already leaving matters more than one met while closing.
        try {
            m_checker->CloseElement();
        } catch (CError* e) {
            // Errors travel as CError pointers, so one caught while closing is handed to
            // DeleteError instead of being dropped.
            DeleteError(e);
        } catch (...) {
        }
    }
    ElementScope(const ElementScope&) = delete;
    ElementScope& operator=(const ElementScope&) = delete;

    void Close()
    {
        // The pointer is cleared before closing. If CloseElement throws here, the destructor does
        // not try to close a second element.
        CValidator* checker = m_checker;
        m_checker = nullptr;
        checker->CloseElement();
    }

private:
    CValidator* m_checker;
};

} // namespace

void CIFilterValidator::ParseMimeType(const std::string& path, std::string_view mimeType)
{
    if (IsPdfDocument(path, mimeType))
        return;
    // Without a page, the filter opens with an empty charset and no page title is set.
    CPage* page = GetPage();
    std::unique_ptr<DocumentFilter> filter;
    try {
        filter = DocumentFilter::Open(path, mimeType, page != nullptr ? page->GetCharset().view() : std::string_view());
    } catch (CError* e) {
        // An open that throws is logged and leaves filter empty, so the document adds nothing, not
        // even an empty body.
        CErrorHolder held(e);
        LogPrintf(LOG_ERRORS, "CIFilterValidator::ParseMimeType: caught error %u opening %s\n", held->GetCode(),
                  path.c_str());
    }
    if (!filter)
        return;

    OpenElement("body", 1, 1, CTextAnalysis::kBlock);
    // Made right after body opens, so an exception from any chunk below still closes body.
    ElementScope body(*this);
    // NextChunk returns an empty optional at the end of the document, which ends the loop.
    while (std::optional<DocumentChunk> chunk = filter->NextChunk()) {
        if (chunk->propertyId == kPropertyTitle) {
            if (page != nullptr)
                page->SetTitle(chunk->text);
            OpenElement("title", 1, 1, CTextAnalysis::kNotProse);
            AppendText(chunk->text);
            CloseElement();
        } else if (chunk->IsProperty()) {
            OpenElement("meta", 1, 1, CTextAnalysis::kNotProse);
            SetAttributeUtf8("name", SummaryPropertyName(chunk->propertyId));
            SetAttributeUtf8("value", chunk->text);
            CloseElement();
        } else {
            // Body text is cut into pieces, and each piece is written as its own div.
            for (std::string_view piece : CutTextPieces(chunk->text)) {
                OpenElement("div", 1, 1, CTextAnalysis::kBlock);
                AppendText(piece);
                CloseElement();
            }
        }
    }
    body.Close();
}

void RegisterIFilterValidator()
{
    RegisterChecker("ifilter", [](CValidator& creator) { return std::make_unique<CIFilterValidator>(creator); });
}
