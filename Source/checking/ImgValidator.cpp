// The picture checker: the fact readers' result as attributes of the current element.
#include "checking/ImgValidator.h"

#include <variant>

#include "checking/CheckerRegistry.h"
#include "checking/images/PictureFactReaders.h"
#include "foundation/DebugLog.h"
#include "foundation/Error.h"

void CImgValidator::ParseMimeType(const std::string& path, std::string_view mimeType)
{
    try {
        // A throw from the readers is logged and swallowed, and m_facts keeps whatever was read
        // before it.
        ReadImageFacts(path, mimeType, m_facts);
    } catch (CError* e) {
        CErrorHolder held(e);
        LogPrintf(LOG_ERRORS, "CImgValidator::ParseMimeType: caught error %u reading %s\n", held->GetCode(),
                  path.c_str());
    }
    for (const NamedFact& fact : ImageFactList(m_facts))
        std::visit([&](const auto& value) { SetAttributeVariant(fact.name, XmlValue(value)); }, fact.value);
}

void RegisterImgValidator()
{
    RegisterChecker("img", [](CValidator& creator) { return std::make_unique<CImgValidator>(creator); });
}
