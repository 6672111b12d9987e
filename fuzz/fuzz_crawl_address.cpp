// Fuzz target: link texts as hostile pages write them, resolved against a base, compared,
// matched as patterns; host names keyed by domain; content types parsed. No crash; an address
// that is accepted is at most 2,083 bytes and holds no CR or LF.
//
// Input: one byte n, then n bytes of base address, then the link text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "crawl/Link.h"
#include "crawl/Page.h"
#include "crawl/PageHeaders.h"
#include "crawl/Site.h"
#include "platform/Url.h"

namespace {

void Require(bool condition)
{
    if (!condition)
        std::abort();
}

void CheckAccepted(const CLink& link)
{
    if (link.GetProtocol() == ProtocolOther)
        return;
    std::string_view url = link.GetAbsoluteUrl().view();
    Require(url.size() <= kMaxUrlLength);
    Require(url.find_first_of("\r\n") == std::string_view::npos);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    std::string_view input(reinterpret_cast<const char*>(data), size);
    size_t baseLength = std::min<size_t>(static_cast<uint8_t>(input[0]), input.size() - 1);
    std::string base(input.substr(1, baseLength));
    std::string text(input.substr(1 + baseLength));
    {
        CLink start(LinkNormal, base, nullptr);
        CheckAccepted(start);
        CPage page(start, nullptr);
        CLink link(LinkNormal, text, &page);
        CheckAccepted(link);
        CLink ownerless(LinkNormal, text, nullptr);
        CheckAccepted(ownerless);
        CLink pattern(LinkPattern, text, nullptr);
        volatile bool sink = CLink::IsSameUrl(link, start) || CLink::IsSameUrl(start, ownerless) ||
                             start.MatchesPattern(&pattern) || link.MatchesPattern(&pattern);
        (void)sink;
        (void)link.GetRootUrl();
        (void)link.GetFileName();
        (void)link.GetExtension();
        std::string key = GetDomainKey(link.GetHostName());
        Require(key.size() <= link.GetHostName().size());
        (void)IsSameDomain(text, base);
        (void)RewriteRepeatedQuery(text);
    }
    CPageHeaders headers;
    headers.SetContentType(text);
    headers.AddCookie(text);
    Require(headers.mimeType.view().find(';') == std::string_view::npos);
    return 0;
}
