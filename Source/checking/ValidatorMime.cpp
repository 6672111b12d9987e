// CValidator's MIME questions, answered by the one kind table of the fetcher.
#include "checking/Validator.h"

#include "crawl/fetch/MimeKinds.h"

std::string_view CValidator::GetKindFromMimeType(std::string_view mimeType)
{
    return GetMimeKind(mimeType);
}

bool CValidator::IsCheckableMimeType(std::string_view mimeType)
{
    return IsCheckableMime(mimeType);
}

bool CValidator::IsTextMimeType(std::string_view mimeType)
{
    return IsTextMime(mimeType);
}
