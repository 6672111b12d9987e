// Parsing from memory through a parser context, so that well-formedness can be checked.
#include "platform/XmlParse.h"

#include <climits>
#include <optional>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/dict.h>

#include "platform/XmlErrors.h"
#include "platform/XmlLayer.h"

int XmlParserOptionFlags(const XmlParseOptions& options)
{
    int flags = XML_PARSE_NONET;
    if (options.kind == XmlSourceKind::Own)
        flags |= XML_PARSE_NOENT | XML_PARSE_HUGE;
    else if (options.kind == XmlSourceKind::Template)
        flags |= XML_PARSE_NOENT;
    if (!options.preserveWhiteSpace)
        flags |= XML_PARSE_NOBLANKS;
    if (options.forceUtf8)
        flags |= XML_PARSE_IGNORE_ENC;
    return flags;
}

XmlDocPtr ParseXmlMemory(std::string_view bytes, const char* url, const XmlParseOptions& options)
{
    if (bytes.size() > static_cast<size_t>(INT_MAX)) {
        XmlMessage message;
        message.level = XmlMessage::Level::Fatal;
        message.domain = XML_FROM_PARSER;
        message.code = XML_ERR_NO_MEMORY;
        message.text = "Document too large";
        ReportXmlMessage(std::move(message));
        return nullptr;
    }
    XmlParserCtxtPtr context(xmlNewParserCtxt());
    if (!context)
        return nullptr;
    const char* data = bytes.data() != nullptr ? bytes.data() : "";
    // A template's external entities and DTD stay unread: the loader refuses them all.
    std::optional<XmlRefuseLoadsScope> refuseLoads;
    if (options.kind == XmlSourceKind::Template)
        refuseLoads.emplace();
    XmlDocPtr doc(xmlCtxtReadMemory(context.get(), data, static_cast<int>(bytes.size()), url,
                                    options.forceUtf8 ? "UTF-8" : nullptr, XmlParserOptionFlags(options)));
    if (doc && !context->wellFormed)
        doc.reset();
    return doc;
}

XmlDocPtr NewXmlDoc()
{
    XmlDocPtr doc(xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0")));
    // Names are interned in the document's dictionary, as in parsed documents: a built tree then
    // holds each element and attribute name once.
    if (doc && (doc->dict = xmlDictCreate()) == nullptr)
        return nullptr;
    return doc;
}
