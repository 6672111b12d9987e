// The site XML writer.
#include "maps/SiteXml.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <utility>
#include <vector>

#include "checking/BenchmarkSet.h"
#include "checking/Rule.h"
#include "checking/RuleSet.h"
#include "checking/Validator.h"
#include "crawl/Page.h"
#include "crawl/Site.h"
#include "crawl/Web.h"
#include "foundation/DebugLog.h"
#include "foundation/Error.h"
#include "foundation/Escape.h"
#include "foundation/MiscUtil.h"
#include "foundation/ProductVersion.h"
#include "foundation/Utf8.h"
#include "foundation/XmlDoc.h"
#include "foundation/XmlNode.h"
#include "maps/MapTree.h"
#include "maps/SiteMap.h"
#include "platform/AsciiCase.h"
#include "platform/FileTime.h"
#include "platform/XmlErrors.h"

namespace {

// The file output's buffer.
constexpr size_t kOutputBufferSize = 256 * 1024;
// Checked fragments kept per output, in entries and in bytes of text.
constexpr size_t kMaxCheckedFragments = 4096;
constexpr size_t kMaxCheckedBytes = 4 * 1024 * 1024;
// Issue positions written per issue.
constexpr size_t kMaxLocations = 5;

// --- markup fragments

bool IsAllowedElement(std::string_view name)
{
    // Names are compared exactly and case-sensitively, so "P" or "Em" make the whole fragment fall
    // back to escaped text.
    static constexpr std::string_view kNames[] = {"p", "br", "ul", "ol", "li", "code", "em", "strong", "span", "a"};
    return std::find(std::begin(kNames), std::end(kNames), name) != std::end(kNames);
}

// "viewSource( N, 0, 0 )" with N one or more digits.
bool IsSourceLinkHandler(std::string_view value)
{
    // Accepts "viewSource( 7, 0, 0 )"; the size test rejects "viewSource( , 0, 0 )" with no digits
    // between, and a sign or blank among the digits, as in "viewSource( -7, 0, 0 )", fails the
    // digit test.
    constexpr std::string_view kStart = "viewSource( ";
    constexpr std::string_view kEnd = ", 0, 0 )";
    if (!value.starts_with(kStart) || !value.ends_with(kEnd) || value.size() <= kStart.size() + kEnd.size())
        return false;
    std::string_view digits = value.substr(kStart.size(), value.size() - kStart.size() - kEnd.size());
    return std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool IsAllowedHref(std::string_view value)
{
    return value == "#" || StartsWithNoCase(value, "http://") || StartsWithNoCase(value, "https://");
}

// The class attribute is allowed on every allowed element; href, onclick and onkeypress only on
// "a" and only with the checked values; any other attribute rejects the element and so the whole
// fragment.
bool IsAllowedElementNode(XmlNode element)
{
    std::string name = Name(element);
    if (!IsAllowedElement(name))
        return false;
    const bool anchor = name == "a";
    for (const auto& [attribute, value] : Attributes(element)) {
        if (attribute == "class")
            continue;
        if (anchor && attribute == "href" && IsAllowedHref(value))
            continue;
        if (anchor && attribute == "onclick" && IsSourceLinkHandler(value))
            continue;
        if (anchor && attribute == "onkeypress" && value == "this.click()")
            continue;
        return false;
    }
    return true;
}

// Inside the wrapper only the allowed elements and plain text may stand: no comments,
// instructions, CDATA sections or entity references.
bool IsAllowedTree(XmlNode wrapper)
{
    // An explicit stack instead of recursion keeps deeply nested markup from deepening the call
    // stack; visiting order does not matter because any single rejected node ends the walk with
    // false.
    std::vector<XmlNode> pending;
    for (XmlNode child = FirstChild(wrapper); child; child = NextSibling(child))
        pending.push_back(child);
    while (!pending.empty()) {
        XmlNode node = pending.back();
        pending.pop_back();
        XmlNodeType type = Type(node);
        if (type == XmlNodeType::Text)
            continue;
        // Every node that is neither text nor element (comment, processing instruction, CDATA,
        // entity reference) rejects the tree.
        if (type != XmlNodeType::Element || !IsAllowedElementNode(node))
            return false;
        for (XmlNode child = FirstChild(node); child; child = NextSibling(child))
            pending.push_back(child);
    }
    return true;
}

} // namespace

// Wrapping lets text with several top-level nodes parse as one document: "a <em>b</em> c" becomes
// "<x>a <em>b</em> c</x>". IsAllowedTree starts at the wrapper's children, so the "x" element
// itself is never tested against the allowed list.
bool IsSafeMarkupFragment(std::string_view text)
{
    // Namespace declarations are no attributes to the node walk: a text that might hold one is
    // written as plain text.
    if (text.find("xmlns") != std::string_view::npos)
        return false;
    std::string wrapped;
    // Seven is the length of "<x>" plus "</x>".
    wrapped.reserve(text.size() + 7);
    wrapped += "<x>";
    wrapped += text;
    wrapped += "</x>";
    // A text that is no fragment is an expected outcome: its parser messages are dropped.
    XmlErrorCapture capture;
    CXmlDoc doc;
    try {
        // An ill-formed text such as an unclosed "<p>" makes the load throw a CError pointer,
        // which is held so it is released, and the text counts as unsafe.
        doc.LoadXMLUtf8(wrapped, XmlSourceKind::Outside);
    } catch (CError* e) {
        CErrorHolder held(e);
        return false;
    }
    // A document without a root element is unsafe.
    XmlNode root = doc.DocumentElement();
    return root && IsAllowedTree(root);
}

const CRule* FindIssueRule(const CIssue& issue)
{
    // The issue's rule must be a CRule and the very object the rule set holds under that id; a
    // different object sharing the id, or a rule of another kind, yields null.
    const auto* rule = dynamic_cast<const CRule*>(issue.rule);
    if (rule == nullptr || GetRuleSet().FindRule(rule->ruleId) != rule)
        return nullptr;
    return rule;
}

namespace {

// --- the writer's pieces

// Whether a rule appears in the rules element.
bool IsListedRule(const CRule& rule, uint32_t flags)
{
    // A rule with any nonzero filter state is never listed.
    if (rule.GetFilterState() != 0)
        return false;
    // Enabled rules and rules ignored by a site or page tag are listed only when found on at least
    // one page; rules ignored for the check or always are listed whatever their count, but only
    // when this is not an export; any other state is dropped.
    switch (rule.GetIgnoreState()) {
    case kRuleEnabled:
    case kRuleIgnoredBySiteTag:
    case kRuleIgnoredByPageTag:
        return rule.pageCount >= 1;
    case kRuleIgnoredForCheck:
    case kRuleIgnoredAlways:
        return (flags & kSiteXmlExport) == 0;
    default:
        return false;
    }
}

// Whether a category reference of a listed rule appears.
bool IsShownReference(const CRuleSet& rules, const CRule& rule, const CRuleCategoryRef& reference)
{
    // A rule whose class is unknown shows every reference; a class that is not on hides all of
    // them; an on class hides a reference only when its category is known and not on.
    const CRuleClass* ruleClass = rules.FindRuleClass(rule.className);
    if (ruleClass == nullptr)
        return true;
    if (ruleClass->state != kRuleStateOn)
        return false;
    const CRuleCategory* category = ruleClass->FindCategory(reference.categoryId);
    return category == nullptr || category->state == kRuleStateOn;
}

// An attribute whose value is already escaped: blank, name, "=", quote, value, quote.
void WriteRawAttribute(CXmlOutput& out, std::string_view name, std::string_view value, char quote)
{
    // The value goes out unescaped, so callers must pass text that is already escaped and free of
    // the chosen quote character.
    out.Write(' ');
    out.Write(name);
    out.Write('=');
    out.Write(quote);
    out.Write(value);
    out.Write(quote);
}

void WriteAttribute(CXmlOutput& out, std::string_view name, std::string_view value, char quote)
{
    WriteRawAttribute(out, name, XmlEscape(value), quote);
}

void WriteNumberAttribute(CXmlOutput& out, std::string_view name, int64_t value, char quote)
{
    // Twenty-four bytes hold any int64_t with its sign (at most 20 characters), so to_chars cannot
    // run out of room and its error code is not examined.
    char digits[24];
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
    WriteRawAttribute(out, name, std::string_view(digits, static_cast<size_t>(end - digits)), quote);
}

void WriteIssue(CXmlOutput& out, const CIssue& issue, const CRule& rule)
{
    // All attributes here use single quotes. issueuri appears only when the issue has a concerned
    // link, and the referrer attributes only when that link has an owner page; referreruri is
    // empty when the referrer has no own link.
    out.Write("<issue");
    WriteAttribute(out, "class", rule.className, '\'');
    WriteNumberAttribute(out, "priority", rule.GetPriority(), '\'');
    WriteAttribute(out, "ruleid", rule.ruleId, '\'');
    if (const CLink* link = issue.concernedLink) {
        WriteRawAttribute(out, "issueuri", XmlEscapeUrl(link->GetAbsoluteUrl().view()), '\'');
        if (const CPage* referrer = link->GetOwnerPage()) {
            const CLink* own = referrer->FindOwnLink();
            WriteRawAttribute(out, "referreruri", own != nullptr ? XmlEscapeUrl(own->GetAbsoluteUrl().view()) : "",
                              '\'');
            WriteNumberAttribute(out, "referrerpageid", referrer->GetPageId(), '\'');
        }
    }
    out.Write(">\n");
    for (const std::string& detail : issue.details) {
        out.Write("<detail>");
        out.WriteMarkup(detail);
        out.Write("</detail>\n");
    }
    out.Write("<locations count='");
    out.WriteNumber(issue.positions.empty() ? 1 : static_cast<int64_t>(issue.positions.size()));
    out.Write("' >\n");
    if (issue.positions.empty()) {
        out.Write("<location line='1' col='1' />\n");
    } else {
        size_t count = std::min(issue.positions.size(), kMaxLocations);
        for (size_t i = 0; i < count; ++i) {
            out.Write("<location line='");
            out.WriteNumber(issue.positions[i].line);
            out.Write("' col='");
            out.WriteNumber(issue.positions[i].column);
            out.Write("' />\n");
        }
    }
    out.Write("</locations>\n</issue>\n");
}

// The meta map is ordered by the bytes of the names.
void WriteMeta(CXmlOutput& out, const CPage& page)
{
    // Meta elements follow one another with no line break between them.
    for (const auto& [name, value] : page.GetMetaMap()) {
        out.Write("<meta");
        WriteAttribute(out, "name", name.view(), '\'');
        WriteAttribute(out, "value", value.view(), '\'');
        out.Write("/>");
    }
}

void WriteLinks(CXmlOutput& out, const CPage& page)
{
    out.Write("<links-in>\n");
    for (const CLink* link : page.GetIncomingLinks()) {
        // Fragment links are skipped in both lists; a link with no owner or target page is written
        // with id 0.
        if (link->GetRelation() == RelationFragment)
            continue;
        out.Write("<link ref-pageid=\"");
        out.WriteNumber(link->GetOwnerPage() != nullptr ? link->GetOwnerPage()->GetPageId() : 0);
        out.Write("\"/>\n");
    }
    out.Write("</links-in>\n<links-out>\n");
    for (const auto& link : page.GetOutgoingLinks()) {
        if (link->GetRelation() == RelationFragment)
            continue;
        out.Write("<link target-pageid=\"");
        out.WriteNumber(link->GetTargetPage() != nullptr ? link->GetTargetPage()->GetPageId() : 0);
        out.Write("\"/>\n");
    }
    out.Write("</links-out>\n");
}

// Whether the options leave the page (and its subtree) out.
bool IsCut(const CPage& page, const CLink& own, uint32_t flags)
{
    // Because WritePage returns before writing anything when this holds, the page's whole subtree
    // disappears with it. In an export without kSiteXmlAllPages, uncrawlable and offsite pages are
    // cut.
    if ((flags & kSiteXmlPreview) != 0 && page.GetPageId() > kSiteXmlPreviewPageLimit)
        return true;
    if ((flags & kSiteXmlExport) != 0 && (flags & kSiteXmlAllPages) == 0)
        return !own.IsCrawlable() || own.GetRelation() == RelationOutside;
    return false;
}

} // namespace

// --- CXmlOutput

CXmlOutput::CXmlOutput(std::string path, bool asciiOnly) : m_path(std::move(path)), m_asciiOnly(asciiOnly) {}

// A string output has an empty path and no open file; Put appends to the caller's string instead.
CXmlOutput::CXmlOutput(std::string& text, bool asciiOnly) : m_text(&text), m_asciiOnly(asciiOnly) {}

CXmlOutput::~CXmlOutput() = default;

std::unique_ptr<CXmlOutput> CXmlOutput::OpenFile(const std::string& path, bool asciiOnly)
{
    // The constructor taking a path is private, so std::make_unique cannot reach it. errno is
    // cleared so that an fopen failure which sets no errno reaches ThrowWriteError as 0 and is
    // reported as EIO.
    std::unique_ptr<CXmlOutput> out(new CXmlOutput(path, asciiOnly));
    errno = 0;
    if (!out->m_file.fopen(path, "wb"))
        out->ThrowWriteError(errno);
    // The buffer is kept in m_buffer so it outlives every use by the stream, and setvbuf runs
    // before the first write, as the C library requires.
    out->m_buffer = std::make_unique<char[]>(kOutputBufferSize);
    std::setvbuf(out->m_file.get(), out->m_buffer.get(), _IOFBF, kOutputBufferSize);
    return out;
}

void CXmlOutput::ThrowWriteError(int errnoValue) const
{
    // A zero errno becomes EIO, so every thrown write error carries a cause.
    throw new CWriteError(m_path, ErrnoToSystemError(errnoValue != 0 ? errnoValue : EIO), QV_SOURCE_FILE, __LINE__);
}

void CXmlOutput::Put(std::string_view bytes)
{
    // Empty writes return first, so they never fail, even on a file output whose file is no longer
    // open.
    if (bytes.empty())
        return;
    if (m_text != nullptr) {
        m_text->append(bytes);
        return;
    }
    FILE* file = m_file.get();
    if (file == nullptr)
        ThrowWriteError(EBADF);
    // The unlocked calls skip the stream's lock, so one output must not be written from two
    // threads at once. A short write or a set error flag throws with the current errno.
    if (fwrite_unlocked(bytes.data(), 1, bytes.size(), file) != bytes.size() || ferror_unlocked(file) != 0)
        ThrowWriteError(errno);
}

// Runs of ASCII bytes go out in one Put each; every non-ASCII sequence is decoded and replaced by
// a decimal reference, and an invalid sequence becomes the replacement code point. For example "é"
// (bytes C3 A9) becomes "&#233;".
void CXmlOutput::PutAscii(std::string_view text)
{
    size_t done = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        if (static_cast<unsigned char>(text[pos]) < 0x80) {
            ++pos;
            continue;
        }
        Put(text.substr(done, pos - done));
        Utf8Char c = DecodeUtf8Char(text, pos);
        char reference[16] = "&#";
        // The end bound leaves one byte after "&#" and the digits for the closing ";"; ten digits
        // of a 32-bit value fit easily in the sixteen bytes.
        auto [end, ec] = std::to_chars(reference + 2, reference + sizeof reference - 1,
                                       static_cast<uint32_t>(c.valid ? c.codePoint : kReplacementCodePoint));
        *end++ = ';';
        Put(std::string_view(reference, static_cast<size_t>(end - reference)));
        pos += c.length;
        // done moves past the replaced sequence so the next pass-through Put starts after it.
        done = pos;
    }
    Put(text.substr(done));
}

void CXmlOutput::Write(std::string_view text)
{
    if (m_asciiOnly)
        PutAscii(text);
    else
        Put(text);
}

void CXmlOutput::WriteNumber(int64_t number)
{
    char digits[24];
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, number);
    // Digits are plain ASCII, so they bypass the asciiOnly conversion and go straight to Put.
    Put(std::string_view(digits, static_cast<size_t>(end - digits)));
}

void CXmlOutput::WriteEscaped(std::string_view text)
{
    Write(XmlEscape(text));
}

void CXmlOutput::WriteMarkup(std::string_view text)
{
    // A text with neither "<" nor "&" holds no markup and needs no parse; it is still escaped, so
    // any quotes or ">" are written as references.
    if (text.find_first_of("<&") == std::string_view::npos) {
        WriteEscaped(text);
        return;
    }
    bool safe;
    std::string key(text);
    // Results are cached by the full text, so a detail repeated on many pages is parsed once.
    if (auto found = m_checked.find(key); found != m_checked.end()) {
        safe = found->second;
    } else {
        safe = IsSafeMarkupFragment(text);
        // Before a new entry is added, reaching 4096 entries or passing 4 MiB of cached text
        // empties the whole cache at once rather than evicting single entries.
        if (m_checked.size() >= kMaxCheckedFragments || m_checkedBytes + key.size() > kMaxCheckedBytes) {
            m_checked.clear();
            m_checkedBytes = 0;
        }
        // A text longer than the byte limit is never cached and is parsed again each time it
        // appears.
        if (key.size() <= kMaxCheckedBytes) {
            m_checkedBytes += key.size();
            m_checked.emplace(std::move(key), safe);
        }
    }
    if (safe)
        Write(text);
    else
        WriteEscaped(text);
}

void CXmlOutput::Close(bool sync)
{
    FILE* file = m_file.get();
    // A string output has no file; for it Close does nothing.
    if (file == nullptr)
        return;
    errno = 0;
    // errno is read before fclose can overwrite it; the file is closed before the throw so the
    // failure leaves no open handle. With sync, fdatasync runs only after a successful flush.
    if (std::fflush(file) != 0 || std::ferror(file) != 0 || (sync && ::fdatasync(::fileno(file)) != 0)) {
        int error = errno;
        m_file.fclose();
        ThrowWriteError(error);
    }
    if (!m_file.fclose())
        ThrowWriteError(EIO);
}

// --- CXmlMap

std::unique_ptr<CXmlOutput> CXmlMap::OpenXml(const std::string& path, uint32_t flags)
{
    // The declared encoding follows the same flag that switches the output to character
    // references. On any failure the output is released, closing the file, before the exception
    // goes on; with no main site or first page the sitemap name is empty.
    std::unique_ptr<CXmlOutput> out = CXmlOutput::OpenFile(path, (flags & kSiteXmlAscii) != 0);
    try {
        const CSite* site = GetWeb().GetMainSite();
        const CPage* first = site != nullptr ? site->GetFirstPage() : nullptr;
        out->Write("<?xml version=\"1.0\" encoding=\"");
        out->Write((flags & kSiteXmlAscii) != 0 ? "ASCII" : "UTF-8");
        out->Write("\"?>\n<!-- ");
        out->WriteEscaped(GetProductNameAndVersion());
        out->Write(" -->\n\n<sitemap name=\"");
        if (first != nullptr)
            out->WriteEscaped(first->GetShortTitle().view());
        out->Write("\">\n");
    } catch (...) {
        LogPrintf(LOG_ERRORS, "CXmlMap::OpenXml failed\n");
        out.reset();
        throw;
    }
    return out;
}

void CXmlMap::WriteStats(CXmlOutput& out)
{
    out.Write("<stats>\n");
    // Each statistics rule gives one stat element with its escaped name and total.
    for (const StatsRecord& record : GetRuleSet().GetStatsRules()) {
        out.Write("<stat name='");
        out.WriteEscaped(record.name);
        out.Write("' count='");
        out.WriteNumber(record.total);
        out.Write("' />\n");
    }
    CPrefs* settings = GetWeb().GetCheckSettings();
    const CBenchmarkSet* history = settings != nullptr ? GetBenchmarkSet(*settings) : nullptr;
    // The benchmark XML is written as it comes, unescaped; when there are no check settings or no
    // set, a default-constructed CBenchmarkSet's XML is written instead, so a stats element always
    // carries that part.
    out.Write(history != nullptr ? history->GetXml(false) : CBenchmarkSet().GetXml(false));
    out.Write("</stats>\n");
}

void CXmlMap::WriteRules(CXmlOutput& out, uint32_t flags)
{
    const CRuleSet& rules = GetRuleSet();
    out.Write("<classes>\n");
    for (const auto& [name, ruleClass] : rules.GetClasses()) {
        out.Write("<class");
        WriteAttribute(out, "name", ruleClass->name, '\'');
        WriteNumberAttribute(out, "state", ruleClass->state, '\'');
        out.Write(">\n");
        for (const auto& [id, category] : ruleClass->categories) {
            out.Write("<category");
            WriteAttribute(out, "name", category->name, '\'');
            // A category of a class that is not on reports the class's state, so it reads as off
            // even when the category itself is on.
            WriteNumberAttribute(out, "state", ruleClass->state != kRuleStateOn ? ruleClass->state : category->state,
                                 '\'');
            WriteNumberAttribute(out, "maxpriority", category->priorityLimit, '\'');
            out.Write("/>\n");
        }
        // The class closing tag is written with no line break after it.
        out.Write("</class>");
    }
    out.Write("</classes>\n<rules>\n");
    for (const auto& [id, rule] : rules.GetRules()) {
        if (!IsListedRule(*rule, flags))
            continue;
        out.Write("<rule");
        WriteAttribute(out, "class", rule->className, '\'');
        WriteNumberAttribute(out, "priority", rule->GetPriority(), '\'');
        WriteNumberAttribute(out, "certainty", rule->certainty, '\'');
        WriteAttribute(out, "ruleid", rule->ruleId, '\'');
        // issuecount is the rule's page count, the same value IsListedRule tests.
        WriteNumberAttribute(out, "issuecount", rule->pageCount, '\'');
        WriteNumberAttribute(out, "state", rule->GetIgnoreState(), '\'');
        out.Write(">\n");
        for (const auto& reference : rule->categoryRefs) {
            if (!IsShownReference(rules, *rule, *reference))
                continue;
            out.Write("<categoryref");
            WriteAttribute(out, "refurl", reference->reference, '\'');
            WriteAttribute(out, "refname", reference->categoryName, '\'');
            WriteAttribute(out, "refsect", reference->bookmark, '\'');
            if (!reference->version.empty())
                WriteAttribute(out, "version", reference->version, '\'');
            out.Write(">");
            out.WriteEscaped(reference->categoryId);
            out.Write("</categoryref>\n");
        }
        out.Write("<desc>");
        out.WriteEscaped(rule->description);
        out.Write("</desc>\n<help>\n");
        // The description is always escaped, but help goes through WriteMarkup and keeps its
        // markup when it passes the fragment check.
        out.WriteMarkup(rule->help);
        out.Write("</help>\n</rule>\n");
    }
    out.Write("</rules>\n");
}

void CXmlMap::WritePage(const CSiteMap& map, CXmlOutput* out, const CPage* page, const CPage* /*parent*/,
                        uint32_t flags, int depth)
{
    if (out == nullptr || page == nullptr)
        return;
    // A page without its own link writes nothing, not even its children.
    const CLink* own = page->FindOwnLink();
    if (own == nullptr || IsCut(*page, *own, flags))
        return;

    const std::string address = map.GetPageUri(page);
    out->Write("<page");
    WriteNumberAttribute(*out, "pageid", page->GetPageId(), '"');
    WriteNumberAttribute(*out, "status", page->GetStatus(), '"');
    WriteAttribute(*out, "title", map.GetPageLabel(page), '"');
    // Exports write the address as it stands, only URL-escaped; other saves canonicalize it with
    // the link's protocol and then escape it.
    if ((flags & kSiteXmlExport) != 0)
        WriteRawAttribute(*out, "uri", XmlEscapeUrl(address), '"');
    else
        WriteAttribute(*out, "uri", CanonicalizeUrlText(address, own->GetProtocol()), '"');
    WriteNumberAttribute(*out, "offsite", own->GetRelation() == RelationOutside ? 1 : 0, '"');
    WriteNumberAttribute(*out, "linktype", own->GetType(), '"');
    // A zero or negative time means no timemodified attribute.
    if (FILETIME modified = page->GetHeaders().lastModified; modified > 0)
        WriteRawAttribute(*out, "timemodified", FormatW3cDateTime(modified), '"');
    if ((flags & kSiteXmlMimeType) != 0) {
        WriteAttribute(*out, "type", CValidator::GetKindFromMimeType(page->GetMimeType().view()), '"');
        WriteAttribute(*out, "mime-type", page->GetContentType().view(), '"');
    }
    out->Write(">\n");
    if ((flags & kSiteXmlMetaData) != 0)
        WriteMeta(*out, *page);
    bool issues = false;
    for (const CIssue& issue : page->GetIssues())
        if (const CRule* rule = FindIssueRule(issue)) {
            WriteIssue(*out, issue, *rule);
            issues = true;
        }
    // Facts count only pages actually written, since cut pages returned earlier; a page enters
    // pagesWithIssues only if at least one issue element was written.
    if (SiteXmlFacts* facts = out->GetFacts()) {
        ++facts->pages;
        if (issues)
            facts->pagesWithIssues.push_back(page->GetPageId());
    }
    if ((flags & kSiteXmlLinks) != 0)
        WriteLinks(*out, *page);

    if (const CTreePageStruct* node = GetPageNode(*page)) {
        const CTreePageStruct* child = CTreePageStruct::GetFirstShownChild(*node);
        // When stack space runs short, the children are left out and the page is still closed, so
        // the document stays well-formed.
        if (child != nullptr && HasStackSpace()) {
            for (; child != nullptr; child = CTreePageStruct::GetNextShownSibling(*child))
                WritePage(map, out, child->GetPage(), page, flags, depth + 1);
        }
    }
    out->Write("</page>\n");
}

void CXmlMap::CloseXml(std::unique_ptr<CXmlOutput> out)
{
    // Taking the output by value means it is destroyed when this returns, even when writing the
    // closing tag or closing fails; Close runs without sync.
    if (!out)
        return;
    try {
        out->Write("</sitemap>\n");
        out->Close();
    } catch (...) {
        LogPrintf(LOG_ERRORS, "CXmlMap::CloseXml failed\n");
        throw;
    }
}

// --- the map's save and the report parameters

void CSiteMap::SaveXml(const std::string& path, uint32_t flags, SiteXmlFacts* facts)
{
    // The facts are reset before anything is written, so they describe only this save. Parts are
    // written in order: stats, then rules unless kSiteXmlNoRules, then the page tree from the main
    // site's first page unless kSiteXmlNoPages.
    std::unique_ptr<CXmlOutput> out = CXmlMap::OpenXml(path, flags);
    if (facts != nullptr) {
        *facts = SiteXmlFacts();
        out->SetFacts(facts);
    }
    CXmlMap::WriteStats(*out);
    if ((flags & kSiteXmlNoRules) == 0)
        CXmlMap::WriteRules(*out, flags);
    if ((flags & kSiteXmlNoPages) == 0) {
        const CSite* site = GetWeb().GetMainSite();
        const CPage* first = site != nullptr ? site->GetFirstPage() : nullptr;
        CXmlMap::WritePage(*this, out.get(), first, nullptr, flags, 0);
    }
    CXmlMap::CloseXml(std::move(out));
}

void SetMapXslParams(CXmlDoc& stylesheet, std::map<std::string, bool>& categories)
{
    const CRuleSet& rules = GetRuleSet();
    // The std::map keeps names in byte order. The fixed names are assigned after the classes, so
    // they override a class of the same name.
    categories.clear();
    for (const auto& [name, priority] : rules.GetClassTemplate()) {
        const CRuleClass* ruleClass = rules.FindRuleClass(name);
        categories[name] = ruleClass != nullptr && ruleClass->state == kRuleStateOn;
    }
    categories[""] = false;
    categories["ALL"] = true;
    categories["INV"] = true;
    categories["MAP"] = true;
    categories["RULES"] = false;
    std::string active;
    // With class "A" on and "B" off, the active value is "A,ALL,INV,MAP": "" and "RULES" are
    // false, and "A" sorts before "ALL" as its prefix.
    for (const auto& [name, on] : categories) {
        if (!on)
            continue;
        if (!active.empty())
            active += ',';
        active += name;
    }
    stylesheet.SetXslParam("mapActiveCategories", active);
}
