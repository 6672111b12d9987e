// Small shared services: case-insensitive search, the stack guard for deep recursion,
// string-table texts, colour lightening, and the providers through which higher layers
// answer questions asked down here (browser engine version, current site).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/AsciiCase.h" // EqualsNoCase, CompareNoCase

// The position of the first occurrence of searched in text; ASCII letters compare without
// case, other bytes exactly. "" is found at 0 in a non-empty text; an empty text finds nothing.
std::optional<size_t> FindNoCase(std::string_view text, std::string_view searched);
// The position of the last occurrence, compared as FindNoCase does; "" is found at the end of a
// non-empty text. Linear in the text for a short searched text.
std::optional<size_t> FindLastNoCase(std::string_view text, std::string_view searched);

// True when more than 180,480 bytes of this thread's stack remain below the caller (a
// reserve of 0x1C000 bytes plus 65,792). Deep tree walks stop descending when it is false.
bool HasStackSpace();

// True when entry n of the global "Tool Paths" setting exists and is not empty (false before
// the global settings exist).
bool HasTool(size_t n);

// A string-table text as UTF-8; empty when absent.
std::string LoadUtf8String(uint32_t id);

// A COLORREF (0x00BBGGRR) with amount (negative allowed) added to red, green and blue, each
// clamped to 0-255.
uint32_t LightenColor(uint32_t colour, int amount);

inline constexpr uint32_t kResultOk = 0;
inline constexpr uint32_t kResultFail = 0x80004005;

// The version block of the embedded browser engine.
struct DllVersionInfo {
    uint32_t major = 0;
    uint32_t minor = 0;
    uint32_t build = 0;
    uint32_t platform = 0;
};

// Registered by the application for its browser engine; none when the engine is missing.
using BrowserVersionProvider = std::function<std::optional<DllVersionInfo>()>;
void SetBrowserVersionProvider(BrowserVersionProvider provider);

// Fills info from the provider: kResultOk, or kResultFail without a provider or a version.
uint32_t GetShdocvwVersion(DllVersionInfo& info);

// Questions about the current site, answered by the web once it exists.
struct SiteProvider {
    std::function<std::string()> currentSiteTitle; // title of the current site's first page
    std::function<bool()> hasCurrentSite;           // whether there is a current site at all
};
void SetSiteProvider(SiteProvider provider);

// The title of the current site's first page; "" without a provider or a first page.
std::string GetCurrentSiteTitle();
// Whether a site is current; false without a provider.
bool HasCurrentSite();
