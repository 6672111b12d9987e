// The page model's own parts: the page properties on "doc", the response headers, the incoming
// and outgoing links, and the content length and weight of pages. Every name and value here is
// part of the contract with the rule files.
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <unordered_set>

#include "checking/Validator.h"
#include "checking/Whois.h"
#include "crawl/BrowserControl.h"
#include "crawl/Page.h"
#include "crawl/Site.h"
#include "crawl/Web.h"
#include "foundation/DebugLog.h"
#include "foundation/Prefs.h"
#include "foundation/ProductVersion.h"
#include "foundation/RunState.h"
#include "foundation/Utf8.h"
#include "foundation/XmlXPath.h"
#include "platform/FileTime.h"
#include "platform/UnicodeCase.h"

namespace {

// Days reported when the domain's dates were not looked up.
constexpr int32_t kDomainDaysUnknown = 10000;
constexpr size_t kMaxHostName = 255;
constexpr size_t kMaxCookieName = 30;
constexpr size_t kMaxAnchor = 1023;
constexpr int kTopWordRanks = 4;
constexpr int kWeightLevels = 4;
constexpr int64_t kSecondsPerDay = 86400;

int32_t Clamp32(int64_t value)
{
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// Truncated toward zero; NaN gives 0.
int32_t Clamp32(double value)
{
    if (std::isnan(value))
        return 0;
    return static_cast<int32_t>(std::clamp(std::trunc(value), double{INT32_MIN}, double{INT32_MAX}));
}

int32_t Count32(size_t count)
{
    return static_cast<int32_t>(std::min<size_t>(count, INT32_MAX));
}

// CR, LF and tab become spaces and every run of spaces one space.
std::string NormaliseDocType(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '\r' || c == '\n' || c == '\t')
            c = ' ';
        if (c == ' ' && !out.empty() && out.back() == ' ')
            continue;
        out += c;
    }
    return out;
}

// Each cookie's text up to its first ';', at most 30 bytes (whole characters), and a space.
std::string CookieNames(const std::vector<std::string>& cookies)
{
    std::string names;
    for (const std::string& cookie : cookies) {
        std::string_view text = cookie;
        text = text.substr(0, text.find(';'));
        names += Utf8Truncate(text, kMaxCookieName);
        names += ' ';
    }
    return names.empty() ? std::string("Used in JavaScript") : names;
}

bool IsAsciiPunctuation(char c)
{
    return (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') || (c >= '{' && c <= '~');
}

// A keyword-list entry as rules compare it: lower case, ASCII punctuation as spaces.
std::string NormalisePhrase(std::string_view entry)
{
    std::string phrase = Utf8ToLower(entry);
    std::replace_if(phrase.begin(), phrase.end(), IsAsciiPunctuation, ' ');
    return phrase;
}

// The text after the first '#' of the link as written, cut to 1023 bytes of whole characters;
// none when nothing follows a '#'.
std::optional<std::string_view> AnchorOf(const CLink& link)
{
    std::string_view written = link.GetWrittenUrl().view();
    size_t hash = written.find('#');
    if (hash == std::string_view::npos || hash + 1 == written.size())
        return std::nullopt;
    return Utf8Truncate(written.substr(hash + 1), kMaxAnchor);
}

void AddPhrases(XmlNode doc, const char* format, const std::vector<std::string>& entries)
{
    char name[64];
    for (size_t i = 0; i < entries.size(); ++i) {
        std::snprintf(name, sizeof name, format, static_cast<int>(i + 1));
        SetAttr(doc, name, NormalisePhrase(entries[i]));
    }
}

// The text of the page folded as the phrase lists are, with every run of XML blanks made one
// blank: the phrase rules test the whole page against this once instead of folding the page's
// text in XPath for each phrase. Set only while a phrase list has entries; folded: the text when
// it was folded already from the same model.
void AddFoldedText(XmlNode doc, const CPrefs& prefs, std::optional<std::string> folded)
{
    if (!HasPhraseLists(prefs))
        return;
    if (folded)
        SetAttr(doc, "wsx-folded-text", *folded);
    else
        SetAttr(doc, "wsx-folded-text", FoldedPageText(doc));
}

} // namespace

bool HasPhraseLists(const CPrefs& prefs)
{
    return !prefs.seoKeywordList.GetItems().empty() || !prefs.errorKeywordList.GetItems().empty();
}

std::string FoldedPageText(XmlNode doc)
{
    std::string folded = NormalisePhrase(TextContent(doc));
    std::string text;
    text.reserve(folded.size());
    for (char c : folded) {
        bool blank = c == ' ' || c == '\t' || c == '\r' || c == '\n';
        if (!blank)
            text += c;
        else if (!text.empty() && text.back() != ' ')
            text += ' ';
    }
    if (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

namespace {

void AddTopWords(XmlNode doc, const CTextAnalysis& totals)
{
    std::vector<std::pair<std::string, uint32_t>> top = totals.GetTopWords();
    uint32_t rawWords = totals.GetRawWords();
    char name[64];
    for (int rank = 1; rank <= kTopWordRanks; ++rank) {
        std::string word;
        uint32_t count = 0;
        if (static_cast<size_t>(rank) <= top.size())
            std::tie(word, count) = top[static_cast<size_t>(rank - 1)];
        int64_t ratio = rawWords != 0 ? static_cast<int64_t>(count) * 100 / rawWords : 0;
        std::snprintf(name, sizeof name, "wsx-most_frequent_word%d", rank);
        SetAttr(doc, name, word);
        std::snprintf(name, sizeof name, "wsx-most-frequent-word%d-count", rank);
        SetAttr(doc, name, Clamp32(static_cast<int64_t>(count)));
        std::snprintf(name, sizeof name, "wsx-most-frequent-word%d-ratio", rank);
        SetAttr(doc, name, Clamp32(ratio));
    }
}

// Whole days from the domain's WHOIS dates; only for pages of the main site while a check runs.
void AddDomainDays(XmlNode doc, const CPage& page)
{
    int32_t age = kDomainDaysUnknown;
    int32_t expiry = kDomainDaysUnknown;
    const CWeb& web = GetWeb();
    if (page.GetSite() != nullptr && page.GetSite() == web.GetMainSite() && GetRunState() == kRunChecking) {
        std::string host = page.GetOwnLink().GetHostName();
        int64_t now = FileTimeToUnixTime(GetSystemFileTime());
        age = Clamp32((now - GetDomainCreated(host)) / kSecondsPerDay);
        expiry = Clamp32((GetDomainExpiry(host) - now) / kSecondsPerDay);
    }
    SetAttr(doc, "wsx-domain-age-days", age);
    SetAttr(doc, "wsx-domain-expiry-days", expiry);
}

void AddTextStatistics(XmlNode doc, const CTextAnalysis& totals)
{
    SetAttr(doc, "wsx-longest-paragraph", Clamp32(static_cast<int64_t>(totals.GetLongestParagraph())));
    SetAttr(doc, "wsx-longest-sentence", Clamp32(static_cast<int64_t>(totals.GetLongestSentence())));
    SetAttr(doc, "wsx-longest-word", Clamp32(static_cast<int64_t>(totals.GetLongestWord())));
    SetAttr(doc, "wsx-sentence-count", Clamp32(static_cast<int64_t>(totals.GetSentences())));
    SetAttr(doc, "wsx-syllable-count", Clamp32(static_cast<int64_t>(totals.GetSyllables())));
    SetAttr(doc, "wsx-raw-word-count", Clamp32(static_cast<int64_t>(totals.GetRawWords())));
    SetAttr(doc, "wsx-word-count", Clamp32(static_cast<int64_t>(totals.GetWords())));
    SetAttr(doc, "wsx-proper-noun-count", Clamp32(static_cast<int64_t>(totals.GetProperNouns())));
    SetAttr(doc, "wsx-flesch-reading-ease", Clamp32(static_cast<double>(FleschReadingEase(totals))));
    SetAttr(doc, "wsx-gunning-fog", Clamp32(GunningFog(totals)));
}

// The anchor test of incoming links: whether any "id" or "name" attribute of the model has the
// anchor as its value. The values are gathered in one walk of the model when the first anchor is
// asked for (the elements added after it carry neither attribute); a model the walk cannot see
// whole is asked through XPath, the anchor bound as a string, each distinct anchor once.
class AnchorTest {
public:
    explicit AnchorTest(XmlNode document) : m_document(document) {}

    bool IsBroken(std::string_view anchor)
    {
        if (!m_gathered) {
            m_gathered = true;
            Gatherer gatherer(m_values);
            m_complete = WalkXmlTree(m_document, gatherer);
        }
        if (m_complete)
            return m_values.count(std::string(anchor)) == 0;
        std::string key(anchor);
        if (auto known = m_results.find(key); known != m_results.end())
            return known->second;
        std::string error;
        if (!m_query)
            m_query = CXPathQuery::Compile("//@id[. = $a] | //@name[. = $a]", error);
        bool broken = true;
        if (m_query) {
            std::optional<std::vector<XmlNode>> nodes = m_query->Select(m_document, {{"a", key}}, error);
            broken = !nodes || nodes->empty();
        }
        m_results.emplace(std::move(key), broken);
        return broken;
    }

private:
    // The values of the attributes "id" and "name" outside any namespace, as //@id and //@name
    // select them.
    class Gatherer : public XmlTreeVisitor {
    public:
        explicit Gatherer(std::unordered_set<std::string>& values) : m_values(values) {}
        void Element(XmlNode, std::string_view, bool) override {}
        void Attribute(XmlNode attribute, std::string_view localName, bool inNamespace) override
        {
            if (!inNamespace && (localName == "id" || localName == "name"))
                m_values.insert(Value(attribute));
        }
        void Text(XmlNode) override {}

    private:
        std::unordered_set<std::string>& m_values;
    };

    XmlNode m_document;
    bool m_gathered = false;
    bool m_complete = false;
    std::unordered_set<std::string> m_values;
    std::optional<CXPathQuery> m_query;
    std::map<std::string, bool> m_results;
};

void AddWeight(std::unordered_set<const CPage*>& seen, int64_t& total, const CPage& page, int level,
               PageLengths* lengths)
{
    if (!seen.insert(&page).second)
        return;
    total += lengths != nullptr ? lengths->Of(page) : GetPageContentLength(page);
    if (level >= kWeightLevels || page.GetOwnLink().GetType() == LinkEmbedded)
        return;
    for (const auto& link : page.GetOutgoingLinks()) {
        int32_t type = link->GetType();
        if ((type == LinkEmbedded || type == LinkParsed) && link->GetTargetPage() != nullptr)
            AddWeight(seen, total, *link->GetTargetPage(), level + 1, lengths);
    }
}

} // namespace

int64_t GetPageContentLength(const CPage& page)
{
    if (uint32_t stored = page.GetHeaders().contentLength; stored != 0)
        return stored;
    CBrowserControl* browser = GetBrowser();
    if (browser == nullptr)
        return 0;
    struct stat info {};
    if (::stat(browser->GetPageFileName(page).c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return 0;
    return static_cast<int64_t>(info.st_size);
}

int64_t PageLengths::Of(const CPage& page)
{
    auto [found, added] = m_lengths.try_emplace(&page, 0);
    if (added)
        found->second = GetPageContentLength(page);
    return found->second;
}

int64_t GetPageWeight(const CPage& page, PageLengths* lengths)
{
    if (lengths != nullptr)
        if (auto kept = lengths->m_weights.find(&page); kept != lengths->m_weights.end())
            return kept->second;
    std::unordered_set<const CPage*> seen;
    int64_t total = 0;
    AddWeight(seen, total, page, 0, lengths);
    if (lengths != nullptr)
        lengths->m_weights.emplace(&page, total);
    return total;
}

void CValidator::AddPageProperties(XmlNode doc)
{
    const CPage* page = GetPage();
    if (page == nullptr || Type(doc) != XmlNodeType::Element)
        return;
    const CWeb& web = GetWeb();
    CPrefs& prefs = GetGlobalPrefs();
    const CLink& own = page->GetOwnLink();
    const CPageHeaders& headers = page->GetHeaders();
    const CValidator& root = GetRoot();

    int32_t outside = 0;
    int32_t inside = 0;
    for (const auto& link : page->GetOutgoingLinks()) {
        outside += link->GetRelation() == RelationOutside ? 1 : 0;
        inside += link->GetRelation() == RelationInside ? 1 : 0;
    }

    SetAttr(doc, "wsx-app-build", static_cast<int32_t>(kProductBuildNumber));
    SetAttr(doc, "wsx-doctype", NormaliseDocType(page->GetDocType().view()));
    SetAttr(doc, "wsx-fullurl", page->GetUrl().view());
    SetAttr(doc, "wsx-host-name", Utf8Truncate(own.GetHostName(), kMaxHostName));
    SetAttr(doc, "wsx-onsite-links-in",
            Count32(std::count_if(page->GetIncomingLinks().begin(), page->GetIncomingLinks().end(),
                                  [](const CLink* link) { return link->GetType() != LinkTargetPage; })));
    SetAttr(doc, "wsx-offsite-links-out", outside);
    SetAttr(doc, "wsx-onsite-links-out", inside);
    SetAttr(doc, "wsx-page-depth", page->GetDepth());
    SetAttr(doc, "wsx-click-depth", page->GetMinLinkDepth());
    SetAttr(doc, "wsx-mime-type", page->GetContentType().view());
    std::string_view expected = page->GetExpectedMimeType().view();
    SetAttr(doc, "wsx-expected-mime-type", expected.empty() ? std::string_view("*/*") : expected);
    SetAttr(doc, "wsx-type", root.m_kind);
    SetAttr(doc, "wsx-has-cookies", headers.cookies.empty() ? 0 : 1);
    SetAttr(doc, "wsx-cookie-names", CookieNames(headers.cookies));
    AddDomainDays(doc, *page);
    SetAttr(doc, "wsx-download-secs", static_cast<int32_t>(headers.downloadTime / 1000));
    SetAttr(doc, "wsx-link-type", own.GetType());
    SetAttr(doc, "wsx-parsing-aborted", root.m_parseState);
    SetAttr(doc, "wsx-on-start-site", page->GetSite() != nullptr && page->GetSite() == web.GetMainSite() ? 1 : 0);
    SetAttr(doc, "wsx-max-page-weight", prefs.maxPageWeight.Get());
    SetAttr(doc, "wsx-is-offsite", own.GetRelation() == RelationOutside ? 1 : 0);
    SetAttr(doc, "wsx-last-modified", FormatHttpDate(headers.lastModified));
    SetAttr(doc, "wsx-last-modified-timestamp", static_cast<int64_t>(headers.lastModified));
    SetAttr(doc, "wsx-charset", headers.charset.empty() ? std::string_view("iso-8859-1") : headers.charset.view());
    if (const CSite* site = page->GetSite()) {
        const TitleEntry& entry = site->GetTitleEntry(*page);
        SetAttr(doc, "wsx-duplicate-title-count", entry.count);
        if (entry.firstPage != nullptr)
            SetAttr(doc, "wsx-duplicate-title-fullurl", entry.firstPage->GetUrl().view());
    }
    bool success = page->IsStatusOk();
    SetAttr(doc, "wsx-http-status", success ? static_cast<int32_t>(HttpOk) : page->GetStatus());
    SetAttr(doc, "wsx-http-status-text", success ? std::string("OK") : page->GetStatusText());
    if (const CPage* referrer = own.GetOwnerPage())
        SetAttr(doc, "wsx-http-referrer", referrer->GetUrl().view());
    AddTopWords(doc, root.m_textAnalysis);
    AddPhrases(doc, "wsx-key-phrase%d", prefs.seoKeywordList.GetItems());
    AddPhrases(doc, "wsx-err-phrase%d", prefs.errorKeywordList.GetItems());
    std::optional<std::string> folded;
    folded.swap(GetRoot().m_foldedText);
    AddFoldedText(doc, prefs, std::move(folded));
    AddTextStatistics(doc, root.m_textAnalysis);
    // The pages' files do not change while the properties are made: the weights of the pages this
    // one links to share their resources' lengths.
    PageLengths lengths;
    SetAttr(doc, "wsx-content-length", Clamp32(lengths.Of(*page)));
    SetAttr(doc, "wsx-uncompressed-length", Clamp32(static_cast<int64_t>(headers.bytesRead)));
    // What a page budget cut short: the body ("ErrPageTooLarge"), the mirroring of the page.
    if (headers.bodyCut) {
        SetAttr(doc, "wsx-body-cut-at", Clamp32(static_cast<int64_t>(headers.bytesRead)));
        if (headers.contentLength != 0)
            SetAttr(doc, "wsx-announced-length", Clamp32(static_cast<int64_t>(headers.contentLength)));
    }
    if (!root.m_parseLimit.empty())
        SetAttr(doc, "wsx-parsing-limit", root.m_parseLimit);
    SetAttr(doc, "wsx-page-weight", Clamp32(GetPageWeight(*page, &lengths)));
    int64_t locations = 0;
    for (const CIssue& issue : page->GetIssues())
        locations += static_cast<int64_t>(issue.positions.size());
    SetAttr(doc, "wsx-issue-count", CountPrioritisedIssues(*page));
    SetAttr(doc, "wsx-issue-location-count", Clamp32(locations));

    // The children go under "doc" itself, wherever a checker left the current node, and no page
    // budget holds them back: they are the site's own model.
    XmlNode current = GetRoot().m_current;
    GetRoot().m_current = doc;
    struct PropertiesScope {
        bool& flag;
        explicit PropertiesScope(bool& f) : flag(f) { flag = true; }
        ~PropertiesScope() { flag = false; }
    } properties(GetRoot().m_addingProperties);
    OpenOwnElement("wsx-http-headers", 1, 1);
    for (const auto& [name, value] : headers.otherHeaders) {
        XmlNode header = OpenOwnElement("wsx-http-header", 1, 1);
        SetAttr(header, "name", name.view());
        SetAttr(header, "value", value.view());
        CloseElement();
    }
    CloseElement();

    AnchorTest anchors(GetRoot().m_dom.Document());
    OpenOwnElement("wsx-linksin", 1, 1);
    for (const CLink* link : page->GetIncomingLinks()) {
        // The check's own link to the target of a site-wide rule is no page's link: only that
        // rule judges the target.
        if (link->GetType() == LinkTargetPage)
            continue;
        XmlNode element = OpenOwnElement("wsx-link", link->GetLine(), link->GetColumn());
        SetAttr(element, "full-url", link->GetAbsoluteUrl().view());
        if (const CPage* owner = link->GetOwnerPage()) {
            SetAttr(element, "referrer-url", owner->GetUrl().view());
            SetAttr(element, "referrer-pageid", owner->GetPageId());
        }
        if (std::optional<std::string_view> anchor = AnchorOf(*link)) {
            SetAttr(element, "anchor", *anchor);
            if (element && anchors.IsBroken(*anchor))
                SetAttr(element, "broken-anchor", *anchor);
        }
        CloseElement();
    }
    CloseElement();

    OpenOwnElement("wsx-linksout", 1, 1);
    for (const auto& link : page->GetOutgoingLinks()) {
        XmlNode element = OpenOwnElement("wsx-link", link->GetLine(), link->GetColumn());
        SetAttr(element, "full-url", link->GetAbsoluteUrl().view());
        if (const CPage* target = link->GetTargetPage()) {
            std::string_view targetExpected = target->GetExpectedMimeType().view();
            SetAttr(element, "pageid", target->GetPageId());
            SetAttr(element, "expected-mime-type", targetExpected.empty() ? std::string_view("*/*") : targetExpected);
            SetAttr(element, "content-length", Clamp32(lengths.Of(*target)));
            SetAttr(element, "uncompressed-length", Clamp32(static_cast<int64_t>(target->GetHeaders().bytesRead)));
            SetAttr(element, "page-weight", Clamp32(GetPageWeight(*target, &lengths)));
        }
        SetAttr(element, "link-type", link->GetType());
        if (std::optional<std::string_view> anchor = AnchorOf(*link))
            SetAttr(element, "anchor", *anchor);
        CloseElement();
    }
    CloseElement();
    GetRoot().m_current = current;
}
