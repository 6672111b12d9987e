// The 'Page' record: written in the current layout, read in every layout older documents use.
#include <algorithm>

#include "crawl/Page.h"
#include "crawl/Site.h"
#include "crawl/Web.h"
#include "crawl/browser/HeldThumbnails.h"
#include "foundation/DebugLog.h"
#include "foundation/ObjIStream.h"
#include "foundation/ObjOStream.h"

namespace {

// Statuses of the first record version, stored as codes.
int32_t StatusOfVersion1Code(int16_t code)
{
    // Codes 0, 2, 3 and 4 map to their statuses; any other code, 1 or one out of range, becomes
    // HttpNotFound, e.g. 7 gives HttpNotFound.
    switch (code) {
    case 0:
        return HttpNotVisited;
    case 2:
        return HttpTimedOut;
    case 3:
        return HttpMarkupErrors;
    case 4:
        return HttpOk;
    default:
        return HttpNotFound;
    }
}

uint8_t FlagByte(bool on)
{
    return on ? 1 : 0;
}

// Removes null entries in place; the remaining objects keep their order.
template <class Container> void DropNulls(Container& objects)
{
    std::erase_if(objects, [](const auto& object) { return object == nullptr; });
}

} // namespace

// One for the page itself, plus the outgoing links, the headers, one per issue, and the own link,
// base link and tree node where present; incoming links and the site are not counted here.
uint32_t CPage::CountObjects() const
{
    uint32_t count = 1 + CountVectorObjects(m_outgoingLinks) + m_headers.CountObjects();
    count += static_cast<uint32_t>(m_issues.size());
    for (const CPersistentObj* object :
         {static_cast<const CPersistentObj*>(m_ownLink.get()), static_cast<const CPersistentObj*>(m_baseLink.get()),
          static_cast<const CPersistentObj*>(m_treeNode.get())})
        if (object != nullptr)
            count += object->CountObjects();
    return count;
}

void CPage::Write(CObjOStream& os) const
{
    // The field order here must match what Read takes at the current version.
    LogPrintf(LOG_TRACE, "CPage::Write '%s'\n", m_title.c_str());
    os.WriteObjectList(m_incomingLinks);
    os.WriteObjectList(m_outgoingLinks);
    os.WriteObject(m_treeNode.get());
    os.WriteObject(m_site);
    os.WriteObject(m_ownLink.get());
    os.WriteObject(m_baseLink.get());
    // Each flag is its own byte, 1 or 0; Read rebuilds m_flags from these five bytes.
    os.WriteByte(FlagByte(HasFlag(kPageVisited)));
    os.WriteByte(FlagByte(HasFlag(kPageFollowLinks)));
    os.WriteByte(FlagByte(HasFlag(kPageOnMap)));
    os.WriteInt32(m_depth);
    os.WriteInt16(static_cast<int16_t>(m_headers.status));
    // A thumbnail only on disk is written as none.
    os.WriteBitmap(m_thumbnail.get());
    os.WritePooledString(m_title);
    os.WritePooledString(m_shortTitle);
    os.WritePooledString(m_headers.statusText);
    os.WriteFileTime(m_headers.lastModified);
    os.WriteFileTime(m_headers.expires);
    os.WriteByte(FlagByte(HasFlag(kPageRefetch)));
    os.WriteInt32(m_stockImage);
    os.WriteInt32(m_pageId);
    os.WriteByte(FlagByte(HasFlag(kPageNew)));
    os.WritePooledString(m_docType);
    os.WriteObject(&m_headers);
    os.WriteIssueVector(m_issues);
    os.WritePooledString(m_expectedMimeType);
    os.WritePooledStringMap(m_metaMap);
}

void CPage::Read(CObjIStream& is)
{
    LogPrintf(LOG_TRACE, "CPage::Read\n");
    uint16_t version = is.StoredVersion(this);
    is.ReadObjectVector(m_incomingLinks);
    is.ReadObjectVector(m_outgoingLinks);
    // Nulls are removed here because the loop at the end calls SetTargetPage on every incoming
    // link.
    DropNulls(m_incomingLinks);
    DropNulls(m_outgoingLinks);
    m_treeNode = is.TakeObject<CPageTreeNode>();
    m_site = is.ReadObject<CSite>();
    m_ownLink = is.TakeObject<CLink>();
    m_baseLink = is.TakeObject<CLink>();
    bool visited = is.ReadByte() != 0;
    uint8_t followByte = is.ReadByte();
    bool onMap = is.ReadByte() != 0;
    // Before version 8 the byte held "do not follow".
    bool follow = version >= 8 ? followByte != 0 : followByte == 0;
    m_depth = is.ReadInt32();
    int16_t status = is.ReadInt16();
    m_headers.status = version >= 2 ? status : StatusOfVersion1Code(status);
    std::optional<Dib8> thumbnail = is.ReadBitmap();
    m_title = is.ReadPooledString();
    m_shortTitle = is.ReadPooledString();
    // Before version 3 the status text is derived: the short title for any status but HttpOk, else
    // empty.
    if (version >= 3)
        m_headers.statusText = is.ReadString();
    else
        m_headers.statusText = m_headers.status != HttpOk ? m_shortTitle : PooledString();
    // Version 4 stored two more 32-bit values; they are read and dropped to keep the later fields
    // aligned.
    if (version == 4) {
        is.ReadInt32();
        is.ReadInt32();
    }
    // Before version 5 refetch stays false and the two file times keep their current values.
    bool refetch = false;
    if (version >= 5) {
        m_headers.lastModified = is.ReadFileTime();
        m_headers.expires = is.ReadFileTime();
        refetch = is.ReadByte() != 0;
    }
    m_stockImage = version >= 6 ? is.ReadInt32() : 0;
    m_pageId = version >= 7 ? is.ReadInt32() : 0;
    // Before version 8 there is no separate byte, so new matches follow: both are true when the
    // stored byte is 0.
    bool isNew = version >= 8 ? is.ReadByte() != 0 : followByte == 0;
    if (version >= 8) {
        m_docType = is.ReadPooledString();
        if (version == 8)
            m_headers.ReadFields(is, 3); // version-8 pages hold a version-3 response record inline
        else
            is.ReadObjectInto(m_headers);
        is.ReadIssueVector(m_issues);
    }
    if (version >= 10)
        m_expectedMimeType = is.ReadPooledString();
    if (version >= 11)
        is.ReadPooledStringMap(m_metaMap);

    // Assigned, not or-ed: any flag other than these five, such as re-check, is cleared on read.
    m_flags = (visited ? kPageVisited : 0) | (follow ? kPageFollowLinks : 0) | (onMap ? kPageOnMap : 0) |
              (refetch ? kPageRefetch : 0) | (isNew ? kPageNew : 0);
    // The thumbnail state is reset before the read bitmap, if any, is installed, so no earlier
    // picture survives.
    m_thumbnailFromFile = 1;
    m_thumbnail.reset();
    m_thumbnailOnDisk = false;
    if (thumbnail) {
        SetThumbnail(std::make_unique<Dib8>(std::move(*thumbnail)));
        // When this leaves more thumbnails held than kMaxHeldThumbnails, this page's is released
        // at once, which bounds memory while many pages load.
        if (GetHeldThumbnailCount() > kMaxHeldThumbnails)
            ReleaseThumbnail();
    }
    // An own link already leading elsewhere keeps its target; only a targetless one is pointed
    // here.
    if (m_ownLink != nullptr && m_ownLink->GetTargetPage() == nullptr)
        m_ownLink->SetTargetPage(this);
    for (CLink* link : m_incomingLinks)
        link->SetTargetPage(this);
    if (CWeb* web = FindWeb())
        web->NotePagesRead();
}

// Only the own and base links are required; the site and tree node may be null.
bool CPage::IsValid() const
{
    return m_ownLink != nullptr && m_baseLink != nullptr;
}
