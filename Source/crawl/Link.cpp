// CLink: construction, address parsing, comparison, address parts and the 'Link' record.
#include "crawl/Link.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>

#include "platform/AsciiCase.h"
#include "crawl/Page.h"
#include "crawl/Site.h"
#include "crawl/Web.h"
#include "foundation/DebugLog.h"
#include "foundation/ObjIStream.h"
#include "foundation/ObjOStream.h"
#include "foundation/RunState.h"
#include "foundation/Utf8.h"
#include "platform/AsciiCase.h"
#include "platform/Url.h"

namespace {

// Longest path the address parts give.
constexpr size_t kMaxPathLength = 2048;

// The first call captures the working folder; later calls return that same text until
// SetStartupFolder replaces it, so relative paths keep resolving against the start-up folder even
// after the process changes folders.
std::string& StartupFolder()
{
    static std::string folder = std::filesystem::current_path().string();
    return folder;
}

// Bytes 0x00 to 0x20 (control bytes and space) and DEL count as trimmed. The cast keeps bytes of
// 0x80 and above, such as UTF-8 lead bytes, from turning negative and being trimmed as well.
bool IsTrimmedByte(char c)
{
    return static_cast<unsigned char>(c) <= 0x20 || c == 0x7F;
}

// Trims blanks and control bytes at both ends and deletes TAB, CR and LF inside.
std::string CleanLinkText(std::string_view text)
{
    // Trimming narrows the view before anything is copied. For example "  a\tb \n" trims to
    // "a\tb", and the loop below then gives "ab".
    while (!text.empty() && IsTrimmedByte(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsTrimmedByte(text.back()))
        text.remove_suffix(1);
    std::string cleaned;
    cleaned.reserve(text.size());
    for (char c : text)
        if (c != '\t' && c != '\r' && c != '\n')
            cleaned += c;
    return cleaned;
}

// Quotes around the text, one leading "./" and the fragment go.
std::string StripLinkText(std::string text)
{
    // An opening quote is removed even without a closing one, while a closing quote alone stays.
    // So "\"x.htm\"" and "\"x.htm" both give "x.htm".
    if (text.starts_with('"')) {
        text.erase(0, 1);
        if (text.ends_with('"'))
            text.pop_back();
    }
    // Only one leading "./" or ".\" goes, so "././a" becomes "./a". Cutting at '#' turns "#top"
    // into "", which ParseUrl then resolves as the base address itself.
    if (text.starts_with("./") || text.starts_with(".\\"))
        text.erase(0, 2);
    if (size_t hash = text.find('#'); hash != std::string::npos)
        text.erase(hash);
    return text;
}

// HTTP and HTTPS map to one protocol kind, so the protocol test in IsSameUrl does not tell them
// apart. Every scheme not listed becomes ProtocolOther.
int32_t ProtocolOfScheme(UrlScheme scheme)
{
    switch (scheme) {
    case UrlScheme::Http:
    case UrlScheme::Https:
        return ProtocolHttp;
    case UrlScheme::File:
        return ProtocolFile;
    case UrlScheme::Mailto:
        return ProtocolMailto;
    case UrlScheme::Ftp:
        return ProtocolFtp;
    case UrlScheme::Gopher:
        return ProtocolGopher;
    case UrlScheme::News:
        return ProtocolNews;
    default:
        return ProtocolOther;
    }
}

// An empty path, or one holding a NUL byte, is refused before stat, since c_str would end the path
// at the NUL and test another file.
bool PathExists(const std::string& path)
{
    struct stat info {};
    return !path.empty() && path.find('\0') == std::string::npos && ::stat(path.c_str(), &info) == 0;
}

// A local path made absolute against the start-up folder.
std::string AbsoluteLocalPath(std::string_view path)
{
    // lexically_normal folds "." and ".." as text without touching the disk. For example
    // "sub/../a.htm" under start-up folder F becomes F/a.htm.
    std::filesystem::path local{std::string(path)};
    if (local.is_relative())
        local = std::filesystem::path(GetStartupFolder()) / local;
    return local.lexically_normal().string();
}

// The text compared by IsSameUrl: cut at the first '#', one trailing '/' removed.
std::string_view ComparedUrl(std::string_view url)
{
    url = url.substr(0, url.find('#'));
    if (url.ends_with('/'))
        url.remove_suffix(1);
    return url;
}

bool SameUrlText(std::string_view a, std::string_view b, bool noCase)
{
    a = ComparedUrl(a);
    b = ComparedUrl(b);
    // Two texts that are empty after cutting never count as the same, so links without any address
    // do not match each other.
    if (a.empty() && b.empty())
        return false;
    return noCase ? EqualsNoCase(a, b) : a == b;
}

// The first occurrence of piece in text at or after from, without case.
size_t FindNoCaseFrom(std::string_view text, std::string_view piece, size_t from)
{
    // The bounds test comes first so that the scan can never read past the end of text. An empty
    // piece matches at from itself.
    if (from > text.size() || piece.size() > text.size() - from)
        return std::string_view::npos;
    for (size_t at = from; at + piece.size() <= text.size(); ++at)
        if (EqualsNoCase(text.substr(at, piece.size()), piece))
            return at;
    return std::string_view::npos;
}

// Without a star the whole address must equal the pattern. Otherwise the pattern is split at its
// stars; the first piece must begin the address unless the pattern starts with '*', and the last
// must end it unless the pattern ends with '*'.
bool GlobMatches(std::string_view address, std::string_view pattern)
{
    if (pattern.find('*') == std::string_view::npos)
        return EqualsNoCase(address, pattern);
    bool anchoredStart = !pattern.starts_with('*');
    bool anchoredEnd = !pattern.ends_with('*');
    std::vector<std::string_view> pieces;
    // The loop runs once past the last star so that the tail becomes a piece. Runs of stars give
    // no empty pieces, and a pattern of stars alone gives no pieces at all, which matches every
    // address.
    for (size_t start = 0; start <= pattern.size();) {
        size_t star = std::min(pattern.find('*', start), pattern.size());
        if (star > start)
            pieces.push_back(pattern.substr(start, star - start));
        start = star + 1;
    }
    size_t position = 0;
    for (size_t i = 0; i < pieces.size(); ++i) {
        std::string_view piece = pieces[i];
        if (i == 0 && anchoredStart) {
            if (!StartsWithNoCase(address, piece))
                return false;
            position = piece.size();
        } else if (i + 1 == pieces.size() && anchoredEnd) {
            // The last piece ends the address and may not overlap what matched before.
            return EndsWithNoCase(address, piece) && address.size() - piece.size() >= position;
        } else {
            size_t found = FindNoCaseFrom(address, piece, position);
            if (found == std::string_view::npos)
                return false;
            position = found + piece.size();
        }
    }
    return true;
}

} // namespace

// Calling this early, before any folder change, fixes which folder is captured.
void RecordStartupFolder()
{
    StartupFolder();
}

// StartupFolder() runs first, so the working folder is still captured once before this text
// overwrites it.
void SetStartupFolder(std::string folder)
{
    StartupFolder() = std::move(folder);
}

const std::string& GetStartupFolder()
{
    return StartupFolder();
}

// Example: "p?b=2&a=1&b=3" repeats b, so the map keeps a=1 and b=2 and the result is "p?a=1&b=2".
// Parameters without '=' are not recorded, so they vanish only when a rewrite happens.
std::string RewriteRepeatedQuery(std::string_view text)
{
    size_t question = text.find('?');
    if (question == std::string_view::npos)
        return std::string(text);
    std::string_view query = text.substr(question + 1);
    std::map<std::string_view, std::string_view> firstValues;
    bool repeated = false;
    // Each parameter runs to the next '&' or to the end. The views point into text, which outlives
    // the map.
    for (size_t start = 0; start <= query.size();) {
        size_t end = std::min(query.find('&', start), query.size());
        std::string_view parameter = query.substr(start, end - start);
        if (size_t equals = parameter.find('='); equals != std::string_view::npos)
            repeated |= !firstValues.try_emplace(parameter.substr(0, equals), parameter.substr(equals + 1)).second;
        start = end + 1;
    }
    if (!repeated)
        return std::string(text);
    std::string rewritten(text.substr(0, question + 1));
    bool first = true;
    for (const auto& [name, value] : firstValues) {
        if (!first)
            rewritten += '&';
        first = false;
        rewritten.append(name).append("=").append(value);
    }
    return rewritten;
}

// The type can change here: LinkDetect becomes LinkLocalFile only when disk access is allowed, the
// cleaned text is not blank and the path exists, and LinkNormal otherwise. Patterns keep their
// text verbatim so '*' survives. User pages get no address. Only crawlable links get a relation;
// the others keep RelationNone.
CLink::CLink(int32_t type, std::string_view text, CPage* owner, bool resolveAlias)
    : m_ownerPage(owner), m_type(type), m_depth(owner != nullptr ? owner->GetDepth() : 0)
{
    switch (type) {
    case LinkDetect:
        if (MayTouchLocalFiles() && !CleanLinkText(text).empty() && PathExists(AbsoluteLocalPath(text))) {
            m_type = LinkLocalFile;
            HandleLocalFile(text);
        } else {
            m_type = LinkNormal;
            ParseUrl(text, resolveAlias);
        }
        break;
    case LinkLocalFile:
        HandleLocalFile(text);
        break;
    case LinkPattern:
        m_absoluteUrl = text;
        m_writtenUrl = text;
        break;
    case LinkUserPage:
        break;
    default:
        ParseUrl(text, resolveAlias);
        break;
    }
    if (IsCrawlable())
        SetRelationOnCreate(text);
}

// Every address field is copied, but the index generation is not, so the copy starts outside the
// index.
CLink::CLink(const CLink& other, int32_t type)
    : CPersistentObj(other), m_line(other.m_line), m_column(other.m_column), m_ownerPage(other.m_ownerPage),
      m_targetPage(other.m_targetPage), m_type(type), m_relation(other.m_relation), m_protocol(other.m_protocol),
      m_flags(other.m_flags), m_depth(other.m_depth), m_absoluteUrl(other.m_absoluteUrl),
      m_writtenUrl(other.m_writtenUrl), m_alternateUrl(other.m_alternateUrl)
{}

CLink::~CLink()
{
    // At start-up and exit the web is built or torn down as a whole.
    int state = GetRunState();
    if (state != kRunStarting && state != kRunExiting)
        RemoveFromIndex();
}

// A link without owner is the start. Otherwise a text beginning with '#' is a fragment before any
// site test. For the rest, links outside the owner's site, or on a page with no site, are outside.
// Inside the site, IsSameUrl singles out the site's start address.
void CLink::SetRelationOnCreate(std::string_view text)
{
    if (m_ownerPage == nullptr) {
        m_relation = RelationStart;
    } else if (text.starts_with('#')) {
        m_relation = RelationFragment;
    } else {
        CSite* site = m_ownerPage->GetSite();
        if (site != nullptr && IsInSite(*site))
            m_relation = IsSameUrl(*this, site->GetStartLink()) ? RelationStart : RelationInside;
        else
            m_relation = RelationOutside;
    }
}

// An owner-less link, such as the start address, may always look at the disk. A link found on a
// page may do so only when the main site's start link is a file address, so a web crawl never
// stats paths named by its pages.
bool CLink::MayTouchLocalFiles() const
{
    if (m_ownerPage == nullptr)
        return true;
    CWeb* web = FindWeb();
    CSite* main = web != nullptr ? web->GetMainSite() : nullptr;
    return main != nullptr && main->GetStartLink().GetProtocol() == ProtocolFile;
}

// Without disk access the path is kept as typed and the exists flag keeps its value. With access,
// the path is made absolute, tested on disk and turned into a file URL. Both forms are cut to
// kMaxUrlLength on UTF-8 boundaries.
void CLink::HandleLocalFile(std::string_view path)
{
    m_protocol = ProtocolFile;
    m_writtenUrl = path;
    if (!MayTouchLocalFiles()) {
        m_absoluteUrl = Utf8Truncate(path, kMaxUrlLength);
        return;
    }
    std::string absolute = AbsoluteLocalPath(path);
    SetFlag(kLinkTargetExists, PathExists(absolute));
    m_absoluteUrl = Utf8Truncate(CreateFileUrl(absolute), kMaxUrlLength);
}

// The text is cleaned, stripped and its query rewritten. It is then resolved against the owner's
// base address, or made canonical when there is no owner, and cracked. m_writtenUrl always keeps
// the raw text. If resolving or cracking fails, the protocol is Other and the cleaned text becomes
// the absolute address.
void CLink::ParseUrl(std::string_view text, bool resolveAlias)
{
    std::string work = RewriteRepeatedQuery(StripLinkText(CleanLinkText(text)));

    std::optional<std::string> resolved;
    if (m_ownerPage != nullptr) {
        const PooledString& base = m_ownerPage->GetBaseLink().GetAbsoluteUrl();
        resolved = CombineUrl(base.view(), work.empty() ? base.view() : std::string_view(work), UrlMode::Decode);
    } else {
        resolved = CanonicalizeUrl(work, UrlMode::Decode);
    }
    std::optional<UrlParts> parts;
    if (resolved)
        parts = CrackUrl(*resolved, false);

    m_writtenUrl = text;
    if (!parts) {
        m_protocol = ProtocolOther;
        m_absoluteUrl = Utf8Truncate(work, kMaxUrlLength);
    } else {
        m_protocol = ProtocolOfScheme(parts->scheme);
        if (m_protocol == ProtocolOther)
            LogPrintf(LOG_WINDOWS, "CLink::CLink unexpected protocol\n");
        // For opaque schemes such as mailto, the first letters of the result are replaced by those
        // of the written text, only when that text begins with the scheme in any case.
        if (!IsHierarchicalScheme(parts->scheme) && StartsWithNoCase(work, parts->schemeText)) {
            // Opaque addresses keep their scheme letters as written.
            resolved->replace(0, parts->schemeText.size(), work, 0, parts->schemeText.size());
        }
        m_absoluteUrl = *resolved;
        if (m_protocol == ProtocolFile && MayTouchLocalFiles()) {
            std::optional<std::string> path = FileUrlToPath(*resolved);
            SetFlag(kLinkTargetExists, path && PathExists(*path));
        }
    }

    // SetAddressText passes false here, and a web with TraverseNone never resolves aliases.
    CWeb* web = FindWeb();
    if (resolveAlias && web != nullptr && web->GetTraverseKind() != TraverseNone)
        ResolveAlias();
}

// With no web the scope counts as refused, so embedded and target-page links are not crawlable.
// With no main site, a file link counts only when it has no owner.
bool CLink::IsCrawlable() const
{
    CWeb* web = FindWeb();
    int32_t scope = web != nullptr ? web->GetCrawlScope() : ScopeRefused;
    // File addresses count only in a check of local files (or as the owner-less start address).
    bool fileAllowed = true;
    if (m_protocol == ProtocolFile) {
        CSite* main = web != nullptr ? web->GetMainSite() : nullptr;
        fileAllowed = main != nullptr ? main->GetStartLink().GetProtocol() == ProtocolFile : m_ownerPage == nullptr;
    }
    switch (m_type) {
    case LinkNormal:
    case LinkFrame:
    case LinkLocalFile: // a start address given as a path
        return m_protocol == ProtocolHttp || (m_protocol == ProtocolFile && fileAllowed);
    case LinkEmbedded:
    case LinkTargetPage:
        return scope == ScopeCheck && fileAllowed;
    case LinkUserPage:
    case LinkOwnPage:
    case LinkParsed:
        return fileAllowed;
    default:
        return false;
    }
}

bool CLink::IsFollowable() const
{
    if (!IsCrawlable())
        return false;
    CWeb* web = FindWeb();
    return m_type != LinkParsed || (web != nullptr && web->GetCrawlScope() == ScopeCheck);
}

// The protocols must match first. Letter case is ignored when a has no owner or no site. Then a's
// address, a's alternate and a's written text are each compared with b's address, and b's
// alternate with a's address; b's written text is never used.
bool CLink::IsSameUrl(const CLink& a, const CLink& b)
{
    if (a.m_protocol != b.m_protocol)
        return false;
    CSite* site = a.m_ownerPage != nullptr ? a.m_ownerPage->GetSite() : nullptr;
    bool noCase = site == nullptr || site->IsCaseInsensitive();
    if (SameUrlText(a.m_absoluteUrl.view(), b.m_absoluteUrl.view(), noCase))
        return true;
    if (!a.m_alternateUrl.empty() && SameUrlText(a.m_alternateUrl.view(), b.m_absoluteUrl.view(), noCase))
        return true;
    if (!b.m_alternateUrl.empty() && SameUrlText(b.m_alternateUrl.view(), a.m_absoluteUrl.view(), noCase))
        return true;
    return !a.m_writtenUrl.empty() && SameUrlText(a.m_writtenUrl.view(), b.m_absoluteUrl.view(), noCase);
}

// A null or empty pattern matches nothing, so an empty pattern never matches an empty address.
bool CLink::MatchesPattern(const CLink* pattern) const
{
    if (pattern == nullptr || pattern->m_absoluteUrl.empty())
        return false;
    return GlobMatches(m_absoluteUrl.view(), pattern->m_absoluteUrl.view());
}

std::string CLink::GetRootUrl() const
{
    return RootUrl(m_absoluteUrl.view());
}

std::string CLink::GetHostName() const
{
    std::optional<UrlParts> parts = CrackUrl(m_absoluteUrl.view(), false);
    return parts ? std::string(Utf8Truncate(parts->host, kMaxHostLength)) : std::string();
}

std::string CLink::GetPath() const
{
    std::optional<UrlParts> parts = CrackUrl(m_absoluteUrl.view(), false);
    if (!parts)
        return {};
    std::string_view path = parts->path;
    // Whichever of '#' and '?' comes first ends the path. With neither present, min gives npos and
    // the whole path stays.
    path = path.substr(0, std::min(path.find('#'), path.find('?')));
    return std::string(Utf8Truncate(path, kMaxPathLength));
}

// Backslashes count as separators. A path without any slash, or one ending in '/', gives "".
std::string CLink::GetFileName() const
{
    std::string path = GetPath();
    std::replace(path.begin(), path.end(), '\\', '/');
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(slash + 1);
}

// Only a dot after the last separator counts: "a.b/c" gives "" and "x.tar.gz" gives "gz".
std::string CLink::GetExtension() const
{
    std::string path = GetPath();
    size_t dot = path.rfind('.');
    size_t slash = path.find_last_of("/\\");
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    return path.substr(dot + 1);
}

void CLink::AddToIndex()
{
    if (CWeb* web = FindWeb())
        web->IndexLink(*this);
}

void CLink::RemoveFromIndex()
{
    if (CWeb* web = FindWeb())
        web->UnindexLink(*this);
}

CLink* CLink::FindKnownLink() const
{
    CWeb* web = FindWeb();
    return web != nullptr ? web->FindIndexed(*this) : nullptr;
}

void CLink::SetAlternateUrl(std::string_view url)
{
    ChangeUrl(m_alternateUrl, url);
}

void CLink::SetAbsoluteUrl(std::string_view url)
{
    ChangeUrl(m_absoluteUrl, url);
}

// A link counts as indexed only when its generation equals the web's current one. It leaves the
// index before reparsing and re-enters under the new address, so the index never holds it under a
// stale key.
void CLink::SetAddressText(std::string_view text)
{
    CWeb* web = FindWeb();
    const bool indexed = web != nullptr && m_indexGeneration == web->m_indexGeneration;
    if (indexed)
        web->UnindexLink(*this);
    ParseUrl(text, false);
    if (indexed)
        web->IndexLink(*this);
}

// The same generation test as SetAddressText, around a plain assignment of the text.
void CLink::ChangeUrl(PooledString& field, std::string_view url)
{
    CWeb* web = FindWeb();
    bool indexed = web != nullptr && m_indexGeneration == web->m_indexGeneration;
    if (indexed)
        web->UnindexLink(*this);
    field = url;
    if (indexed)
        web->IndexLink(*this);
}

size_t CLink::GetMemoryUsage() const
{
    return sizeof(*this) + m_absoluteUrl.size() + m_writtenUrl.size() + m_alternateUrl.size();
}

// Record layout: a null reference, the owner and target references, type, relation and protocol as
// 16-bit values, the depth, the exists byte, two texts, a fixed '/' byte, the nomap byte, the
// alternate text, then line and column. Only the exists and nomap bits are stored.
void CLink::Write(CObjOStream& os) const
{
    os.WriteObject(nullptr);
    os.WriteObject(m_ownerPage);
    os.WriteObject(m_targetPage);
    os.WriteInt16(static_cast<int16_t>(m_type));
    os.WriteInt16(static_cast<int16_t>(m_relation));
    os.WriteInt16(static_cast<int16_t>(m_protocol));
    os.WriteInt32(m_depth);
    os.WriteByte(HasFlag(kLinkTargetExists) ? 1 : 0);
    os.WritePooledString(m_absoluteUrl);
    os.WritePooledString(m_writtenUrl);
    os.WriteByte('/');
    os.WriteByte(HasFlag(kLinkNoMap) ? 1 : 0);
    os.WritePooledString(m_alternateUrl);
    os.WriteInt32(m_line);
    os.WriteInt32(m_column);
}

// Fields that a record's stored version lacks take defaults: nomap comes from version 2, the
// alternate text from 3, and line and column from 4. m_flags is rebuilt from the stored bits
// alone, and the '/' byte is skipped.
void CLink::Read(CObjIStream& is)
{
    uint16_t version = is.StoredVersion(this);
    is.ReadUInt32(); // a reference that is always null
    m_ownerPage = is.ReadObject<CPage>();
    m_targetPage = is.ReadObject<CPage>();
    m_type = is.ReadInt16();
    m_relation = is.ReadInt16();
    m_protocol = is.ReadInt16();
    m_depth = is.ReadInt32();
    m_flags = is.ReadByte() != 0 ? kLinkTargetExists : 0;
    m_absoluteUrl = is.ReadPooledString();
    m_writtenUrl = is.ReadPooledString();
    is.ReadByte();
    if (version >= 2 && is.ReadByte() != 0)
        m_flags |= kLinkNoMap;
    m_alternateUrl = version >= 3 ? is.ReadPooledString() : PooledString();
    m_line = version >= 4 ? is.ReadInt32() : 0;
    m_column = version >= 4 ? is.ReadInt32() : 0;
}
