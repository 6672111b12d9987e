// Escaping of text and addresses where they become generated XML or HTML.
//
// Every escaper is linear in the length of its input and its output is safe inside a
// single- or double-quoted attribute as well as in element content. XmlSafeText, for text that a
// document tree takes and escapes when it is written, only drops what XML cannot hold.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Text for XML element content and attribute values. Control characters other than tab, line
// feed and carriage return are dropped; tab, LF, CR, '"', '&', '\'', '<' and '>' become decimal
// character references; invalid UTF-8, U+FFFE and U+FFFF become U+FFFD. A null text gives "".
std::string XmlEscape(const char* text);
std::string XmlEscape(std::string_view text);

// Text as XML may hold it, left unescaped, for writing into a document tree: control characters
// other than tab, line feed and carriage return are dropped; invalid UTF-8, U+FFFE and U+FFFF
// become U+FFFD. Markup characters stay as they are.
std::string XmlSafeText(std::string_view text);

// An address for an XML attribute: the five XML entities, bytes 0x21-0x7E copied, every other
// byte as %XX. The result is printable ASCII.
std::string XmlEscapeUrl(std::string_view address);

// Canonicaliser flags for addresses of local files: decode and no-encode.
inline constexpr uint32_t kCanonicalizeDecodeNoEncode = 0x30000000;

// Canonicalises an address; nullopt when it cannot. Registered by the URL module.
using UrlCanonicalizer = std::optional<std::string> (*)(std::string_view address, uint32_t flags);

// Registers (or with nullptr removes) the canonicaliser; safe at any time from any thread.
void SetUrlCanonicalizer(UrlCanonicalizer canonicalizer);

// The canonical form of a UTF-8 address of the given protocol kind, backslashes turned into
// slashes. Without a canonicaliser, or when it fails, the address as given (repaired).
std::string CanonicalizeUrlText(std::string_view address, int protocolKind);

// An address written raw between the quotes of an href: '&', '\'', '"', '<' and '>' as
// entities, control bytes as %XX, invalid UTF-8 as U+FFFD. An entity already in the address is
// escaped again, since addresses of the model hold none.
std::string EscapeUrlForHtml(std::string_view address);

// A file name as a relative address of one segment: every byte outside A-Z, a-z, 0-9 and
// "-._~" as %XX ("a b#c.png" gives "a%20b%23c.png"). Safe in any attribute and never read as a
// scheme, a fragment or a query.
std::string EscapeFileNameForUrl(std::string_view name);

// CanonicalizeUrlText followed by EscapeUrlForHtml.
std::string CanonicalizeUrlForHtml(std::string_view address, int protocolKind);
