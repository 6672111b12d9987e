// The wire form of an address: what reaches libcurl and request headers.
//
// libcurl refuses raw spaces and, in the C locale, raw non-ASCII host names, so both are
// turned into ASCII here. International host names go through libidn2 from UTF-8 directly,
// never through the locale.
#include <idn2.h>
#include <memory>

#include "platform/Url.h"
#include "platform/UrlPercent.h"

namespace {

bool IsAscii(std::string_view text)
{
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

std::optional<std::string> AsciiHost(const std::string& host)
{
    if (IsAscii(host))
        return host;
    uint8_t* lookup = nullptr;
    int rc =
        idn2_lookup_u8(reinterpret_cast<const uint8_t*>(host.c_str()), &lookup, IDN2_NFC_INPUT | IDN2_NONTRANSITIONAL);
    std::unique_ptr<uint8_t, void (*)(void*)> owned(lookup, idn2_free);
    if (rc != IDN2_OK || !lookup)
        return std::nullopt;
    std::string ascii(reinterpret_cast<const char*>(lookup));
    for (char c : ascii)
        if (c <= 0x20 || c >= 0x7F)
            return std::nullopt;
    return ascii;
}

// User info of the model form may hold a raw '@' (the last one ends it); on the wire it is
// escaped so that no reader can take an earlier '@' for the end.
void AppendUserInfoPart(std::string& out, std::string_view part)
{
    for (size_t at; (at = part.find('@')) != std::string_view::npos; part.remove_prefix(at + 1)) {
        AppendPercentEncoded(out, part.substr(0, at));
        out += "%40";
    }
    AppendPercentEncoded(out, part);
}

} // namespace

std::optional<std::string> EncodeForWire(std::string_view url)
{
    std::optional<UrlParts> parts = CrackUrl(url, false);
    if (!parts)
        return std::nullopt;
    std::string wire = parts->schemeText + ':';
    if (IsHierarchicalScheme(parts->scheme)) {
        std::optional<std::string> host = AsciiHost(parts->host);
        if (!host)
            return std::nullopt;
        wire += "//";
        if (!parts->user.empty() || !parts->password.empty()) {
            AppendUserInfoPart(wire, parts->user);
            if (!parts->password.empty()) {
                wire += ':';
                AppendUserInfoPart(wire, parts->password);
            }
            wire += '@';
        }
        if (host->find(':') != std::string::npos)
            wire += '[' + *host + ']';
        else
            wire += *host;
        if (parts->portExplicit)
            wire += ':' + std::to_string(parts->port);
    }
    AppendPercentEncoded(wire, parts->path);
    return wire;
}
