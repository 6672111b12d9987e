// Page labels and address texts of maps.
#include "maps/PageLabels.h"

#include <string_view>

#include "crawl/Link.h"
#include "crawl/Page.h"
#include "crawl/Site.h"
#include "foundation/MiscUtil.h"
#include "foundation/Utf8.h"
#include "maps/MapStyle.h"

namespace {

// Where the last character of text starts: a whole UTF-8 character, or the last byte when the
// text does not end in one.
size_t LastCharacterStart(std::string_view text)
{
    size_t start = text.size() - 1;
    while (start > 0 && text.size() - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
        --start;
    Utf8Char last = DecodeUtf8Char(text, start);
    return last.valid && start + last.length == text.size() ? start : text.size() - 1;
}

bool NamesDefaultDocument(std::string_view part)
{
    return FindNoCase(part, "index.").has_value() || FindNoCase(part, "default.").has_value();
}

// The short title, followed by a blank and the short name when the page failed.
std::string WithNameOnFailure(std::string_view title, const CPage& page)
{
    std::string label(title);
    if (!page.IsStatusOk())
        label += " " + GetUrlShortName(page);
    return label;
}

} // namespace

std::string GetPageUri(const CMapStyle* style, const CPage* page)
{
    if (style == nullptr || page == nullptr)
        return {};
    if (style->GetUrlStyle() == kUrlRelative)
        return page->GetRelativeUrl();
    return page->GetOwnLink().GetAbsoluteUrl().str();
}

std::string GetUrlShortName(const CPage& page)
{
    const CLink& own = page.GetOwnLink();
    std::string_view text = own.GetWrittenUrl().view();
    if (text.empty())
        text = own.GetAbsoluteUrl().view();

    const CPage* first = page.GetSite() != nullptr ? page.GetSite()->GetFirstPage() : nullptr;
    if (first != nullptr && first != &page) {
        std::string_view firstUrl = first->GetOwnLink().GetAbsoluteUrl().view();
        // The rest keeps the separator that ended the first page's address.
        if (!firstUrl.empty() && StartsWithNoCase(text, firstUrl))
            text.remove_prefix(LastCharacterStart(firstUrl));
    }
    if (StartsWithNoCase(text, "http://"))
        text.remove_prefix(7);
    if (StartsWithNoCase(text, "https://"))
        text.remove_prefix(8);

    size_t slash = text.rfind('/');
    if (slash != std::string_view::npos) {
        std::string_view part = text.substr(slash + 1);
        if (!part.empty() && !NamesDefaultDocument(part))
            return std::string(part);
    }
    return std::string(text);
}

std::string GetPageLabel(const CMapStyle* style, const CPage* page)
{
    if (style == nullptr || page == nullptr)
        return {};
    switch (style->GetTitleStyle()) {
    case kTitleShort:
        return WithNameOnFailure(page->GetShortTitle().view(), *page);
    case kTitleFull:
        return WithNameOnFailure(page->GetTitle().view(), *page);
    case kTitleShortName:
        return GetUrlShortName(*page);
    case kTitleAbsoluteUrl:
        return page->GetOwnLink().GetAbsoluteUrl().str();
    default:
        break;
    }
    // kTitleShortAndName and every unknown value; the comparisons keep letter case.
    std::string_view title = page->GetShortTitle().view();
    std::string label(title);
    std::string name = GetUrlShortName(*page);
    if (name != title && title.find(name) == std::string_view::npos &&
        std::string_view(name).find(title) == std::string_view::npos)
        label += " " + name;
    return label;
}
