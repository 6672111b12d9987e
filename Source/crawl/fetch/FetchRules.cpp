// The fetch decisions, and the settings every request reads.
#include "crawl/fetch/FetchRules.h"

#include <algorithm>
#include <cstdio>

#include "foundation/Prefs.h"
#include "foundation/RunState.h"
#include "platform/Url.h"

std::chrono::milliseconds GetPageTimeout()
{
    return std::chrono::milliseconds(std::max<int32_t>(GetGlobalPrefs().pageTimeout, 0));
}

bool IsStopRequested()
{
    return IsStoppingOrExiting(GetRunState());
}

bool IsUnchangedSinceLastFetch(const CPageHeaders& previous, FILETIME newLastModified, FILETIME now, bool refetch)
{
    // A page whose check found markup faults (1002) was fetched whole as well: without this, every
    // such page would be fetched and checked again by each update.
    bool fetched = previous.status == HttpOk || previous.status == HttpMarkupErrors;
    return fetched && previous.lastModified == newLastModified && previous.expires > now && !refetch;
}

std::optional<std::string> RefererFor(std::string_view ownerAddress, size_t maxLength)
{
    // A crawled page's quoted address may hold line ends; none of it may become a header line.
    std::string clean;
    clean.reserve(ownerAddress.size());
    for (char c : ownerAddress)
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F)
            clean += c;
    std::optional<UrlParts> parts = CrackUrl(clean, false);
    if (!parts || (parts->scheme != UrlScheme::Http && parts->scheme != UrlScheme::Https) || !parts->user.empty() ||
        !parts->password.empty())
        return std::nullopt;
    std::optional<std::string> wire = EncodeForWire(clean);
    if (!wire)
        return std::nullopt;
    if (wire->size() > maxLength) {
        size_t cut = maxLength;
        // An escape is three bytes: never keep only its start.
        if (cut >= 1 && (*wire)[cut - 1] == '%')
            cut -= 1;
        else if (cut >= 2 && (*wire)[cut - 2] == '%')
            cut -= 2;
        wire->resize(cut);
    }
    return wire;
}

std::string PageFileExtension(std::string_view extension)
{
    std::string kept;
    for (char c : extension.substr(0, kMaxPageFileExtension))
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
            kept += c;
    return kept.empty() ? "htm" : kept;
}

std::string MakePageFileName(std::string_view folder, const void* page, std::string_view extension)
{
    char pointer[32];
    std::snprintf(pointer, sizeof(pointer), "%p.", page);
    std::string name(folder);
    name += pointer;
    name += PageFileExtension(extension);
    if (name.size() > kMaxPageFileName)
        name.resize(kMaxPageFileName);
    return name;
}
