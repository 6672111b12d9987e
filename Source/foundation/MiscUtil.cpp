// FindNoCase, FindLastNoCase and the case-blind comparisons, HasStackSpace, HasTool, LightenColor and the
// providers.
#include "foundation/MiscUtil.h"

#include <algorithm>
#include <mutex>

#include "foundation/MessageTable.h"
#include "foundation/Prefs.h"
#include "platform/StackBounds.h"

namespace {

// Room kept below the caller for the work it does after asking, then the least that must
// remain beyond it.
constexpr uintptr_t kStackReserve = 0x1C000;
// Together with the reserve this makes 114,688 + 65,792 = 180,480 bytes, the figure HasStackSpace
// requires.
constexpr uintptr_t kStackMinimum = 65792;

// The shared predicate of std::search and std::find_end, so both searches compare characters the
// same way.
bool SameNoCase(char a, char b)
{
    return AsciiLower(a) == AsciiLower(b);
}

struct Providers {
    std::mutex mutex;
    BrowserVersionProvider browserVersion;
    SiteProvider site;
};

Providers& GetProviders()
{
    static Providers s_providers;
    return s_providers;
}

} // namespace

std::optional<size_t> FindNoCase(std::string_view text, std::string_view searched)
{
    if (text.empty())
        return std::nullopt;
    auto it = std::search(text.begin(), text.end(), searched.begin(), searched.end(), SameNoCase);
    // With an empty searched text, std::search returns the start and std::find_end returns the
    // end. The empty check keeps both of these results as finds instead of treating the end as
    // "not found".
    if (it == text.end() && !searched.empty())
        return std::nullopt;
    return static_cast<size_t>(it - text.begin());
}

std::optional<size_t> FindLastNoCase(std::string_view text, std::string_view searched)
{
    if (text.empty())
        return std::nullopt;
    auto it = std::find_end(text.begin(), text.end(), searched.begin(), searched.end(), SameNoCase);
    if (it == text.end() && !searched.empty())
        return std::nullopt;
    return static_cast<size_t>(it - text.begin());
}

bool HasStackSpace()
{
    StackBounds bounds = GetThreadStackBounds();
    // When the bounds are unknown the function answers true, so recursion is never stopped on
    // platforms where the bounds cannot be read.
    if (bounds.low == 0)
        return true; // bounds unknown: cannot tell
    // The frame address, not a local's: sanitizer builds keep locals on a heap "fake stack".
    auto here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    // The stack grows down toward bounds.low. The first test keeps the unsigned subtraction from
    // wrapping. Example: a frame 200,000 bytes above low passes; one 150,000 bytes above low
    // fails.
    return here > bounds.low && here - bounds.low > kStackReserve + kStackMinimum;
}

bool HasTool(size_t n)
{
    if (!HasGlobalPrefs())
        return false;
    // A null entry and an empty path both count as "no tool".
    const std::string* tool = GetGlobalPrefs().toolPaths.GetAt(n);
    return tool != nullptr && !tool->empty();
}

std::string LoadUtf8String(uint32_t id)
{
    return std::string(LoadStringTableText(id));
}

// The red channel is at shift 0, green at shift 8 and blue at shift 16; the top byte of the result
// stays zero. Example: 0x00102030 with amount 224 gives red 0x30+224=272, clamped to 255; green
// 256, clamped to 255; blue 240. The result is 0x00F0FFFF.
uint32_t LightenColor(uint32_t colour, int amount)
{
    uint32_t result = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        // The sum is computed in long long, so an extreme amount cannot overflow before the clamp.
        long long channel = static_cast<long long>((colour >> shift) & 0xFF) + amount;
        result |= static_cast<uint32_t>(std::clamp(channel, 0LL, 255LL)) << shift;
    }
    return result;
}

void SetBrowserVersionProvider(BrowserVersionProvider provider)
{
    Providers& providers = GetProviders();
    std::lock_guard lock(providers.mutex);
    providers.browserVersion = std::move(provider);
}

// The provider is copied under the lock and called outside it, so a provider may register a
// replacement without deadlocking. When no version is available, info is left unchanged.
uint32_t GetShdocvwVersion(DllVersionInfo& info)
{
    BrowserVersionProvider provider;
    {
        Providers& providers = GetProviders();
        std::lock_guard lock(providers.mutex);
        provider = providers.browserVersion;
    }
    std::optional<DllVersionInfo> version = provider ? provider() : std::nullopt;
    if (!version)
        return kResultFail;
    info = *version;
    return kResultOk;
}

void SetSiteProvider(SiteProvider provider)
{
    Providers& providers = GetProviders();
    std::lock_guard lock(providers.mutex);
    providers.site = std::move(provider);
}

std::string GetCurrentSiteTitle()
{
    std::function<std::string()> title;
    {
        Providers& providers = GetProviders();
        std::lock_guard lock(providers.mutex);
        // Only the one function is copied, so a provider may change the site provider while
        // answering.
        title = providers.site.currentSiteTitle;
    }
    return title ? title() : std::string();
}

bool HasCurrentSite()
{
    std::function<bool()> has;
    {
        Providers& providers = GetProviders();
        std::lock_guard lock(providers.mutex);
        has = providers.site.hasCurrentSite;
    }
    return has ? has() : false;
}
