// The "wsxml-option" instructions of a template.
#include "maps/XslTemplateOptions.h"

#include <string_view>

#include "foundation/XmlDoc.h"
#include "foundation/XmlNode.h"
#include "maps/SiteXml.h"

namespace {

struct TemplateOption {
    std::string_view value;
    uint32_t flag;
};

// "saveXmlLinks" and "ExportLinks" both map to kSiteXmlLinks.
constexpr TemplateOption kTemplateOptions[] = {
    {"saveXmlLinks", kSiteXmlLinks},         {"ExportLinks", kSiteXmlLinks},
    {"saveXmlMimeType", kSiteXmlMimeType},   {"saveXmlThumbs", kSiteXmlThumbs},
    {"saveXmlAllPages", kSiteXmlAllPages},   {"saveXmlMetaData", kSiteXmlMetaData},
};

} // namespace

uint32_t ReadXslTemplateOptions(const CXmlDoc& tpl)
{
    uint32_t flags = 0;
    // "//" matches instructions anywhere in the document, not only at the top level.
    for (XmlNode pi : tpl.SelectNodes("//processing-instruction('wsxml-option')")) {
        std::string value = GetAttributeText(ParsePIAttributes(pi), "value");
        // Every entry is compared and the flags are ORed, so a repeated option or a second name
        // for the same flag adds nothing more.
        for (const TemplateOption& option : kTemplateOptions) {
            if (value == option.value)
                flags |= option.flag;
        }
    }
    return flags;
}
