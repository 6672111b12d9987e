// The address library behind the escapers' canonicaliser hook.
#include "foundation/UrlHooks.h"

#include "foundation/Escape.h"
#include "platform/Url.h"

namespace {

// The decode flags ask for the model form; flags 0 for the form with unsafe bytes escaped.
std::optional<std::string> CanonicalizeWithFlags(std::string_view address, uint32_t flags)
{
    return CanonicalizeUrl(address, (flags & kCanonicalizeDecodeNoEncode) != 0 ? UrlMode::Decode : UrlMode::Encode);
}

} // namespace

void RegisterUrlCanonicalizer()
{
    SetUrlCanonicalizer(&CanonicalizeWithFlags);
}
