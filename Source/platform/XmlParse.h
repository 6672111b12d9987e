// Parsing of XML text with the options that fit its source, and new empty documents.
#pragma once

#include <string_view>

#include "platform/XmlOwners.h"

// Where a document comes from decides how far the parser trusts it.
enum class XmlSourceKind {
    // Written or installed by the program: entities are replaced (templates need it) and the
    // parser's size and depth limits are off (the site XML nests a page per level).
    Own,
    // From the web or another person: entities stay references, nothing external is read, and
    // the parser's limits (depth 256, entity amplification, text sizes) stay on.
    Outside,
    // A map or export template the user put in a template folder: internal entities are
    // replaced, but nothing external (no DTD, no external entity) is read, and the parser's
    // limits stay on. Transforms by such a stylesheet run confined and bounded (XslLimits.h).
    Template,
};

struct XmlParseOptions {
    XmlSourceKind kind = XmlSourceKind::Own;
    // Without it, text nodes of white space only between elements are dropped.
    bool preserveWhiteSpace = false;
    // Reads the bytes as UTF-8 whatever their declaration says.
    bool forceUtf8 = false;
};

// The engine's parser option bits for the options (for the parsers of the XML layer's own files).
int XmlParserOptionFlags(const XmlParseOptions& options);

// The document the bytes hold; null when the parser gives none or the document is not
// well-formed. url (may be null) is the document's address for relative references and for
// messages. The parser's messages go to the calling thread's XmlErrorCapture.
XmlDocPtr ParseXmlMemory(std::string_view bytes, const char* url, const XmlParseOptions& options);

// A new empty document of version "1.0"; null when memory runs out.
XmlDocPtr NewXmlDoc();
