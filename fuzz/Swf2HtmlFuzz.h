// The body of the Flash converter's fuzz target, shared with the replay test that runs its seeds
// and saved crash inputs in the normal build.
//
// The input is a movie for the converter the Flash checker uses (the buttons, its extra schemes and
// extensions), read from memory into a page in memory. A converted page is whole; a failure says
// why; the page never passes the output cap (plus the closing lines).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "../tests/checking/swf/SwfTestSupport.h"

namespace swf_fuzz {

inline void Require(bool condition)
{
    if (!condition)
        std::abort();
}

inline int FuzzSwf2Html(const uint8_t* data, size_t size)
{
    swf::HookConverter converter;
    swf::UseCheckerLists(converter);
    bool converted = converter.Run(std::string_view(reinterpret_cast<const char*>(data), size));
    std::string_view page = converter.page;
    constexpr std::string_view kClose = "</body>\n</html>\n";
    Require(page.size() <= Swf2HtmlConverter::kMaxOutputSize + kClose.size());
    if (converted) {
        Require(converter.messages.empty());
        Require(page.starts_with("<!DOCTYPE HTML PUBLIC"));
        Require(page.ends_with(kClose));
    } else {
        Require(converter.messages.starts_with("error: "));
    }
    return 0;
}

} // namespace swf_fuzz
