// The copy of a page that the markup parser reads: the page's bytes decoded to UTF-8 (the only
// encoding the parser program reads), and, for a page served as XML whose document type
// declaration names no DTD ("<!DOCTYPE html>"), a stand-in declaration of the XHTML 1.0
// Transitional DTD in its place, so that such a page is read for its well-formedness (with the
// DTD's entities) instead of as markup the parser knows nothing of. Pages served as HTML without
// a DTD go to the HTML5 tree builder and need no copy.
#pragma once

#include <string>
#include <string_view>

#include "platform/sgml/SgmlStream.h"
#include "platform/sgml/SgmlWire.h"

// The stand-in declaration: XHTML 1.0 Transitional.
inline constexpr std::string_view kXmlStandInDoctype =
    "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
    "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">";

struct MarkupCopy {
    std::string text; // UTF-8, without a byte-order mark
    // The page's own declaration names no DTD and was replaced by the stand-in.
    bool standIn = false;
    std::string doctypeName; // the page's own document type name
    SgmlPosition declarationEnd; // the page's own declaration's ">"
    SgmlColumnShift shift;       // moves positions of the copy back to the page's
};

// Decodes a page: a UTF-8 or UTF-16 byte-order mark decides (and is dropped); else the page's
// charset; else the encoding its XML declaration names; else none (valid UTF-8 stays, anything
// else reads as windows-1252). Invalid bytes become U+FFFD.
std::string DecodeMarkupPage(std::string_view bytes, std::string_view charset);

// The copy of a decoded page for a parse in that mode: in XML mode with the stand-in when the
// page's declaration names no DTD, else the page as it is.
MarkupCopy MakeMarkupCopy(std::string decoded, SgmlParseMode mode);
