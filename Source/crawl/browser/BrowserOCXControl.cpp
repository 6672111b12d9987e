// The browser object: the visible browser on top of the fetcher.
#include "crawl/browser/BrowserOCXControl.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "crawl/Link.h"
#include "crawl/Page.h"
#include "crawl/browser/BrowserShell.h"
#include "crawl/browser/BrowserWait.h"
#include "engines/pictures/PictureBlit.h"
#include "engines/pictures/PictureConvert.h"
#include "foundation/DebugLog.h"
#include "foundation/Error.h"
#include "foundation/FileHandle.h"
#include "foundation/MessagePumps.h"
#include "foundation/MiscUtil.h"
#include "foundation/Prefs.h"
#include "foundation/RunState.h"
#include "platform/AsciiCase.h"
#include "platform/browser/BrowserEngine.h"

namespace {

// Error code of a snapshot without a browser window.
constexpr uint32_t kNoBrowserWindow = 1400;
// Bytes the text test reads.
constexpr size_t kTextTestBytes = 128;

// Document types the visible browser shows whole (in place of the registry's full-page handlers).
constexpr std::string_view kFullPageTypes[] = {"application/pdf", "application/xhtml+xml", "application/xml"};

// A negative timeout setting counts as zero, and without global settings the limit is 60000 ms, so
// a setting of -5 gives 0.
int PageTimeoutMs()
{
    return HasGlobalPrefs() ? std::max<int>(GetGlobalPrefs().pageTimeout, 0) : 60000;
}

// Plain substring test, so "text/html; charset=utf-8" contains "text/html". Case matters:
// "Text/HTML" does not match.
bool Contains(std::string_view text, std::string_view part)
{
    return text.find(part) != std::string_view::npos;
}

// The match may fall anywhere in the type string, not only at its start.
bool IsTextOrImage(std::string_view mimeType)
{
    return Contains(mimeType, "text/") || Contains(mimeType, "image/");
}

// The text test: the file's first bytes, read without translation, look like text.
bool LooksLikeText(std::string_view localFile, std::string& mimeType)
{
    CFileHandle file;
    // A missing path or a file that cannot be opened fails the test.
    if (localFile.empty() || !file.fopen(std::string(localFile), "rb"))
        return false;
    std::array<unsigned char, kTextTestBytes> bytes{};
    // At most 128 bytes are read. An empty file fails the test.
    size_t count = std::fread(bytes.data(), 1, bytes.size(), file.get());
    if (count == 0)
        return false;
    // Byte order marks of UTF-8 and of big- and little-endian UTF-16 are recognised.
    bool bom = (count >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) ||
               (count >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) ||
               (count >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE);
    // Without a mark, any zero byte among the bytes read makes the file binary. With a mark, zero
    // bytes are allowed, since UTF-16 text holds them.
    if (!bom && std::find(bytes.begin(), bytes.begin() + count, 0) != bytes.begin() + count)
        return false;
    // Fills the caller's empty type, which the page load then copies into its record.
    if (mimeType.empty())
        mimeType = "text/plain";
    return true;
}

} // namespace

CBrowserOCXControl::CBrowserOCXControl() = default;

CBrowserOCXControl::~CBrowserOCXControl() = default;

bool CBrowserOCXControl::Init()
{
    // The thumbnail renderer is created whatever the base initialisation returned. The base result
    // is what the caller sees.
    bool session = CBrowserControl::Init();
    m_thumbnail.Create();
    return session;
}

void CBrowserOCXControl::ShutdownRenderer()
{
    m_thumbnail.Shutdown();
}

CPageHeaders& CBrowserOCXControl::LoadPage(CPageHeaders& out, CPage& page, uint32_t flags)
{
    try {
        return LoadPageSteps(out, page, flags);
    } catch (CError* e) {
        // The record was filled before any throw, so its status is readable here. A not-modified
        // answer is not logged as a failure. The same error object is rethrown.
        if (out.status != HttpNotModified)
            LogPrintf(LOG_ERRORS, "CBrowserOCXControl::LoadPage: failed %d %s\n", static_cast<int>(e->GetCode()),
                      page.GetTitle().c_str());
        throw;
    }
}

CPageHeaders& CBrowserOCXControl::LoadPageSteps(CPageHeaders& out, CPage& page, uint32_t flags)
{
    LogPrintf(LOG_DETAIL, "CBrowserOCXControl::LoadPage Downloading page\n");
    // With no visible view, the caller gets default headers and no exception. Nothing is
    // downloaded.
    if (GetVisibleView() == nullptr) {
        out = CPageHeaders();
        return out;
    }
    // Once a load has moved the state from 1 to 2 (further down), every later load adds the
    // no-history flag.
    if (checkState == 2)
        flags |= kNavNoHistory;
    CPageHeaders record;
    DownloadPage(record, page, flags);
    // The caller reads the record through the error's handler: it is filled before any throw.
    out = record;
    if (record.status != HttpOk)
        throw new CFileNotFoundError(QV_SOURCE_FILE, __LINE__);

    // The download pumps events, where a closing window may take the view along.
    IBrowserView* view = GetVisibleView();
    // The browser only navigates when the view does not already show the page. Both addresses are
    // compared in canonical form.
    if (view != nullptr && CanonicalBrowserUrl(view->CurrentUrl()) != page.GetUrl().view()) {
        LogPrintf(LOG_DETAIL, "CBrowserOCXControl::LoadPage Browsing to page\n");
        std::string mimeType = record.mimeType.str();
        // This call may set an empty type to text/plain through the text test. The type is copied
        // back into the record just below.
        if (!CanShowMimeType(GetPageFileName(page), mimeType)) {
            record.status = HttpUnsupportedType;
            out = record;
            throw new CFileNotFoundError(QV_SOURCE_FILE, __LINE__);
        }
        if (record.mimeType.empty())
            record.mimeType = mimeType;
        // The low four bits of the flags are the navigation flags. Types that are neither text nor
        // image drop the no-cache-write bit.
        uint32_t navigation = flags & 0xF;
        if (!IsTextOrImage(mimeType))
            navigation &= ~kNavNoCacheWrite;
        view->NavigateUrl(page.GetUrl().view(), navigation);
        if ((flags & kLoadNoWait) == 0) {
            int result = WaitBusyFor(page, PageTimeoutMs());
            // Both timeout results become HttpTimedOut, and any other failed wait becomes
            // HttpNotFound. The record is stored in the output before throwing.
            if (result != kWaitLoaded) {
                record.status =
                    result == kWaitTimedOut || result == kWaitTimedOutChecking ? HttpTimedOut : HttpNotFound;
                out = record;
                throw new CFileNotFoundError(QV_SOURCE_FILE, __LINE__);
            }
            if (!IsTextOrImage(mimeType))
                PumpMessages(0);
        }
    }
    if (checkState == 1)
        checkState = 2;
    // Stamps the moment the load finished. The snapshot path stamps it too.
    lastEndTick = GetTickMs();
    out = record;
    return out;
}

void CBrowserOCXControl::HighlightElement(const CLink& link)
{
    IBrowserView* view = GetVisibleView();
    if (view == nullptr || !IsSiteMapShown())
        return;
    // Each query waits in a nested loop, where a closing window may take the view along.
    std::optional<size_t> element = FindLinkElement(link);
    // The element search pumps events, so the view is checked again before it is used.
    if (!element || GetVisibleView() != view)
        return;
    std::optional<BrowserRect> rect = view->FocusLinkElement(*element);
    // The rectangle query can also close the window, hence the second check.
    if (rect && GetVisibleView() == view)
        view->FlashRect(*rect, 500);
}

void CBrowserOCXControl::Refresh()
{
    if (IBrowserView* view = GetVisibleView())
        view->Refresh();
}

std::string CBrowserOCXControl::GetCurrentTitle()
{
    IBrowserView* view = GetVisibleView();
    return view != nullptr ? view->CurrentTitle() : std::string();
}

std::string CBrowserOCXControl::GetCurrentURL()
{
    IBrowserView* view = GetVisibleView();
    return view != nullptr ? CanonicalBrowserUrl(view->CurrentUrl()) : std::string();
}

void CBrowserOCXControl::DeleteCacheEntry(std::string_view address)
{
    IBrowserView* view = GetVisibleView();
    // The engine cannot drop one entry: the view's memory cache goes as a whole.
    if (view != nullptr && !CanonicalBrowserUrl(address).empty())
        view->ClearCache();
}

void CBrowserOCXControl::WaitBusy(CPage& page)
{
    WaitBusyFor(page, PageTimeoutMs());
}

int CBrowserOCXControl::WaitBusyFor(const CPage& page, int limitMs)
{
    IBrowserView* view = GetVisibleView();
    // Without a view the wait reports success, so a load carries on as if the page had loaded.
    return view != nullptr ? WaitBrowserBusy(&page, *view, limitMs) : kWaitLoaded;
}

void CBrowserOCXControl::WaitLoaded()
{
    IBrowserView* view = GetVisibleView();
    if (view == nullptr)
        return;
    // A page that keeps loading ends the wait at its limit.
    int64_t deadline = GetTickMs() + PageTimeoutMs();
    // The wait ends when the page is complete, at the deadline, or when the run is stopping or
    // exiting.
    while ((view->IsBusy() || view->GetDocumentComplete() == 0) && GetTickMs() <= deadline &&
           !IsStoppingOrExiting(GetRunState())) {
        if (auto pump = GetMessagePump())
            pump->WaitForEvents(20);
        PumpMessages(-1);
        // Pumping may close the window, so the view is fetched again each round and the wait ends
        // if it is gone.
        view = GetVisibleView();
        if (view == nullptr)
            return;
    }
}

bool CBrowserOCXControl::CanShowMimeType(std::string_view localFile, std::string_view mimeType)
{
    // Works on a copy, so a type the text test fills in is dropped here.
    std::string copy(mimeType);
    return CanShowMimeType(localFile, copy);
}

bool CBrowserOCXControl::CanShowMimeType(std::string_view localFile, std::string& mimeType)
{
    // The three text types pass only the text test. Any image type passes. A type the settings
    // reject fails, but an empty type skips that check.
    if (Contains(mimeType, "text/plain") || Contains(mimeType, "text/html") || Contains(mimeType, "text/xml"))
        return LooksLikeText(localFile, mimeType);
    if (Contains(mimeType, "image/"))
        return true;
    if (!mimeType.empty() && HasGlobalPrefs() && !GetGlobalPrefs().IsAcceptedMimeType(mimeType))
        return false;
    // Parameters and surrounding spaces are stripped before a case-blind compare, so
    // "Application/PDF; q=1" matches "application/pdf". Anything else falls back to the text test.
    std::string_view bare = TrimAsciiWhiteSpace(std::string_view(mimeType).substr(0, mimeType.find(';')));
    for (std::string_view type : kFullPageTypes)
        if (EqualsNoCase(bare, type))
            return true;
    return LooksLikeText(localFile, mimeType);
}

std::unique_ptr<Dib8> CBrowserOCXControl::SnapPage(CPage& page, const CPageHeaders& headers, uint32_t flags)
{
    std::string mimeType = headers.mimeType.str();
    if (!CanShowMimeType(GetPageFileName(page), mimeType))
        return nullptr;
    // The offscreen snapshot is tried only for text and image types when the setting is on. If it
    // yields no picture, the page is loaded in the visible browser.
    if (HasGlobalPrefs() && GetGlobalPrefs().offscreenThumbs != 0 && IsTextOrImage(mimeType)) {
        std::optional<Picture> picture = m_thumbnail.SnapUrl(page.GetUrl().view());
        lastEndTick = GetTickMs();
        if (picture)
            return std::make_unique<Dib8>(ToDib8(*picture));
    }
    CPageHeaders record = headers;
    try {
        LoadPage(record, page, flags);
    } catch (CFileNotFoundError* e) {
        DeleteError(e);
        return nullptr;
    }
    WaitBusy(page);
    lastEndTick = GetTickMs();
    if (Contains(mimeType, "application/"))
        PumpMessagesForOneSecond();

    std::string current = GetCurrentURL();
    auto endsWith = [&current](std::string_view end) {
        return current.size() >= end.size() && current.compare(current.size() - end.size(), end.size(), end) == 0;
    };
    // The check is case-sensitive on the current address, so a URL ending in ".PDF" is snapped
    // like any page.
    const char* documentType = endsWith(".pdf") ? "application/pdf" : endsWith(".doc") ? "application/msword" : nullptr;
    if (documentType != nullptr) {
        // The snapshot's record is the page's own: the page takes the document type.
        page.GetHeaders().mimeType = documentType;
        LogPrintf(LOG_DETAIL, "CBrowserOCXControl::SnapPage %s skipping mime type %s\n", page.GetUrl().c_str(),
                  documentType);
        return nullptr;
    }
    return SnapVisibleView(page, headers);
}

std::unique_ptr<Dib8> CBrowserOCXControl::SnapVisibleView(const CPage& page, const CPageHeaders& headers)
{
    try {
        IBrowserView* view = GetVisibleView();
        std::optional<BrowserImage> grab = view != nullptr ? view->Grab() : std::nullopt;
        // A missing view, a failed grab or an empty image are all turned into the error caught
        // below, which yields no thumbnail.
        if (!grab || grab->width <= 0 || grab->height <= 0)
            throw new CError(kNoBrowserWindow, 0, QV_SOURCE_FILE, __LINE__);
        Picture captured = Picture::Create(grab->width, grab->height, PictureFormat::Rgb32);
        for (int y = 0; y < grab->height; ++y)
            std::copy_n(grab->pixels.data() + static_cast<size_t>(y) * grab->width, grab->width, captured.RgbRow(y));
        Picture thumbnail = Picture::Create(kThumbnailSize.width, kThumbnailSize.height, PictureFormat::Indexed217);
        // The full capture is smoothly shrunk into a thumbnail-sized picture in the indexed
        // format, then converted for the caller.
        SmoothStretchBlt(thumbnail, kThumbnailSize.width, kThumbnailSize.height, captured, grab->width, grab->height);
        LogPrintf(LOG_DETAIL, "CBrowserControl::SnapPage snapped %s mime=%s\n", page.GetUrl().c_str(),
                  headers.mimeType.c_str());
        return std::make_unique<Dib8>(ToDib8(thumbnail));
    } catch (CError* e) {
        LogPrintf(LOG_ERRORS, "CBrowserControl::SnapPage failed CError\n");
        DeleteError(e);
        return nullptr;
    }
}

bool CBrowserOCXControl::HasElement(const CLink& link)
{
    return IsSiteMapShown() && FindLinkElement(link).has_value();
}

void CBrowserOCXControl::AddBrowserLinks(CPage& page)
{
    IBrowserView* view = GetVisibleView();
    // Links are only added while a check runs and the view shows this very page.
    if (view == nullptr || GetRunState() != kRunChecking ||
        CanonicalBrowserUrl(view->CurrentUrl()) != page.GetUrl().view())
        return;
    for (const std::string& href : view->GetAnchorHrefs()) {
        auto link = std::make_unique<CLink>(LinkNormal, href, &page);
        // Any href the page already has as an outgoing link is skipped, so repeated calls add
        // nothing twice.
        if (page.FindOutgoingLink(*link) != nullptr)
            continue;
        link->SetPosition(1, 1);
        page.AddLink(std::move(link));
    }
}

void* CBrowserOCXControl::GetBrowserWindow()
{
    IBrowserView* view = GetVisibleView();
    return view != nullptr ? view->Widget() : nullptr;
}

std::optional<size_t> CBrowserOCXControl::FindLinkElement(const CLink& link)
{
    IBrowserView* view = GetVisibleView();
    if (view == nullptr)
        return std::nullopt;
    std::string_view address = link.GetAbsoluteUrl().view();
    std::vector<BrowserLinkElement> elements = view->GetLinkCollection();
    // Returns the index of the first link element whose canonical href equals the link's absolute
    // address. That index is what FocusLinkElement takes.
    for (size_t i = 0; i < elements.size(); ++i)
        if (CanonicalBrowserUrl(elements[i].href) == address)
            return i;
    return std::nullopt;
}
