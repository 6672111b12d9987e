// Fuzz target: charset decoding, UTF-8 repair and the escapers over any label and bytes.
// The first input byte is the label length; the label follows, then the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <libxml/parser.h>

#include "foundation/Escape.h"
#include "foundation/TextConvert.h"
#include "foundation/Utf8.h"

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

// The escaped text must be well-formed both as element content and in a quoted attribute.
void CheckWellFormedXml(const std::string& escaped)
{
    std::string document = "<a x='" + escaped + "' y=\"" + escaped + "\">" + escaped + "</a>";
    xmlDocPtr doc = xmlReadMemory(document.data(), static_cast<int>(document.size()), "fuzz.xml", "UTF-8",
                                  XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    Check(doc != nullptr);
    xmlFreeDoc(doc);
}

// No raw quote or angle bracket, and every ampersand starts one of the escaper's entities.
void CheckHtmlAttributeSafe(const std::string& text)
{
    static constexpr std::string_view kEntities[] = {"&amp;", "&#39;", "&quot;", "&lt;", "&gt;"};
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        Check(c != '\'' && c != '"' && c != '<' && c != '>');
        if (c != '&')
            continue;
        bool known = false;
        for (std::string_view entity : kEntities)
            known = known || std::string_view(text).substr(i, entity.size()) == entity;
        Check(known);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    size_t labelLength = data[0] < size - 1 ? data[0] : size - 1;
    std::string_view label(reinterpret_cast<const char*>(data + 1), labelLength);
    std::string_view text(reinterpret_cast<const char*>(data + 1 + labelLength), size - 1 - labelLength);

    Check(IsValidUtf8(CharsetToUtf8(label, text)));
    uint32_t codePage = labelLength >= 2 ? (static_cast<uint32_t>(data[1]) << 8 | data[2]) * 7 : 0;
    Check(IsValidUtf8(CodePageToUtf8(codePage, text)));

    const std::string repaired = RepairUtf8(text);
    Check(IsValidUtf8(repaired));
    Check(IsValidUtf8(text) == (repaired == text));
    Check(WideToUtf8(OsToWide(text)) == repaired);

    CheckWellFormedXml(XmlEscape(text));

    for (char c : XmlEscapeUrl(text))
        Check(c >= 0x21 && c <= 0x7E);

    const std::string href = CanonicalizeUrlForHtml(text, labelLength % 3);
    CheckHtmlAttributeSafe(href);
    Check(IsValidUtf8(href));
    return 0;
}
