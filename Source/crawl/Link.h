// CLink: one address of a check. A hyperlink found on a page, a page's own or base address, a
// site's start address, a blocked-address pattern or a robots.txt exclusion. It keeps the text
// as written and its canonical absolute form (what the model compares, indexes and fetches),
// where it was found, which page it leads to and how it relates to its site.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/PersistentClassTable.h"
#include "foundation/StringPool.h"

class CPage;
class CSite;

// Link types; the link extractor, the checking engine and the maps use these numbers.
enum LinkType : int32_t {
    LinkDetect = 0,      // an existing local file becomes LinkLocalFile, anything else LinkNormal
    LinkNormal = 1,      // an ordinary link; the start link of a crawl
    LinkFrame = 2,       // its page keeps the depth of the page it was found on
    LinkEmbedded = 3,    // an embedded resource (images): crawlable only in a check
    LinkNoFollow = 4,    // never followed (an ISMAP image map)
    LinkBase = 5,        // a page's base address
    LinkLocalFile = 6,   // a local file given by path
    LinkPattern = 7,     // an address pattern with '*', kept as written
    LinkUserPage = 8,    // a page the user created: no address, main site only
    LinkOwnPage = 9,     // a page's own address
    LinkParsed = 10,     // crawlable in every scope; followable only in a check
    LinkTargetPage = 11, // crawlable only in a check
};

// How a link relates to its owner page's site.
enum LinkRelation : int32_t {
    RelationNone = 0,
    RelationStart = 1,    // the site's start address, or a link without owner
    RelationFragment = 2, // "#..." on its own page
    RelationInside = 3,
    RelationOutside = 4,
};

enum ProtocolKind : int32_t {
    ProtocolOther = 0,
    ProtocolHttp = 1, // HTTP and HTTPS
    ProtocolFile = 2,
    ProtocolMailto = 3,
    ProtocolFtp = 4,
    ProtocolGopher = 5,
    ProtocolNews = 6,
};

// Link flag bits.
inline constexpr uint32_t kLinkTargetExists = 1; // cleared for a local file that does not exist
inline constexpr uint32_t kLinkNoMap = 2;        // rel "nomap": the page is fetched but not parsed
inline constexpr uint32_t kLinkSeen = 4;         // found again during an update; never stored

// The folder that relative local paths are resolved against: the process's working folder at
// start-up (main records it before anything changes folders).
void RecordStartupFolder();
void SetStartupFolder(std::string folder);
const std::string& GetStartupFolder();

class CLink : public CPersistentObj {
public:
    static constexpr uint32_t kClassTag = PersistentClassInfoOf("CLink").tag;
    static constexpr uint16_t kClassVersion = PersistentClassInfoOf("CLink").version;
    static constexpr bool kStandalone = PersistentClassInfoOf("CLink").standalone;

    // An empty link (for reading).
    CLink() = default;
    // Parses and resolves text (UTF-8) as found on owner (null for none).
    CLink(int32_t type, std::string_view text, CPage* owner) : CLink(type, text, owner, true) {}
    // A copy with another type; the texts are shared.
    CLink(const CLink& other, int32_t type);
    // Leaves the address index.
    ~CLink() override;
    CLink(const CLink&) = delete;
    CLink& operator=(const CLink&) = delete;

    static std::unique_ptr<CPersistentObj> CreateObject() { return std::make_unique<CLink>(); }

    bool IsCrawlable() const;
    bool IsFollowable() const;
    // Whether a and b name one resource. Not symmetric: the letter case follows a's site.
    static bool IsSameUrl(const CLink& a, const CLink& b);
    // A glob without case: '*' stands for any text, a pattern without a star for the whole address.
    bool MatchesPattern(const CLink* pattern) const;
    // The scope test: whether the link belongs to site.
    bool IsInSite(const CSite& site) const;
    // Takes a known link's addresses, or proves a default-document alias (HEAD requests).
    void ResolveAlias();

    // Parts of the absolute address; "" when it does not crack.
    std::string GetRootUrl() const; // scheme, "://", host and a port that is not the default
    std::string GetHostName() const;
    std::string GetPath() const; // without query and fragment
    std::string GetFileName() const;
    std::string GetExtension() const;

    // The address index of the web.
    void AddToIndex();
    void RemoveFromIndex();
    // An indexed link to the same address (one with a target page first); null when none.
    CLink* FindKnownLink() const;

    int32_t GetLine() const { return m_line; }
    int32_t GetColumn() const { return m_column; }
    void SetPosition(int32_t line, int32_t column)
    {
        m_line = line;
        m_column = column;
    }
    CPage* GetOwnerPage() const { return m_ownerPage; }
    void SetOwnerPage(CPage* page) { m_ownerPage = page; }
    CPage* GetTargetPage() const { return m_targetPage; }
    void SetTargetPage(CPage* page) { m_targetPage = page; }
    int32_t GetType() const { return m_type; }
    int32_t GetRelation() const { return m_relation; }
    void SetRelation(int32_t relation) { m_relation = relation; }
    int32_t GetProtocol() const { return m_protocol; }
    uint32_t GetFlags() const { return m_flags; }
    bool HasFlag(uint32_t flag) const { return (m_flags & flag) != 0; }
    void SetFlag(uint32_t flag, bool on) { m_flags = on ? (m_flags | flag) : (m_flags & ~flag); }
    int32_t GetDepth() const { return m_depth; }
    const PooledString& GetAbsoluteUrl() const { return m_absoluteUrl; }
    const PooledString& GetWrittenUrl() const { return m_writtenUrl; }
    const PooledString& GetAlternateUrl() const { return m_alternateUrl; }
    // New addresses; the link is indexed anew under them when it was indexed.
    void SetAlternateUrl(std::string_view url);
    void SetAbsoluteUrl(std::string_view url);
    // A new address typed by the user, parsed and resolved as a link found on the owner page
    // would be (no alias requests); an indexed link is indexed anew under it.
    void SetAddressText(std::string_view text);

    size_t GetMemoryUsage() const;

    void Read(CObjIStream& is) override;
    void Write(CObjOStream& os) const override;
    uint32_t GetClassTag() const override { return kClassTag; }
    uint16_t GetVersion() const override { return kClassVersion; }
    bool IsStandalone() const override { return kStandalone; }

private:
    friend class CWeb;

    // resolveAlias: during a traverse, prove default-document aliases (HEAD requests); off for
    // links made only to look an address up.
    CLink(int32_t type, std::string_view text, CPage* owner, bool resolveAlias);
    void ParseUrl(std::string_view text, bool resolveAlias);
    void HandleLocalFile(std::string_view path);
    // Whether this link may name local files that are looked at on disk.
    bool MayTouchLocalFiles() const;
    void SetRelationOnCreate(std::string_view text);
    void ChangeUrl(PooledString& field, std::string_view url);

    int32_t m_line = 0;
    int32_t m_column = 0;
    CPage* m_ownerPage = nullptr;
    CPage* m_targetPage = nullptr;
    int32_t m_type = LinkNormal;
    int32_t m_relation = RelationNone;
    int32_t m_protocol = ProtocolOther;
    uint32_t m_flags = kLinkTargetExists;
    int32_t m_depth = 0;
    PooledString m_absoluteUrl;
    PooledString m_writtenUrl;
    PooledString m_alternateUrl;
    // The index generation in which this link was entered; 0 when it is not in the index.
    uint64_t m_indexGeneration = 0;
    uint32_t m_indexEntries = 0;
};

// The query rewritten when a parameter name repeats: the named parameters with their first
// values in ascending byte order of their names; otherwise the text as it is.
std::string RewriteRepeatedQuery(std::string_view text);
