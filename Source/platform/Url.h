// The address library: recognises, resolves, canonicalises, cracks and encodes addresses, in
// place of the platform's URL services. Pure functions without global state, written by hand.
//
// Every address the model keeps has the "model form" that CanonicalizeUrl(..., Decode) gives:
// absolute, resolved, dot segments removed, scheme and host in lower case, default port dropped,
// escapes decoded except those that would turn data into delimiters (%2F %3F %23 %25 %26 %3D
// %2B %5C); control bytes and bytes that are not UTF-8 escaped, raw or not. Spaces and UTF-8
// stay raw. The form is idempotent and at most kMaxUrlLength bytes. EncodeForWire turns it
// into the printable ASCII that is sent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/HttpDate.h"

// Longest address the model keeps, in bytes; a longer one is refused, never cut.
inline constexpr size_t kMaxUrlLength = 2083;
// Longest host name, in bytes.
inline constexpr size_t kMaxHostLength = 255;

// Http, Https, Ftp, Gopher and File are hierarchical (an authority follows "//"); every other
// scheme is opaque: what follows the colon is kept as written and never resolved.
enum class UrlScheme { Unknown, Http, Https, Ftp, Gopher, File, News, Mailto, Javascript, Vbscript, Res, Socks };

// True for Http, Https, Ftp, Gopher and File.
bool IsHierarchicalScheme(UrlScheme scheme);

enum class UrlMode {
    Decode, // the model form
    Encode, // the model form with unsafe bytes of path, query and fragment percent-encoded
};

// The canonical form of an absolute address; nullopt when the text has no scheme, a bad host or
// port, a NUL byte, or a result longer than kMaxUrlLength.
std::optional<std::string> CanonicalizeUrl(std::string_view text, UrlMode mode);

// The reference resolved against an absolute hierarchical base, in canonical form. An absolute
// reference wins; one with the base's own hierarchical scheme and no "//" is relative. nullopt
// for an opaque or relative base and wherever CanonicalizeUrl fails.
std::optional<std::string> CombineUrl(std::string_view base, std::string_view reference, UrlMode mode);

struct UrlParts {
    UrlScheme scheme = UrlScheme::Unknown;
    std::string schemeText; // lower case, without the colon
    std::string user;       // as written
    std::string password;   // as written
    std::string host;       // without the brackets of an IPv6 literal
    uint16_t port = 0;      // explicit, else the scheme's default (0 when it has none)
    bool portExplicit = false;
    std::string path;  // path with the query, without the fragment; an opaque address's text
    std::string query; // "?..." or empty; also the tail of path
};

// Splits an absolute address into its parts. decodePath decodes every escape of the path (not of
// the query): only for turning a file address into a file path. nullopt for no scheme, a port
// outside 1-65535, an empty http or https host, a host with other characters than letters,
// digits, '-', '.', '_' and UTF-8, a NUL byte (raw or decoded), or more than kMaxUrlLength bytes.
std::optional<UrlParts> CrackUrl(std::string_view text, bool decodePath);

// Scheme, "://", host and, when explicit and not the default, ":" and the port
// ("http://www.qtest.localhost:8080"). "" for an address that does not crack or is opaque.
std::string RootUrl(std::string_view url);

// The form sent to the network: the host in ASCII (IDNA through libidn2), no fragment, and in
// user info, path and query every byte <= 0x20 or >= 0x7F, '"', '<', '>', '\', '^', '`', '{',
// '|', '}' and a '%' that starts no escape percent-encoded (and '@' in user info). The result
// is printable ASCII; nullopt when the address does not crack or its host has no ASCII form.
std::optional<std::string> EncodeForWire(std::string_view url);

// "file://" and the path with '%', '#', '?', '\', control bytes and bytes that are not UTF-8
// escaped, so that FileUrlToPath gives the path back. The path should be absolute.
std::string CreateFileUrl(std::string_view absolutePath);

// Text for the query of an address: every byte but ASCII letters, digits, "-._~" and
// "!$&'()*+,;=:@/?" as %XX (upper-case hex), so that '#', '%', blanks and non-ASCII bytes pass.
std::string EncodeUrlQueryText(std::string_view text);

// Appends one path segment (a file or folder name) for an address: ASCII letters, digits,
// "-._~", "!$&'()*+,;=", ":" and "@" as they are, every other byte ('%', '#', '?', '/', blanks,
// controls, non-ASCII) as %XX (upper-case hex), so that the server decodes the same bytes.
void AppendPathSegmentEncoded(std::string& out, std::string_view segment);

// The local path of "file:///p" or "file://localhost/p" with every escape decoded; nullopt for
// another scheme or host, or a path that holds NUL.
std::optional<std::string> FileUrlToPath(std::string_view url);
