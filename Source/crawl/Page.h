// CPage: one page or resource of a check. The address it was reached by, the links that lead
// to it and the links found on it, its response record, titles, thumbnail, depth, id, flags
// and the issues the checking engine recorded on it. Collect fetches and processes the page;
// AddLink takes each link the extractor finds and decides whether it enters the model.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "crawl/Issue.h"
#include "crawl/Link.h"
#include "crawl/PageHeaders.h"
#include "crawl/TreeNodes.h"
#include "foundation/Dib8.h"
#include "foundation/PersistentClassTable.h"
#include "foundation/StringPool.h"
#include "foundation/XmlNode.h"
#include "platform/FileTime.h"

class CSite;
class CWeb;
class CXmlDoc;

// Page flag bits.
inline constexpr uint32_t kPageVisited = 0x1;     // taken in the current traverse
inline constexpr uint32_t kPageFollowLinks = 0x2; // cleared by robots NOFOLLOW or NONE
inline constexpr uint32_t kPageOnMap = 0x4;       // cleared for an unknown file type
inline constexpr uint32_t kPageRefetch = 0x8;     // the user marked it changed
inline constexpr uint32_t kPageNew = 0x10;        // changed only by reading a document
inline constexpr uint32_t kPageXml = 0x20;        // the page is XML
inline constexpr uint32_t kPageRecheck = 0x40;    // collect once more in a check
inline constexpr uint32_t kInitialPageFlags = kPageFollowLinks | kPageOnMap | kPageNew;

// Deepest link depth that reaches the model.
inline constexpr int32_t kMaxLinkDepth = 12;
// Longest title, short title and DOCTYPE text, in bytes.
inline constexpr size_t kMaxTitleLength = 255;
// Thumbnail bitmaps held in memory before they are released again.
inline constexpr int kMaxHeldThumbnails = 300;

class CPage : public CPersistentObj {
public:
    static constexpr uint32_t kClassTag = PersistentClassInfoOf("CPage").tag;
    static constexpr uint16_t kClassVersion = PersistentClassInfoOf("CPage").version;
    static constexpr bool kStandalone = PersistentClassInfoOf("CPage").standalone;

    // An empty page (for reading): flags 22, status 1000.
    CPage();
    // A new page of site reached by link: own link and base link are copies of it.
    CPage(const CLink& link, CSite* site);
    ~CPage() override;
    CPage(const CPage&) = delete;
    CPage& operator=(const CPage&) = delete;

    static std::unique_ptr<CPersistentObj> CreateObject() { return std::make_unique<CPage>(); }

    // Fetches and processes the page; every failure is recorded on the page, never thrown. The
    // downloaded file is deleted afterwards unless the page has issues.
    void Collect();
    // Runs the checking engine over the fetched page.
    void Check();
    // Extracts the links of the downloaded file.
    void ParseFile(const std::string& file);

    // Takes a link found on this page. Returns the page it leads to, or null; the link is owned
    // by the model afterwards or freed.
    CPage* AddLink(std::unique_ptr<CLink> link);
    // Takes an outgoing link out of the model and frees it.
    void RemoveLink(CLink* link);
    // The outgoing link first entered under the address of link, other than link itself.
    CLink* FindOutgoingLink(const CLink& link) const;
    // Every crawlable outgoing link without a target takes the known link's target.
    void ResolveLinkTargets();
    int32_t GetMinLinkDepth() const;

    int32_t GetStatus() const { return m_headers.status; }
    void SetStatus(int32_t status);
    // Replaces the page's response record (its status included).
    void SetHeaders(const CPageHeaders& headers);
    std::string GetStatusText() const;
    bool IsStatusOk() const { return ::IsStatusOk(m_headers.status); }

    // A redirect: the own link's alternate and the base address become url.
    void SetRedirectUrl(std::string_view url);
    void SetBaseLink(std::unique_ptr<CLink> link);

    const PooledString& GetUrl() const;
    // The address relative to the folder of the site's root (or start) link.
    std::string GetRelativeUrl() const;
    // The expected MIME type when set and free of '*', else the response's.
    const PooledString& GetMimeType() const;
    const PooledString& GetContentType() const { return m_headers.mimeType; }
    const PooledString& GetCharset() const { return m_headers.charset; }
    void SetExpectedMimeType(std::string_view mimeType) { m_expectedMimeType = mimeType; }
    const PooledString& GetExpectedMimeType() const { return m_expectedMimeType; }
    bool CanFollowLinks() const;
    void SetFollowLinks(bool follow) { SetFlag(kPageFollowLinks, follow); }
    // Called for every META tag; the page keeps nothing.
    void SetMetaValue(std::string_view /*name*/, std::string_view /*value*/) {}

    // A text of only blanks is ignored; longer ones are cut to 255 bytes (never inside a
    // character). Derives the short title when there is none or the status is not 200, and
    // counts the title in the site's title map.
    void SetTitle(std::string_view title);
    // The short title from the title, the site's first page and the address.
    void DeriveShortTitle();
    // The part of the title that names the page (at most 255 bytes).
    std::string GetTitleCore() const;
    void SetShortTitle(std::string_view title);
    void SetDocType(std::string_view text);
    const PooledString& GetTitle() const { return m_title; }
    const PooledString& GetShortTitle() const { return m_shortTitle; }
    const PooledString& GetDocType() const { return m_docType; }

    // The model fragment of this page as an embedded resource: a document of one element that
    // the checking engine copies into every further page embedding it, so the resource is not
    // fetched again. Held in memory only (never stored). size: its measured text length.
    void SetCachedFragment(std::unique_ptr<CXmlDoc> fragment, size_t size);
    bool HasCachedFragment() const { return m_cachedFragment != nullptr; }
    // The fragment's element with its use time set to now; none when nothing is cached.
    XmlNode UseCachedFragment();
    // Releases the fragment when at least seconds have passed since it was stored or last used.
    void ExpireCache(int seconds, FILETIME now);

    // Thumbnail: none, on disk only, or a loaded bitmap (counted as held by the web).
    bool HasThumbnailBitmap() const { return m_thumbnail != nullptr; }
    bool IsThumbnailOnDisk() const { return m_thumbnailOnDisk; }
    const Dib8* GetThumbnailBitmap() const { return m_thumbnail.get(); }
    void SetThumbnail(std::unique_ptr<Dib8> bitmap);
    // A loaded bitmap is freed; the page keeps its file on disk.
    void ReleaseThumbnail();
    // The picture to draw, loading it from its file when it is on disk; null when none.
    const Dib8* GetThumbnail();
    // Loads the file of a thumbnail on disk; a file that cannot be loaded leaves none.
    void LoadThumbnail();
    // A picture loaded or on disk, a page the user made, or a document type with a picture.
    bool HasThumbnail() const;
    // Whether the current map's folder holds the page's thumbnail file; false without a map.
    bool ThumbnailFileExists() const;
    // The file name of the page's picture. okStatusOnly: pages whose status is not a success
    // get their status picture's name even when they have a thumbnail.
    std::string GetThumbnailFileName(bool okStatusOnly) const;
    // The picture drawn for the page: document, page-type, status picture or thumbnail.
    const Dib8* GetDisplayBitmap();
    // Writes the display picture as a GIF file into folder; failures are logged only.
    void SaveThumbnail(const std::string& folder);
    // Sets the page-type picture and saves it into the working thumbnails folder.
    void SetStockImage(int32_t index);
    int32_t GetStockImage() const { return m_stockImage; }
    void SetStockImageIndex(int32_t index) { m_stockImage = index; }
    // 1: the page's thumbnail is the one in the map's folder; 0: a newer one lies in the working
    // thumbnails folder.
    int32_t GetThumbnailFromFile() const { return m_thumbnailFromFile; }
    void SetThumbnailFromFile(int32_t fromFile) { m_thumbnailFromFile = fromFile; }
    // The thumbnail is on file and loaded when needed: a held bitmap is released.
    void MarkThumbnailOnDisk();

    uint32_t GetFlags() const { return m_flags; }
    bool HasFlag(uint32_t flag) const { return (m_flags & flag) != 0; }
    void SetFlag(uint32_t flag, bool on)
    {
        uint32_t before = m_flags;
        m_flags = on ? (m_flags | flag) : (m_flags & ~flag);
        if (m_flags != before && (flag & (kPageVisited | kPageRecheck)) != 0)
            NoteWalkFlags(before);
    }
    int32_t GetDepth() const { return m_depth; }
    int32_t GetPageId() const { return m_pageId; }
    void SetPageId(int32_t id) { m_pageId = id; }
    CSite* GetSite() const { return m_site; }
    CLink& GetOwnLink() const { return *m_ownLink; }
    // The own link; null only in a page read from a damaged document.
    CLink* FindOwnLink() const { return m_ownLink.get(); }
    CLink& GetBaseLink() const { return *m_baseLink; }
    const std::vector<CLink*>& GetIncomingLinks() const { return m_incomingLinks; }
    std::vector<CLink*>& GetIncomingLinks() { return m_incomingLinks; }
    const std::vector<std::unique_ptr<CLink>>& GetOutgoingLinks() const { return m_outgoingLinks; }
    CPageHeaders& GetHeaders() { return m_headers; }
    const CPageHeaders& GetHeaders() const { return m_headers; }
    std::vector<CIssue>& GetIssues() { return m_issues; }
    const std::vector<CIssue>& GetIssues() const { return m_issues; }
    const std::map<PooledString, PooledString>& GetMetaMap() const { return m_metaMap; }
    std::map<PooledString, PooledString>& GetMetaMap() { return m_metaMap; }
    CPageTreeNode* GetTreeNode() const { return m_treeNode.get(); }
    void SetTreeNode(std::unique_ptr<CPageTreeNode> node) { m_treeNode = std::move(node); }

    size_t GetMemoryUsage() const;

    void Read(CObjIStream& is) override;
    void Write(CObjOStream& os) const override;
    bool IsValid() const override;
    uint32_t CountObjects() const override;
    uint32_t GetClassTag() const override { return kClassTag; }
    uint16_t GetVersion() const override { return kClassVersion; }
    bool IsStandalone() const override { return kStandalone; }

    // Removes the fetched copy of a web page; never a file outside the process's temporary folder.
    void DeleteDownloadedFile();

private:
    // Takes a page the user made into the model.
    friend class CSite;

    void CollectSteps(bool& downloaded);
    // Fetches the page into its response record, keeping the redirect status of this fetch.
    void Download(uint32_t bits);
    // After a parse in an update: links not found again leave the model.
    void RemoveUnseenLinks();
    void TakeSnapshot(uint32_t bits);
    // Every change of the record's status goes through here: the site holding the page keeps
    // count of its pages not visited.
    void StoreStatus(int32_t status);
    // The visited or re-check flag changed: the site holding the page learns where its walks
    // must look again.
    void NoteWalkFlags(uint32_t before);
    // Every change of the cache's time stamp goes through here: the site holding the page keeps
    // its pages with a cache in the order they fall due.
    void StoreCacheTime(FILETIME stamp);

    std::vector<CLink*> m_incomingLinks;
    std::vector<std::unique_ptr<CLink>> m_outgoingLinks;
    std::unique_ptr<CPageTreeNode> m_treeNode;
    CSite* m_site = nullptr;
    // The site whose pages hold this page and count its status; null until one takes it.
    CSite* m_countingSite = nullptr;
    // Where the page stands in that site's pages.
    size_t m_siteIndex = 0;
    std::unique_ptr<CLink> m_ownLink;
    std::unique_ptr<CLink> m_baseLink;
    PooledString m_title;
    PooledString m_shortTitle;
    PooledString m_docType;
    PooledString m_expectedMimeType;
    std::unique_ptr<Dib8> m_thumbnail;
    bool m_thumbnailOnDisk = false;
    int32_t m_stockImage = 0;
    int32_t m_depth = 0;
    int32_t m_pageId = 0;
    uint32_t m_flags = kInitialPageFlags;
    int32_t m_thumbnailFromFile = 0;
    CPageHeaders m_headers;
    std::vector<CIssue> m_issues;
    std::map<PooledString, PooledString> m_metaMap;
    std::unique_ptr<CXmlDoc> m_cachedFragment;
    size_t m_cachedFragmentSize = 0;
    FILETIME m_cacheTime = 0;
};

// The server-load delay before the next fetch after this page.
void WaitBetweenPages(CPage& page);
// The option bits of a page's GET in the web's running traverse.
uint32_t CollectDownloadBits(const CWeb& web);

// The address of the main site's first page; null without one.
const PooledString* GetStartPageUrl();
