// The texts a map prints for a page: its address (absolute or relative to its site, by the
// style's urlStyle), the short name of its address, and its label (by the style's titleStyle).
//
// Every text is plain UTF-8, never escaped, and comes from the page: outside input. A writer
// escapes it exactly once where it writes it (XmlEscape for XML content and alt texts,
// CanonicalizeUrlForHtml for links); it must never reach HTML or XML unescaped, and must not be
// escaped twice. Each call returns a text of its own, so workers may call them side by side.
#pragma once

#include <string>

class CMapStyle;
class CPage;

// "" without a style or page; the address relative to the page's site for urlStyle 1, else the
// absolute address of the page's own link.
std::string GetPageUri(const CMapStyle* style, const CPage* page);

// "" without a style or page; else by titleStyle: 0 the short title, 1 the title (each followed
// by a blank and the short name when the page's status is no success), 2 the short name, 4 the
// absolute address, 3 and any other value the short title followed by a blank and the short
// name when that differs from it and neither holds the other.
std::string GetPageLabel(const CMapStyle* style, const CPage* page);

// The last part of the page's address as written (or its absolute address when none was
// written): below the site's first page it starts at the "/" that ends that page's address;
// "http://" and "https://" are dropped; the part after the last "/" when it is not empty and
// names no "index." or "default." file, else the whole remaining text.
std::string GetUrlShortName(const CPage& page);
