// Page titles and short titles.
#include "crawl/browser/PageTitle.h"

#include <algorithm>

#include "crawl/Page.h"
#include "crawl/Site.h"
#include "foundation/MiscUtil.h"
#include "foundation/Prefs.h"
#include "foundation/Utf8.h"
#include "platform/AsciiCase.h"

namespace {

// Short titles longer than this are cut at a separator near it.
constexpr size_t kShortTitleCut = 24;

bool IsTitleSeparator(char c)
{
    return kTitleSeparators.find(c) != std::string_view::npos;
}

void RemoveLeadingSeparators(std::string& s)
{
    size_t first = 0;
    while (first < s.size() && IsTitleSeparator(s[first]))
        ++first;
    s.erase(0, first);
}

// Every title separator off the end.
std::string WithoutTrailingSeparators(std::string_view s)
{
    while (!s.empty() && IsTitleSeparator(s.back()))
        s.remove_suffix(1);
    return std::string(s);
}

std::string CutTitle(std::string_view text)
{
    return std::string(Utf8Truncate(text, kMaxTitleLength));
}

// A title that is a local path ("C:\..."): its file name without folder and extension.
bool IsLocalPathTitle(std::string_view title)
{
    return title.size() >= 3 && title[0] >= 'A' && title[0] <= 'Z' && title[1] == ':' && title[2] == '\\';
}

std::string FileNameOfPath(std::string_view path)
{
    size_t slash = path.find_last_of("\\/");
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    size_t dot = name.rfind('.');
    if (dot != std::string_view::npos)
        name = name.substr(0, dot);
    return std::string(name);
}

} // namespace

void TrimTrailingSeparators(std::string& s)
{
    while (s.size() > 1 && IsTitleSeparator(s.back()))
        s.pop_back();
}

void RemoveTitleWords(std::string_view words, std::string& s)
{
    size_t start = 0;
    while (start < words.size()) {
        size_t end = words.find_first_of(kTitleSeparators, start);
        if (end == std::string_view::npos)
            end = words.size();
        std::string_view word = words.substr(start, end - start);
        start = end + 1;
        if (word.empty())
            continue;
        std::optional<size_t> found = FindNoCase(s, word);
        if (!found)
            continue;
        size_t at = *found;
        if (at == 0 && word.size() < s.size() && IsAsciiWhiteSpace(s[word.size()]))
            s.erase(0, word.size());
        else if (at + word.size() == s.size() && (at == 0 || IsAsciiWhiteSpace(s[at - 1])))
            s.erase(at);
    }
    RemoveLeadingSeparators(s);
    TrimTrailingSeparators(s);
}

void CPage::SetTitle(std::string_view title)
{
    // Nothing but blanks leaves the title as it was.
    if (std::all_of(title.begin(), title.end(), IsAsciiWhiteSpace))
        return;
    m_title = CutTitle(title);
    if (m_shortTitle.empty() || GetStatus() != HttpOk)
        DeriveShortTitle();
    if (m_site != nullptr)
        m_site->AddTitle(*this);
}

std::string CPage::GetTitleCore() const
{
    std::string_view title = m_title.view();
    size_t cut = std::min(title.find_first_of(kTitlePartSeparators), title.size());
    if (IsLocalPathTitle(title))
        return CutTitle(FileNameOfPath(title));
    const CPage* first = m_site != nullptr ? m_site->GetFirstPage() : nullptr;
    if (first == this)
        return CutTitle(WithoutTrailingSeparators(title.substr(0, cut)));
    std::optional<size_t> siteName;
    if (first != nullptr && !first->GetShortTitle().empty())
        siteName = FindNoCase(title, first->GetShortTitle().view());
    // "Page - Site": the site's name after the separator names the site, not the page.
    if (siteName && cut != 0 && *siteName > cut)
        return CutTitle(WithoutTrailingSeparators(title.substr(0, cut)));
    if (cut < title.size()) {
        size_t rest = cut + 1;
        while (rest < title.size() && IsTitleSeparator(title[rest]))
            ++rest;
        return CutTitle(rest < title.size() ? title.substr(rest) : title);
    }
    return CutTitle(title);
}

void CPage::DeriveShortTitle()
{
    if (m_ownLink != nullptr && m_ownLink->GetRelation() == RelationOutside) {
        std::string_view url = GetUrl().view();
        for (std::string_view prefix : {"http://www.", "http://", "ftp://"}) {
            if (url.substr(0, prefix.size()) != prefix)
                continue;
            std::string_view rest = url.substr(prefix.size());
            if (!rest.empty() && rest.back() == '/')
                rest.remove_suffix(1);
            m_shortTitle = CutTitle(rest);
            return;
        }
    }
    std::string s = GetTitleCore();
    const CPage* first = m_site != nullptr ? m_site->GetFirstPage() : nullptr;
    RemoveTitleWords(first != nullptr ? first->GetShortTitle().view() : std::string_view(), s);
    if (HasGlobalPrefs())
        RemoveTitleWords(GetGlobalPrefs().noiseWords, s);
    if (s.empty())
        s = GetTitleCore();

    size_t length = s.size();
    if (length > kShortTitleCut && m_ownLink != nullptr) {
        std::string fileName = m_ownLink->GetFileName();
        std::optional<size_t> at = fileName.empty() ? std::nullopt : FindNoCase(s, fileName);
        if (at) {
            s.erase(0, *at);
            length = s.size();
        }
    }
    RemoveLeadingSeparators(s);
    TrimTrailingSeparators(s);
    if (length > kShortTitleCut) {
        for (int k = static_cast<int>(kShortTitleCut) + 1; k >= 0; --k) {
            size_t separator = s.find_first_of(kTitleSeparators, static_cast<size_t>(k));
            if (separator != std::string::npos) {
                s.resize(separator);
                TrimTrailingSeparators(s);
                break;
            }
        }
    }
    m_shortTitle = CutTitle(s);
}
