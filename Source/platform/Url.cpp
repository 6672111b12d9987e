// The address library: splitting by RFC 3986 appendix B, resolution by its section 5.2, the
// model form, cracking, root addresses and file addresses.
//
// Every step is one pass over the text, so hostile addresses (thousands of "../", long runs of
// escapes) cost linear time; the length limit is checked on the result, never by cutting.
#include "platform/Url.h"

#include "platform/AsciiCase.h"

#include <algorithm>
#include <arpa/inet.h>
#include <charconv>
#include <utility>
#include <vector>

#include "platform/UrlPercent.h"

namespace {

// Per-scheme rules read by splitting, canonicalising and cracking. A defaultPort of 0 means the
// scheme has none; ParsePort never yields 0 for written digits, so such a default never equals an
// explicit port.
struct SchemeInfo {
    std::string_view name;
    UrlScheme scheme;
    uint16_t defaultPort;
    bool hierarchical; // an authority follows "//"
    bool rootPath;     // an empty path becomes "/"
    // Only http and https set this; for them an empty host makes canonicalising and cracking fail.
    bool needsHost;
};

constexpr SchemeInfo kSchemes[] = {
    {"http", UrlScheme::Http, 80, true, true, true},
    {"https", UrlScheme::Https, 443, true, true, true},
    {"ftp", UrlScheme::Ftp, 21, true, true, false},
    {"gopher", UrlScheme::Gopher, 70, true, false, false},
    {"file", UrlScheme::File, 0, true, false, false},
    {"news", UrlScheme::News, 0, false, false, false},
    {"mailto", UrlScheme::Mailto, 0, false, false, false},
    {"javascript", UrlScheme::Javascript, 0, false, false, false},
    {"vbscript", UrlScheme::Vbscript, 0, false, false, false},
    {"res", UrlScheme::Res, 0, false, false, false},
    {"socks", UrlScheme::Socks, 0, false, false, false},
};
// Returned for any name or value not in the table. It is opaque, so an address with an
// unrecognised scheme keeps everything after its colon as written.
constexpr SchemeInfo kUnknownScheme{"", UrlScheme::Unknown, 0, false, false, false};

bool IsAsciiAlpha(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsAsciiDigit(char c)
{
    return c >= '0' && c <= '9';
}

// A case-insensitive linear search, so "HTTP" and "http" find the same entry. The reference points
// into static storage and stays valid.
const SchemeInfo& LookUpScheme(std::string_view name)
{
    for (const SchemeInfo& info : kSchemes)
        if (EqualsNoCase(info.name, name))
            return info;
    return kUnknownScheme;
}

const SchemeInfo& LookUpScheme(UrlScheme scheme)
{
    for (const SchemeInfo& info : kSchemes)
        if (info.scheme == scheme)
            return info;
    return kUnknownScheme;
}

// The parts of an address as written, views into its text.
struct Pieces {
    std::string_view scheme; // empty: none
    // Defaults to the unknown entry, so code that reads info never meets a null pointer, even when
    // no scheme was found.
    const SchemeInfo* info = &kUnknownScheme;
    bool hasAuthority = false;
    std::string_view authority;
    std::string_view path; // of an opaque address: everything after the colon
    bool hasQuery = false;
    std::string_view query; // without the '?'
    bool hasFragment = false;
    std::string_view fragment; // without the '#'
};

// Length of the scheme that ends at the first ':', 0 when the text starts with none.
size_t SchemeLength(std::string_view text)
{
    // Example: "mailto:a" gives 6 and "h-t.t+p:x" gives 7. "1a:x", "a b:x" and a text without a
    // colon give 0, so they are read as relative references.
    if (text.empty() || !IsAsciiAlpha(text[0]))
        return 0;
    for (size_t i = 1; i < text.size(); ++i) {
        char c = text[i];
        if (c == ':')
            return i;
        if (!IsAsciiAlpha(c) && !IsAsciiDigit(c) && c != '+' && c != '-' && c != '.')
            return 0;
    }
    return 0;
}

void SplitHierarchical(std::string_view text, Pieces& pieces)
{
    // Example: "//u@h:8/a?q#f" gives authority "u@h:8", path "/a", query "q" and fragment "f". The
    // has-flags tell an empty part from an absent one, so a lone "?" still yields an empty query
    // that is written back.
    if (text.starts_with("//")) {
        size_t end = std::min(text.find_first_of("/?#", 2), text.size());
        pieces.hasAuthority = true;
        pieces.authority = text.substr(2, end - 2);
        text.remove_prefix(end);
    }
    size_t pathEnd = std::min(text.find_first_of("?#"), text.size());
    pieces.path = text.substr(0, pathEnd);
    text.remove_prefix(pathEnd);
    if (text.starts_with('?')) {
        size_t queryEnd = std::min(text.find('#'), text.size());
        pieces.hasQuery = true;
        pieces.query = text.substr(1, queryEnd - 1);
        text.remove_prefix(queryEnd);
    }
    if (text.starts_with('#')) {
        pieces.hasFragment = true;
        pieces.fragment = text.substr(1);
    }
}

Pieces SplitUrl(std::string_view text)
{
    Pieces pieces;
    if (size_t length = SchemeLength(text)) {
        pieces.scheme = text.substr(0, length);
        pieces.info = &LookUpScheme(pieces.scheme);
        text.remove_prefix(length + 1);
        // Opaque schemes, unknown ones included, take everything after the colon as the path, '?'
        // and '#' included, so no query or fragment is split off.
        if (!pieces.info->hierarchical) {
            pieces.path = text;
            return pieces;
        }
    }
    SplitHierarchical(text, pieces);
    return pieces;
}

struct Authority {
    bool hasUserInfo = false;
    std::string_view userInfo;
    std::string_view host; // without brackets
    bool ipv6 = false;
    std::string_view port; // digits after the colon, possibly empty
};

// The last '@' ends the user info, as browsers read a stray '@'.
std::optional<Authority> SplitAuthority(std::string_view authority)
{
    Authority parts;
    // Example: "u:p@x@h:8080" gives user info "u:p@x", host "h" and port "8080".
    if (size_t at = authority.rfind('@'); at != std::string_view::npos) {
        parts.hasUserInfo = true;
        parts.userInfo = authority.substr(0, at);
        authority.remove_prefix(at + 1);
    }
    std::string_view rest;
    // After a bracketed host only nothing or ':' may follow: "[::1]:80" gives host "::1" and port
    // "80", while "[::1]x" or a missing ']' fails.
    if (authority.starts_with('[')) {
        size_t close = authority.find(']');
        if (close == std::string_view::npos)
            return std::nullopt;
        parts.ipv6 = true;
        parts.host = authority.substr(1, close - 1);
        rest = authority.substr(close + 1);
    } else {
        size_t colon = std::min(authority.find(':'), authority.size());
        parts.host = authority.substr(0, colon);
        rest = authority.substr(colon);
    }
    if (!rest.empty()) {
        if (rest[0] != ':')
            return std::nullopt;
        parts.port = rest.substr(1);
    }
    return parts;
}

// The port number; 0 for none (empty digits); nullopt outside 1-65535 or for other characters.
std::optional<uint16_t> ParsePort(std::string_view digits)
{
    // Empty digits, as in "h:", mean no port; callers then use the scheme's default.
    if (digits.empty())
        return uint16_t{0};
    uint32_t value = 0;
    for (char c : digits) {
        if (!IsAsciiDigit(c))
            return std::nullopt;
        // The check after each digit keeps the value below 655360, so the uint32_t never
        // overflows. "65536" fails at its last digit, "080" gives 80, and "0" fails below.
        value = value * 10 + static_cast<uint32_t>(c - '0');
        if (value > 65535)
            return std::nullopt;
    }
    if (value == 0)
        return std::nullopt;
    return static_cast<uint16_t>(value);
}

bool IsValidHostName(std::string_view host)
{
    // A '%', blank, ':' or other delimiter is refused. An empty host passes here; the callers
    // judge it by needsHost.
    if (host.size() > kMaxHostLength)
        return false;
    for (size_t i = 0; i < host.size();) {
        char c = host[i];
        if (static_cast<unsigned char>(c) >= 0x80) {
            // Non-ASCII bytes must form whole, well-formed UTF-8 characters. A stray continuation
            // byte or a cut sequence makes Utf8CharLength return 0, and the host fails.
            size_t length = Utf8CharLength(host, i);
            if (length == 0)
                return false;
            i += length;
            continue;
        }
        if (!IsAsciiAlpha(c) && !IsAsciiDigit(c) && c != '-' && c != '.' && c != '_')
            return false;
        ++i;
    }
    return true;
}

bool IsValidIpv6(std::string_view literal)
{
    // inet_pton needs a NUL-terminated text and string_view::copy writes none, so the literal is
    // copied into a buffer one byte longer than the longest IPv6 text. A longer literal is refused
    // before the copy.
    char text[INET6_ADDRSTRLEN + 1];
    if (literal.size() >= sizeof text)
        return false;
    literal.copy(text, literal.size());
    text[literal.size()] = '\0';
    in6_addr address;
    return inet_pton(AF_INET6, text, &address) == 1;
}

// Splits user info at its first ':' into user and password.
std::pair<std::string_view, std::string_view> SplitUserInfo(std::string_view userInfo)
{
    // Only the first ':' splits, so "a:b:c" gives user "a" and password "b:c". Without a colon the
    // whole text is the user and the password is empty.
    size_t colon = userInfo.find(':');
    if (colon == std::string_view::npos)
        return {userInfo, {}};
    return {userInfo.substr(0, colon), userInfo.substr(colon + 1)};
}

void AppendPort(std::string& out, uint16_t port)
{
    // A uint16_t has at most five digits, so eight bytes always suffice for to_chars.
    char digits[8];
    auto result = std::to_chars(digits, digits + sizeof digits, port);
    out += ':';
    out.append(digits, result.ptr);
}

// Removes "." and ".." segments of a path that is empty or starts with '/'; a ".." at the
// root is dropped.
std::string RemoveDotSegments(std::string_view path)
{
    // A path without "/." has no dot segment and is returned unchanged. "/.hidden" still takes the
    // slow path, where it is kept as an ordinary segment.
    if (path.find("/.") == std::string_view::npos)
        return std::string(path);
    std::vector<std::string_view> segments;
    bool endsInFolder = false;
    // Starts at 1 to skip the leading '/'. Example: "/a/b/../c" pushes a and b, pops b, pushes c
    // and gives "/a/c"; "/../x" drops the ".." at the root and gives "/x".
    for (size_t pos = 1;;) {
        size_t end = path.find('/', pos);
        bool last = end == std::string_view::npos;
        std::string_view segment = path.substr(pos, last ? std::string_view::npos : end - pos);
        if (segment == "..") {
            if (!segments.empty())
                segments.pop_back();
            // A final "." or ".." leaves the result naming a folder: "/a/b/.." gives "/a/", not
            // "/a".
            endsInFolder = last;
        } else if (segment == ".") {
            endsInFolder = last;
        } else {
            segments.push_back(segment);
        }
        if (last)
            break;
        pos = end + 1;
    }
    std::string result;
    result.reserve(path.size());
    for (std::string_view segment : segments) {
        result += '/';
        result += segment;
    }
    // An empty segment list still needs its root slash, so "/a/.." becomes "/".
    if (endsInFolder || segments.empty())
        result += '/';
    return result;
}

// The limit is applied to the finished text, so an overlong address is refused whole rather than
// cut.
std::optional<std::string> Bounded(std::string text)
{
    if (text.size() > kMaxUrlLength)
        return std::nullopt;
    return text;
}

// Trims white space and control bytes at both ends, deletes TAB, CR and LF inside and turns
// '\' into '/'. nullopt for a text with NUL.
std::optional<std::string> Prepare(std::string_view text)
{
    if (text.find('\0') != std::string_view::npos)
        return std::nullopt;
    auto trimmed = [](char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7F; };
    while (!text.empty() && trimmed(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && trimmed(text.back()))
        text.remove_suffix(1);
    std::string prepared;
    prepared.reserve(text.size());
    for (char c : text) {
        if (c == '\t' || c == '\r' || c == '\n')
            continue;
        prepared += c == '\\' ? '/' : c;
    }
    return prepared;
}

// The scheme is lower-cased, so "MAILTO:x" becomes "mailto:x". The rest is only repaired (control
// bytes and bad UTF-8 escaped), never decoded; Encode mode then escapes the unsafe bytes of that
// repaired text.
std::optional<std::string> CanonicalOpaque(std::string_view scheme, std::string_view rest, UrlMode mode)
{
    std::string url = LowerAsciiCopy(scheme);
    url += ':';
    if (mode == UrlMode::Decode) {
        AppendRepairedAsWritten(url, rest);
    } else {
        std::string model;
        AppendRepairedAsWritten(model, rest);
        AppendPercentEncoded(url, model);
    }
    return Bounded(std::move(url));
}

// "//", user info, host and port in the model form; nullopt for a bad host or port.
std::optional<std::string> CanonicalAuthority(const SchemeInfo& scheme, std::string_view authority)
{
    std::optional<Authority> parts = SplitAuthority(authority);
    if (!parts)
        return std::nullopt;
    std::string host;
    // An IPv6 literal is not percent-decoded. A reg-name is fully decoded before the check, so
    // "%41" becomes "a", while a decoded '/' makes the host invalid.
    if (parts->ipv6)
        host = parts->host;
    else
        AppendFullyDecoded(host, parts->host);
    for (char& c : host)
        c = AsciiLower(c);
    if (parts->ipv6 ? !IsValidIpv6(host) : !IsValidHostName(host))
        return std::nullopt;
    if (host.empty() && scheme.needsHost)
        return std::nullopt;
    std::optional<uint16_t> port = ParsePort(parts->port);
    if (!port)
        return std::nullopt;

    std::string out = "//";
    auto [user, password] = SplitUserInfo(parts->userInfo);
    // User info made only of empty parts, as in "@h" or ":@h", is dropped together with its '@'.
    // The user keeps a decoded ':' escaped, so it can never later read as the start of the
    // password.
    if (!user.empty() || !password.empty()) {
        AppendModelForm(out, user, true);
        if (!password.empty()) {
            out += ':';
            AppendModelForm(out, password, false);
        }
        out += '@';
    }
    if (parts->ipv6)
        out += '[' + host + ']';
    else
        out += host;
    if (*port != 0 && *port != scheme.defaultPort)
        AppendPort(out, *port);
    return out;
}

// A hierarchical address after resolution, its parts still as written.
struct Resolved {
    const SchemeInfo* scheme = &kUnknownScheme;
    bool hasAuthority = false;
    std::string_view authority;
    // Owned because resolution may build a merged path. The other parts stay views into the
    // prepared texts, which must outlive this value.
    std::string path;
    bool hasQuery = false;
    std::string_view query;
    bool hasFragment = false;
    std::string_view fragment;
};

// Here the scheme always comes from the table, because the unknown entry is opaque and never
// reaches this function; its lower-case table name is what gets written.
std::optional<std::string> CanonicalHierarchical(const Resolved& resolved, UrlMode mode)
{
    // Without "//" only an absolute path can follow ("file:/p"); the authority is then empty.
    if (!resolved.hasAuthority && !resolved.path.starts_with('/'))
        return std::nullopt;
    std::optional<std::string> authority = CanonicalAuthority(*resolved.scheme, resolved.authority);
    if (!authority)
        return std::nullopt;

    // In Encode mode, AppendModelForm also escapes a lone '%'. Each part then goes through
    // AppendPercentEncoded, which leaves existing escapes as they are.
    bool encode = mode == UrlMode::Encode;
    std::string decoded;
    AppendModelForm(decoded, resolved.path, false, encode);
    // Dot segments are removed after decoding, so "%2E%2E" also counts as "..". A decoded '/'
    // stays "%2F" and cannot form a new segment.
    std::string path = RemoveDotSegments(decoded);
    if (path.empty() && resolved.scheme->rootPath)
        path.push_back('/');
    std::string query;
    if (resolved.hasQuery)
        AppendModelForm(query, resolved.query, false, encode);
    std::string fragment;
    if (resolved.hasFragment)
        AppendRepairedAsWritten(fragment, resolved.fragment);

    // Trailing blanks are trimmed before parsing, so a decoded one at the very end stays
    // escaped, or the next pass would lose it.
    std::string& last = resolved.hasFragment ? fragment : resolved.hasQuery ? query : path;
    if (last.ends_with(' ')) {
        last.replace(last.size() - 1, 1, "%20");
    }

    std::string url(resolved.scheme->name);
    url += ':';
    url += *authority;
    auto append = [&](std::string_view part) {
        if (encode)
            AppendPercentEncoded(url, part);
        else
            url += part;
    };
    append(path);
    if (resolved.hasQuery) {
        url += '?';
        append(query);
    }
    if (resolved.hasFragment) {
        url += '#';
        append(fragment);
    }
    return Bounded(std::move(url));
}

std::optional<std::string> CanonicalFromPieces(const Pieces& pieces, UrlMode mode)
{
    // A relative reference on its own has no canonical form.
    if (pieces.scheme.empty())
        return std::nullopt;
    if (!pieces.info->hierarchical)
        return CanonicalOpaque(pieces.scheme, pieces.path, mode);
    Resolved resolved{pieces.info,     pieces.hasAuthority, pieces.authority,   std::string(pieces.path),
                      pieces.hasQuery, pieces.query,        pieces.hasFragment, pieces.fragment};
    return CanonicalHierarchical(resolved, mode);
}

// The reference's path appended to the base's folder.
std::string MergePaths(const Pieces& base, std::string_view referencePath)
{
    std::string merged;
    if (base.hasAuthority && base.path.empty()) {
        merged = "/";
    } else {
        size_t slash = base.path.rfind('/');
        if (slash != std::string_view::npos)
            merged = base.path.substr(0, slash + 1);
    }
    merged += referencePath;
    return merged;
}

} // namespace

// An unlisted value falls to the unknown entry and gives false.
bool IsHierarchicalScheme(UrlScheme scheme)
{
    return LookUpScheme(scheme).hierarchical;
}

std::optional<std::string> CanonicalizeUrl(std::string_view text, UrlMode mode)
{
    std::optional<std::string> prepared = Prepare(text);
    if (!prepared)
        return std::nullopt;
    return CanonicalFromPieces(SplitUrl(*prepared), mode);
}

std::optional<std::string> CombineUrl(std::string_view base, std::string_view reference, UrlMode mode)
{
    // Both texts are prepared before splitting. The Pieces views point into these two strings,
    // which live until CanonicalHierarchical returns.
    std::optional<std::string> preparedBase = Prepare(base);
    std::optional<std::string> preparedReference = Prepare(reference);
    if (!preparedBase || !preparedReference)
        return std::nullopt;
    Pieces basePieces = SplitUrl(*preparedBase);
    // An opaque base such as "mailto:x" cannot resolve references.
    if (basePieces.scheme.empty() || !basePieces.info->hierarchical)
        return std::nullopt;
    Pieces ref = SplitUrl(*preparedReference);
    // "http:page2.html" against an http base is relative, as browsers read it.
    bool sameSchemeRelative = !ref.scheme.empty() && ref.info == basePieces.info && !ref.hasAuthority;
    if (!ref.scheme.empty() && !sameSchemeRelative)
        return CanonicalFromPieces(ref, mode);

    Resolved target;
    target.scheme = basePieces.info;
    target.hasAuthority = ref.hasAuthority || basePieces.hasAuthority;
    target.authority = ref.hasAuthority ? ref.authority : basePieces.authority;
    target.hasQuery = ref.hasQuery;
    target.query = ref.query;
    // An authority or an absolute path replaces the base path. An empty path keeps the base path,
    // and also the base query when the reference has none of its own. Any other path is merged
    // with the base's folder.
    if (ref.hasAuthority || ref.path.starts_with('/')) {
        target.path = ref.path;
    } else if (ref.path.empty()) {
        target.path = basePieces.path;
        if (!ref.hasQuery) {
            target.hasQuery = basePieces.hasQuery;
            target.query = basePieces.query;
        }
    } else {
        target.path = MergePaths(basePieces, ref.path);
    }
    // The fragment always comes from the reference: "" against a base with "#f" drops it, while
    // "#g" keeps the base path and query.
    target.hasFragment = ref.hasFragment;
    target.fragment = ref.fragment;
    return CanonicalHierarchical(target, mode);
}

std::optional<UrlParts> CrackUrl(std::string_view text, bool decodePath)
{
    // Unlike CanonicalizeUrl, the text is not prepared, so blanks at the ends and any '\' stay in
    // the parts as written.
    if (text.size() > kMaxUrlLength || text.find('\0') != std::string_view::npos)
        return std::nullopt;
    Pieces pieces = SplitUrl(text);
    if (pieces.scheme.empty())
        return std::nullopt;
    const SchemeInfo& scheme = *pieces.info;
    UrlParts parts;
    parts.scheme = scheme.scheme;
    parts.schemeText = LowerAsciiCopy(pieces.scheme);
    if (!scheme.hierarchical) {
        // For an opaque address the path keeps the '?' and all that follows, and query repeats
        // that tail, so query is always the end of path.
        parts.path = pieces.path;
        if (size_t question = parts.path.find('?'); question != std::string::npos)
            parts.query = parts.path.substr(question);
        return parts;
    }

    if (pieces.hasAuthority) {
        std::optional<Authority> authority = SplitAuthority(pieces.authority);
        if (!authority)
            return std::nullopt;
        // The host is checked as written, neither decoded nor lower-cased, so an escape in a
        // reg-name makes cracking fail.
        if (authority->ipv6 ? !IsValidIpv6(authority->host) : !IsValidHostName(authority->host))
            return std::nullopt;
        std::optional<uint16_t> port = ParsePort(authority->port);
        if (!port)
            return std::nullopt;
        auto [user, password] = SplitUserInfo(authority->userInfo);
        parts.user = user;
        parts.password = password;
        parts.host = authority->host;
        parts.port = *port;
        // Only digits that give a non-zero port count as explicit. "h:" leaves the port implicit,
        // and the default is filled in below.
        parts.portExplicit = *port != 0;
    }
    if (parts.host.empty() && scheme.needsHost)
        return std::nullopt;
    if (!parts.portExplicit)
        parts.port = scheme.defaultPort;

    if (decodePath) {
        AppendFullyDecoded(parts.path, pieces.path);
        // Decoding can turn "%00" into a NUL, so the check is repeated on the decoded path.
        if (parts.path.find('\0') != std::string::npos)
            return std::nullopt;
    } else {
        parts.path = pieces.path;
    }
    if (parts.path.empty() && scheme.rootPath)
        parts.path.push_back('/');
    if (pieces.hasQuery) {
        parts.query = '?';
        parts.query += pieces.query;
        // The query is appended raw after any decoding, so its length is exactly the tail of path
        // that FileUrlToPath cuts off.
        parts.path += parts.query;
    }
    return parts;
}

std::string RootUrl(std::string_view url)
{
    std::optional<UrlParts> parts = CrackUrl(url, false);
    if (!parts)
        return {};
    const SchemeInfo& scheme = LookUpScheme(parts->scheme);
    if (!scheme.hierarchical)
        return {};
    std::string root = parts->schemeText + "://";
    if (parts->host.find(':') != std::string::npos)
        root += '[' + parts->host + ']';
    else
        root += parts->host;
    if (parts->portExplicit && parts->port != scheme.defaultPort)
        AppendPort(root, parts->port);
    return root;
}

std::string CreateFileUrl(std::string_view absolutePath)
{
    std::string url = "file://";
    if (!absolutePath.starts_with('/'))
        url += '/';
    url.reserve(url.size() + absolutePath.size());
    for (size_t i = 0; i < absolutePath.size(); ++i) {
        auto b = static_cast<unsigned char>(absolutePath[i]);
        if (b >= 0x80) {
            if (size_t length = Utf8CharLength(absolutePath, i)) {
                url.append(absolutePath, i, length);
                i += length - 1;
                continue;
            }
        }
        if (b >= 0x80 || b < 0x20 || b == 0x7F || b == '%' || b == '#' || b == '?' || b == '\\')
            AppendEscape(url, b);
        else
            url += static_cast<char>(b);
    }
    return url;
}

namespace {

// Appends text with ASCII letters, digits and the kept characters as they are, every other byte
// as %XX.
void AppendKeptOrEscaped(std::string& out, std::string_view text, std::string_view kept)
{
    // AppendEscape writes upper-case hex digits, so "a b" gives "a%20b".
    for (char c : text) {
        auto b = static_cast<unsigned char>(c);
        if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') ||
            kept.find(c) != std::string_view::npos)
            out += c;
        else
            AppendEscape(out, b);
    }
}

} // namespace

std::string EncodeUrlQueryText(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    // '/' and '?' are kept here but not in path segments: "a/b?c#d" gives "a/b?c%23d".
    AppendKeptOrEscaped(out, text, "-._~!$&'()*+,;=:@/?");
    return out;
}

void AppendPathSegmentEncoded(std::string& out, std::string_view segment)
{
    // "a/b" gives "a%2Fb", so a slash inside a name never splits the path.
    AppendKeptOrEscaped(out, segment, "-._~!$&'()*+,;=:@");
}

std::optional<std::string> FileUrlToPath(std::string_view url)
{
    std::optional<UrlParts> parts = CrackUrl(url, true);
    if (!parts || parts->scheme != UrlScheme::File)
        return std::nullopt;
    if (!parts->host.empty() && !EqualsNoCase(parts->host, "localhost"))
        return std::nullopt;
    std::string path = parts->path.substr(0, parts->path.size() - parts->query.size());
    if (path.empty())
        path.push_back('/');
    return path;
}
