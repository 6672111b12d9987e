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

bool IsBlankAt(std::string_view s, size_t at)
{
    return at < s.size() && IsAsciiWhiteSpace(s[at]);
}

// Separators between words, not inside a run such as "=SUM(1;2)", "2.10", "e-mail" or "-5":
// a blank, or a separator with a blank on at least one side (or at the end).
bool StandsApart(std::string_view s, size_t at)
{
    return IsBlankAt(s, at) || (at > 0 && IsBlankAt(s, at - 1)) || at + 1 >= s.size() || IsBlankAt(s, at + 1);
}

// The leading separators off s, up to the last blank among them: a sign or a dot that begins
// the first word ("-5 degrees", ".NET") stays with it.
void RemoveLeadingSeparators(std::string& s)
{
    size_t first = 0;
    while (first < s.size() && IsTitleSeparator(s[first]))
        ++first;
    if (first < s.size()) {
        size_t blank = first == 0 ? std::string::npos : s.find_last_of(" \t\n", first - 1);
        first = blank == std::string::npos ? 0 : blank + 1;
    }
    s.erase(0, first);
}

// The first title-part separator that stands apart from its neighbours; the size when none.
size_t FindTitlePartSeparator(std::string_view title)
{
    for (size_t at = title.find_first_of(kTitlePartSeparators); at != std::string_view::npos;
         at = title.find_first_of(kTitlePartSeparators, at + 1)) {
        if (StandsApart(title, at))
            return at;
    }
    return title.size();
}

// The first place at or after from where a long short title may be cut: a title separator
// that stands apart.
size_t FindCutPoint(std::string_view s, size_t from)
{
    for (size_t at = s.find_first_of(kTitleSeparators, from); at != std::string_view::npos;
         at = s.find_first_of(kTitleSeparators, at + 1)) {
        if (StandsApart(s, at))
            return at;
    }
    return std::string_view::npos;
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
    size_t cut = FindTitlePartSeparator(title);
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
        std::string rest(title.substr(cut + 1));
        RemoveLeadingSeparators(rest);
        return CutTitle(rest.empty() ? title : std::string_view(rest));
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
            size_t separator = FindCutPoint(s, static_cast<size_t>(k));
            if (separator != std::string::npos) {
                s.resize(separator);
                TrimTrailingSeparators(s);
                break;
            }
        }
    }
    m_shortTitle = CutTitle(s);
}
