// IsSourceViewUrl and StripSourceViewQuery.
#include "maps/sourceview/SourceViewUrl.h"

namespace {

bool OccursAfterFirst(std::string_view address, std::string_view name)
{
    // The search starts at index 1, so a name at the very start of the address does not count.
    size_t found = address.find(name, 1);
    return found != std::string_view::npos;
}

} // namespace

bool IsSourceViewUrl(std::string_view address)
{
    return OccursAfterFirst(address, ".view.htm") || OccursAfterFirst(address, ".anno.htm");
}

std::string StripSourceViewQuery(std::string_view address)
{
    constexpr std::string_view kName = ".view.htm?";
    // Only ".view.htm?" is searched for, so ".anno.htm" addresses and names without a "?" come
    // back whole.
    size_t found = address.find(kName);
    if (found == std::string_view::npos)
        return std::string(address);
    return std::string(address.substr(0, found + kName.size()));
}
